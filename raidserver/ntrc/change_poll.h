// The change poll of raidserver (TRC_POLL_CHANGES): what changed on an adapter since the
// polling session's snapshot.
#pragma once

#include <cstdint>

// For an open session and an adapter below the count. The first poll of an adapter takes
// the snapshot and answers 156; later polls answer one 20-byte ChangeEvent in `data`
// (status 0, datasz 20), 156 when nothing changed, or 255 when the adapter's state cannot
// be read (the snapshot stays as it was).
int PollConfigChange(int adapter, std::int32_t session, std::uint32_t* datasz,
                     std::uint8_t* data);
