// The change poll of the local layer (TRC_POLL_CHANGES).
#pragma once

#include <cstdint>

#include "adapter/change_event.h"

// For adapter A and the (checked, open) session s: the first poll after the session opened,
// or after the console turned to another adapter, only takes the snapshot (156). Then one
// finished worker command (session 0), or the first difference between the adapter's
// present state and the snapshot, is answered as one ChangeEvent (status 0, data length
// 20), or 156 when nothing changed. A failed enquiry shows the "Enquiry Error" box and
// answers 255; the snapshot stays as it was.
int PollConfigChange(int adapter, int session, std::uint32_t* datasz, ChangeEvent* event);
