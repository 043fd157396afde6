// Which drives a command that destroys data may touch, asked per drive by the drive commands.
#pragma once

#include "console/config/adapter_model.h"

// A format destroys the drive's data: it is for a ready or failed drive that no logical drive
// uses (a failed member may still be made online again).
bool may_format_drive(const AdapterModel& model, int channel, int target);
