// The adapter's firmware records, shared by every program that talks to adapters and by the
// adapter emulator. Header-only.
#pragma once

#include "adapter/adapter_records_config.h"
#include "adapter/adapter_records_enquiry.h"
#include "adapter/adapter_records_misc.h"
