// Everything the programs share about adapter calls: opcodes, statuses, the driver request,
// the TCP frames and the small records of the change poll, the password check and the
// server list.
#pragma once

#include "adapter/adapter_call.h"
#include "adapter/change_event.h"
#include "adapter/ioctl_buf.h"
#include "adapter/password_record.h"
#include "adapter/server_entry.h"
#include "adapter/trc_opcodes.h"
