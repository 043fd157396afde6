// The answer of the change poll (TRC_POLL_CHANGES): what changed on the polled adapter since
// the session's snapshot.
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds of change.
inline constexpr std::uint32_t CHANGE_DEVICE_STATE = 1;   // a = channel, b = target, c old, d new;
                                                          // all zero: an adapter-wide byte changed
inline constexpr std::uint32_t CHANGE_WORKER_DONE = 2;    // a = request slot, b = status
inline constexpr std::uint32_t CHANGE_ENCLOSURE = 3;      // a fans, b supplies, c temperature, d channel
inline constexpr std::uint32_t CHANGE_FW65 = 4;           // byte 151 of the 8-LD enquiry
inline constexpr std::uint32_t CHANGE_SENSE_ALERT = 5;    // byte 134
inline constexpr std::uint32_t CHANGE_BATTERY = 6;        // byte 136; a = the new value
inline constexpr std::uint32_t CHANGE_LD_MAP_BIT = 7;     // a = logical drive
inline constexpr std::uint32_t CHANGE_BYTE_36 = 8;        // raidserver only; consoles ignore it

#pragma pack(push, 1)
struct ChangeEvent {
  std::uint32_t kind;
  std::uint32_t a;
  std::uint32_t b;
  std::uint32_t c;
  std::uint32_t d;
};
#pragma pack(pop)
static_assert(sizeof(ChangeEvent) == 20);
static_assert(offsetof(ChangeEvent, d) == 16);
