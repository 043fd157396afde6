// Reading an adapter's state for the change poll, as the console's local layer and
// raidserver both do: the snapshot at a session's first poll of an adapter, the present
// state at every later poll. Both are kept in the enquiry3 layout (see enquiry3_state.h).
#pragma once

#include <cstdint>
#include <functional>

// Reads a record with one mailbox command; on a status below 16 its `length` data bytes are
// in `out`. Answers the status.
using PollRecordReader = std::function<int(std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                                           std::uint32_t length, std::uint8_t* out)>;

// What a session keeps between polls. `current` and `snapshot` hold ENQ3_RECORD_SIZE bytes.
struct PollRecords {
  std::uint8_t* current;      // present state, kept up to date from poll to poll
  std::uint8_t* snapshot;     // state last reported
  std::uint8_t* current151;   // byte 151 of the 8-LD enquiry (0 on the 40-LD firmware)
  std::uint8_t* previous151;
};

// The snapshot: the 8-LD enquiry, converted, or the 40-LD enquiry3 (`enquiry3_length` bytes
// of it); the present state starts equal to it. Answers the failing status (16 or more)
// with the state as it was, else the adapter's status.
int ReadPollSnapshot(bool is_8ld, std::uint32_t enquiry3_length, const PollRecordReader& read,
                     PollRecords& state);

// The present state: the 8-LD enquiry, converted; on the 40-LD firmware the 44-byte notify
// part merged into the present state of the previous poll, or the whole enquiry3 when a
// notification was missed. The snapshot's notify sequences never move, so merging into a
// copy of it would apply a counted notification (bytes 134, 135) again at every poll.
int ReadPollPresent(bool is_8ld, std::uint32_t enquiry3_length, const PollRecordReader& read,
                    PollRecords& state);
