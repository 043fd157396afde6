/*
 * Keeps enquiry3-layout copies of adapter state in step with the firmware and reports what
 * changed. EnquiryToEnquiry3 fills the layout from an 8-LD enquiry. CompareEnquiry3 checks a
 * 44-byte notify answer against the present copy for skipped sequences, and the caller then either
 * re-reads or merges the answer with ApplyNotify. CompareEnquiry3State walks the present copy
 * against a session's snapshot in fixed order and writes what it reports back into the snapshot,
 * so each change is reported once.
 */
#include "adapter/enquiry3_state.h"

#include <algorithm>
#include <cstring>

namespace {

// Enquiry3 offsets.
constexpr std::size_t kGlobalCounter = 4;
constexpr std::size_t kParamGroup = 8;
constexpr std::size_t kViewOnlyCounter = 12;
constexpr std::size_t kOperationGroup = 16;
constexpr std::size_t kLdStateGroup = 20;
constexpr std::size_t kDeviceGroup = 24;
constexpr std::size_t kFormatGroup = 28;
constexpr std::size_t kValueGroup = 32;
constexpr std::size_t kByte36 = 36;
constexpr std::size_t kParam1Value = 132;
constexpr std::size_t kParam2Value = 133;
constexpr std::size_t kSenseAlert = 134;
constexpr std::size_t kNotifyCounter = 135;
constexpr std::size_t kBattery = 136;
constexpr std::size_t kLdCount = 137;
constexpr std::size_t kLdMap = 138;
constexpr std::size_t kLdStates = 353;
constexpr std::size_t kDeviceStates = 393;
constexpr std::size_t kFormatWords = 649;
constexpr std::size_t kDeviceValues = 681;

constexpr int kMaxLd = 40;
constexpr int kDeviceCount = 256;
constexpr int kDeviceValueCount = 80;

// Sequence bytes count on through 255 to 0. A sequence that moved back (the adapter's firmware
// was reset or its configuration replaced, and its counters began again) is as far off as one
// that moved on by two or more: either way a notification was missed.
std::uint8_t moved_by(std::uint8_t n, std::uint8_t s) { return static_cast<std::uint8_t>(n - s); }
// Example: s 255 and n 0 differ by 1, one step on; s 255 and n 1 differ by 2, a miss.
bool ahead_by_more_than_one(std::uint8_t n, std::uint8_t s) { return moved_by(n, s) > 1; }
bool ahead_by_one(std::uint8_t n, std::uint8_t s) { return moved_by(n, s) == 1; }

void set_bit(std::uint8_t* base, int bit, bool on) {
  // Bit 10 is byte 1 with mask 0x04.
  std::uint8_t& byte = base[bit / 8];
  const std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit % 8));
  byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}
bool get_bit(const std::uint8_t* base, int bit) { return (base[bit / 8] >> (bit % 8)) & 1u; }

ChangeEvent make_event(std::uint32_t kind, std::uint32_t a = 0, std::uint32_t b = 0,
                       std::uint32_t c = 0, std::uint32_t d = 0) {
  return ChangeEvent{kind, a, b, c, d};
}

// Device bytes: the first entry that differs and whose present byte shows a change (differing
// nibbles, or a rebuild restarted: 0x55).
bool compare_devices(const std::uint8_t* cur, std::uint8_t* snap, const Enquiry3CompareRules& r,
                     ChangeEvent* event) {
  // Caps device_entries at the 256 entries of the table at 393; a negative count compares nothing.
  const int entries = std::clamp(r.device_entries, 0, kDeviceCount);
  for (int i = 0; i < entries; ++i) {
    const std::uint8_t now = cur[kDeviceStates + i];
    if (now == snap[kDeviceStates + i]) continue;
    const std::uint8_t high = now >> 4;
    const std::uint8_t low = now & 0x0F;
    // An entry with equal nibbles other than 5 is skipped without being copied. It is taken over
    // only when a later reported entry copies the whole range.
    if (high == low && high != 5) continue;
    std::uint32_t channel, target;
    // For 8-LD, entry 22 is channel 1 slot 7, reported as target 15, and entry 20 is channel 1
    // target 5. For 40-LD, entry 37 is channel 2 target 5.
    if (r.form == DeviceIndexForm::converted_8ld) {
      channel = static_cast<std::uint32_t>(i / 15);
      const int slot = i % 15;
      target = static_cast<std::uint32_t>(slot == 7 ? 15 : slot);
    } else {
      channel = static_cast<std::uint32_t>(i / 16);
      target = static_cast<std::uint32_t>(i % 16);
    }
    *event = make_event(CHANGE_DEVICE_STATE, channel, target, high, low);
    // Every compared entry is taken over here, so other entries that changed in the same poll get
    // no event of their own.
    std::memcpy(snap + kDeviceStates, cur + kDeviceStates, static_cast<std::size_t>(entries));
    return true;
  }
  return false;
}

bool compare_byte(const std::uint8_t* cur, std::uint8_t* snap, std::size_t offset) {
  if (cur[offset] == snap[offset]) return false;
  snap[offset] = cur[offset];
  return true;
}

// New bits of the logical-drive map; bits that went off are taken over silently.
bool compare_ld_map(const std::uint8_t* cur, std::uint8_t* snap, ChangeEvent* event) {
  // Only the first bit that came on is reported; bits after it wait for the next poll.
  const int bits = std::min<int>(cur[kLdCount], kMaxLd);
  for (int n = 0; n < bits; ++n) {
    const bool now = get_bit(cur + kLdMap, n);
    const bool before = get_bit(snap + kLdMap, n);
    if (now == before) continue;
    set_bit(snap + kLdMap, n, now);
    if (now) {
      *event = make_event(CHANGE_LD_MAP_BIT, static_cast<std::uint32_t>(n));
      return true;
    }
  }
  return false;
}

}  // namespace

void EnquiryToEnquiry3(std::uint8_t* enq3, std::size_t enq3_length, const std::uint8_t* enq) {
  std::memset(enq3, 0, enq3_length);
  auto copy = [&](std::size_t from, std::size_t to, std::size_t n) {
    // A field that would run past enq3_length is skipped and stays zero.
    if (to + n <= enq3_length) std::memcpy(enq3 + to, enq + from, n);
  };
  copy(19, kViewOnlyCounter, 1);
  copy(1, kParam1Value, 1);
  copy(12, kParam2Value, 1);
  copy(18, kSenseAlert, 1);
  copy(20, kNotifyCounter, 1);
  copy(22, kBattery, 1);
  copy(24, kLdCount, 1);
  copy(25, kLdMap, 1);
  copy(26, 143, 2);
  copy(28, 153, 8 * 4);
  copy(60, 313, 8);
  copy(68, kLdStates, 8);
  // 75 device bytes, five channels of 15 slots in the converted order.
  copy(76, kDeviceStates, 75);
}

std::uint32_t CompareEnquiry3(const std::uint8_t* notify, const std::uint8_t* present) {
  std::uint32_t notified, seen;
  std::memcpy(&notified, notify + kGlobalCounter, 4);
  std::memcpy(&seen, present + kGlobalCounter, 4);
  if (notified == seen) return 0;
  // A global counter that went back sets the restart bit; one that moved on sets nothing by
  // itself.
  std::uint32_t missed = notified < seen ? ENQ3_COUNTERS_RESTARTED : 0;
  if (ahead_by_more_than_one(notify[kParamGroup], present[kParamGroup])) {
    const std::uint8_t id = notify[kParamGroup + 1];
    // Id 3 gives 0x001 << 2 = 0x004; id 0 or any id above 5 gives 0x400.
    missed |= (id >= 1 && id <= 5) ? ENQ3_MISSED_PARAM_ID1 << (id - 1) : ENQ3_MISSED_PARAM_OTHER;
  }
  const struct {
    std::size_t offset;
    std::uint32_t bit;
  } groups[] = {{kOperationGroup, ENQ3_MISSED_OPERATION},
                {kLdStateGroup, ENQ3_MISSED_LD_STATE},
                {kDeviceGroup, ENQ3_MISSED_DEVICE},
                {kFormatGroup, ENQ3_MISSED_FORMAT},
                {kValueGroup, ENQ3_MISSED_VALUE}};
  for (const auto& g : groups) {
    if (ahead_by_more_than_one(notify[g.offset], present[g.offset])) missed |= g.bit;
  }
  return missed;
}

void ApplyNotify(std::uint8_t* enq3, const std::uint8_t* n) {
  // The global counter is copied unconditionally, so a later CompareEnquiry3 against this copy
  // finds the counters equal.
  std::memcpy(enq3 + kGlobalCounter, n + kGlobalCounter, 4);
  auto take = [&](std::size_t group) {
    // A group's four bytes are taken only when it is exactly one step ahead. A group further ahead
    // stays behind, and CompareEnquiry3 flags it.
    if (!ahead_by_one(n[group], enq3[group])) return false;
    std::memcpy(enq3 + group, n + group, 4);
    return true;
  };

  if (take(kParamGroup)) {
    std::uint16_t value;
    std::memcpy(&value, n + kParamGroup + 2, 2);
    // Ids 1, 2 and 5 store the low byte of the value; ids 3 and 4 only count one more alert or
    // notification.
    switch (n[kParamGroup + 1]) {
      case 1: enq3[kParam1Value] = static_cast<std::uint8_t>(value); break;
      case 2: enq3[kParam2Value] = static_cast<std::uint8_t>(value); break;
      case 3: ++enq3[kSenseAlert]; break;
      case 4: ++enq3[kNotifyCounter]; break;
      case 5: enq3[kBattery] = static_cast<std::uint8_t>(value); break;
      default: break;
    }
  }
  take(kViewOnlyCounter);
  if (take(kOperationGroup)) {
    const int ld = n[kOperationGroup + 1];
    // Only byte 2 equal to 3 changes the map: byte 3 equal to 4 sets the drive's bit, and any
    // other value clears it.
    if (n[kOperationGroup + 2] == 3 && ld < kMaxLd) {
      set_bit(enq3 + kLdMap, ld, n[kOperationGroup + 3] == 4);
    }
  }
  if (take(kLdStateGroup)) {
    const int ld = n[kLdStateGroup + 1];
    if (ld < kMaxLd) {
      // Byte 3 goes in the high nibble and the low nibble of byte 2 in the low one: 3 and 0x12
      // give 0x32.
      enq3[kLdStates + ld] =
          static_cast<std::uint8_t>(n[kLdStateGroup + 3] * 16 + n[kLdStateGroup + 2] % 16);
    }
  }
  if (take(kDeviceGroup)) {
    const int index = n[kDeviceGroup + 1];
    enq3[kDeviceStates + index] =
        static_cast<std::uint8_t>(n[kDeviceGroup + 3] * 16 + n[kDeviceGroup + 2] % 16);
  }
  if (take(kFormatGroup)) {
    const int index = n[kFormatGroup + 1];
    std::uint16_t word;
    // Index 35 is bit 3 of word 2, the two bytes at 653.
    std::uint8_t* at = enq3 + kFormatWords + (index / 16) * 2;
    std::memcpy(&word, at, 2);
    const std::uint16_t mask = static_cast<std::uint16_t>(1u << (index % 16));
    word = n[kFormatGroup + 2] == 1 ? static_cast<std::uint16_t>(word | mask)
                                    : static_cast<std::uint16_t>(word & ~mask);
    std::memcpy(at, &word, 2);
  }
  if (take(kValueGroup)) {
    const int index = n[kValueGroup + 1];
    if (index < kDeviceValueCount) enq3[kDeviceValues + index] = n[kValueGroup + 2];
  }
}

bool CompareEnquiry3State(const std::uint8_t* cur, std::uint8_t* snap, std::uint8_t current151,
                          std::uint8_t* previous151, const Enquiry3CompareRules& rules,
                          ChangeEvent* event) {
  if (compare_devices(cur, snap, rules, event)) return true;
  if (rules.view_only) {
    bool changed = compare_byte(cur, snap, kViewOnlyCounter);
    // compare_byte runs first, so the LD count is taken over even when the counter already
    // changed.
    if (rules.ld_count_for_view_only) changed = compare_byte(cur, snap, kLdCount) || changed;
    if (changed) {
      *event = make_event(CHANGE_DEVICE_STATE);
      return true;
    }
  }
  if (compare_byte(cur, snap, kNotifyCounter)) {
    *event = make_event(CHANGE_DEVICE_STATE);
    return true;
  }
  if (rules.view_only && compare_ld_map(cur, snap, event)) return true;
  // Byte 151 is not part of the record, so the caller keeps its previous value.
  if (current151 != *previous151) {
    *previous151 = current151;
    *event = make_event(CHANGE_FW65);
    return true;
  }
  if (compare_byte(cur, snap, kSenseAlert)) {
    *event = make_event(CHANGE_SENSE_ALERT);
    return true;
  }
  if (compare_byte(cur, snap, kBattery)) {
    *event = make_event(CHANGE_BATTERY, cur[kBattery]);
    return true;
  }
  if (rules.report_byte36 && compare_byte(cur, snap, kByte36)) {
    *event = make_event(CHANGE_BYTE_36);
    return true;
  }
  return false;
}
