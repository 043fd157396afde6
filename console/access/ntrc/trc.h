// Everything the programs share about adapter calls: opcodes, statuses, the driver request,
// the TCP frames and the small records of the change poll, the password check and the
// server list.
#pragma once

#include "console/access/ntrc/adapter_call.h"
#include "console/access/ntrc/change_event.h"
#include "console/access/ntrc/ioctl_buf.h"
#include "console/access/ntrc/password_record.h"
#include "console/access/ntrc/server_entry.h"
#include "console/access/ntrc/trc_opcodes.h"
