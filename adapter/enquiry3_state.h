// Change detection on the adapter's state in the enquiry3 layout, shared by the command
// layers that answer the change poll (the console's local layer and raidserver).
//
// All buffers are the data areas of the records (offset 0 = the record's byte 0). The
// 40-LD firmware answers the enquiry3 itself, and its 44-byte notify part alone; the 8-LD
// enquiry is converted into the same layout first (its device bytes keep their 8-LD order).
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapter/change_event.h"

inline constexpr std::size_t ENQ3_RECORD_SIZE = 1024;
inline constexpr std::size_t ENQ8_RECORD_SIZE = 168;
inline constexpr std::size_t ENQ3_NOTIFY_SIZE = 44;

// Converts the 8-LD enquiry into the enquiry3 layout: clears enq3_length bytes of the
// destination, then copies the fields the change poll compares.
void EnquiryToEnquiry3(std::uint8_t* enq3, std::size_t enq3_length, const std::uint8_t* enq);

// Bits of CompareEnquiry3: the notify groups whose sequence moved on by two or more (a
// notification was missed). Nonzero means: read the whole enquiry3 again.
inline constexpr std::uint32_t ENQ3_MISSED_PARAM_ID1 = 0x001;  // parameter group, by its id 1-5
inline constexpr std::uint32_t ENQ3_MISSED_OPERATION = 0x020;
inline constexpr std::uint32_t ENQ3_MISSED_LD_STATE = 0x040;
inline constexpr std::uint32_t ENQ3_MISSED_DEVICE = 0x080;
inline constexpr std::uint32_t ENQ3_MISSED_FORMAT = 0x100;
inline constexpr std::uint32_t ENQ3_MISSED_VALUE = 0x200;
inline constexpr std::uint32_t ENQ3_MISSED_PARAM_OTHER = 0x400;  // parameter id outside 1-5
inline constexpr std::uint32_t ENQ3_COUNTERS_RESTARTED = 0x800;  // the global counter went back

// Compares the notify answer with the present-state copy. 0 when the global counters are
// equal, or when the global counter moved on and every group sequence stayed or moved on by
// exactly one (sequences count modulo 256). A counter that moved back is a miss too.
std::uint32_t CompareEnquiry3(const std::uint8_t* notify, const std::uint8_t* present);

// Brings a copy of the enquiry3 up to date with a notify answer: the global counter always,
// each group whose sequence is exactly one ahead of the copy's. Indexes that lie outside
// their table are taken over without being applied. Merge into the present-state copy kept
// from poll to poll (see poll_state.h), never into a copy of the snapshot.
void ApplyNotify(std::uint8_t* enq3, const std::uint8_t* notify);

// How a record's device-state bytes at 393 are indexed.
enum class DeviceIndexForm {
  converted_8ld,  // 15 slots per channel; slot 7 holds target 15
  native_40ld,    // channel * 16 + target
};

struct Enquiry3CompareRules {
  DeviceIndexForm form = DeviceIndexForm::native_40ld;
  int device_entries = 64;            // device bytes compared, from 393
  bool view_only = false;             // the session is not the full-access session
  bool ld_count_for_view_only = false; // view-only sessions also see a change of byte 137
  bool report_byte36 = false;          // kind 8 for a change of byte 36
};

// Compares the present state with the session's snapshot in the fixed order of the change
// poll and reports the first difference: device state (kind 1), the view-only counter at 12
// (kind 1 with zeros), the notification counter at 135 (kind 1 with zeros), a new bit of
// the logical-drive map at 138 (kind 7, view-only), byte 151 of the 8-LD enquiry (kind 4),
// the sense-alert counter at 134 (kind 5), the battery byte at 136 (kind 6) and, when asked,
// byte 36 (kind 8). The snapshot takes over what was reported. Returns true with `event`
// filled, or false when nothing differs.
bool CompareEnquiry3State(const std::uint8_t* current, std::uint8_t* snapshot,
                          std::uint8_t current151, std::uint8_t* previous151,
                          const Enquiry3CompareRules& rules, ChangeEvent* event);
