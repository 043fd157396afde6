#include "adapter/enquiry3_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using Record = std::array<std::uint8_t, ENQ3_RECORD_SIZE>;

ChangeEvent Event(std::uint32_t kind, std::uint32_t a = 0, std::uint32_t b = 0,
                  std::uint32_t c = 0, std::uint32_t d = 0) {
  return ChangeEvent{kind, a, b, c, d};
}

void ExpectEvent(const ChangeEvent& got, const ChangeEvent& want) {
  EXPECT_EQ(+got.kind, +want.kind);
  EXPECT_EQ(+got.a, +want.a);
  EXPECT_EQ(+got.b, +want.b);
  EXPECT_EQ(+got.c, +want.c);
  EXPECT_EQ(+got.d, +want.d);
}

TEST(EnquiryToEnquiry3, CopiesTheComparedFieldsAndClearsTheRest) {
  std::uint8_t enq[ENQ8_RECORD_SIZE];
  for (std::size_t i = 0; i < sizeof(enq); ++i) enq[i] = static_cast<std::uint8_t>(i);
  Record out;
  out.fill(0xEE);
  EnquiryToEnquiry3(out.data(), out.size(), enq);
  const struct { std::size_t from, to, n; } moves[] = {
      {19, 12, 1}, {1, 132, 1}, {12, 133, 1}, {18, 134, 1}, {20, 135, 1}, {22, 136, 1},
      {24, 137, 1}, {25, 138, 1}, {26, 143, 2}, {28, 153, 32}, {60, 313, 8}, {68, 353, 8},
      {76, 393, 75}};
  Record expected{};
  for (const auto& m : moves) std::memcpy(expected.data() + m.to, enq + m.from, m.n);
  EXPECT_EQ(out, expected);
}

TEST(CompareEnquiry3, FullReadOnlyWhenAGroupIsMoreThanOneAhead) {
  Record snap{};
  snap[4] = 7;  // global counter
  struct Case {
    std::size_t offset;
    std::uint8_t snap_seq, notify_seq;
    bool full_read;
  } cases[] = {
      {24, 10, 11, false},   // one ahead: the notify is enough
      {24, 10, 12, true},    // a device change was missed
      {16, 3, 9, true},      // operation group
      {32, 0, 2, true},      // value group
      {12, 0, 5, false},     // the view-only counter takes no part
      {28, 255, 0, false},   // one ahead through the wrap
      {28, 254, 0, true},    // two ahead through the wrap
      {24, 10, 3, true},     // moved back: the adapter's counters began again
      {24, 10, 9, true},     // back by one is no step on either
  };
  for (const auto& c : cases) {
    Record s = snap, n = snap;
    n[4] = 8;
    s[c.offset] = c.snap_seq;
    n[c.offset] = c.notify_seq;
    EXPECT_EQ(CompareEnquiry3(n.data(), s.data()) != 0, c.full_read) << "offset " << c.offset;
  }
  // Equal global counters: never a full read.
  Record s = snap, n = snap;
  n[24] = 50;
  EXPECT_EQ(CompareEnquiry3(n.data(), s.data()), 0u);
  // A global counter that went back, every group as it was (a reset before any notification):
  // a full read.
  n = snap;
  n[4] = 2;
  EXPECT_NE(CompareEnquiry3(n.data(), s.data()), 0u);
}

TEST(ApplyNotify, AppliesGroupsExactlyOneAhead) {
  Record copy{};
  copy[135] = 4;
  std::uint8_t n[ENQ3_NOTIFY_SIZE] = {};
  n[4] = 99;                                   // global counter
  n[8] = 1; n[9] = 4;                          // parameter id 4: byte 135 + 1
  n[16] = 1; n[17] = 3; n[18] = 3; n[19] = 4;  // operation 3 status 4: LD 3 map bit on
  n[20] = 1; n[21] = 2; n[22] = 1; n[23] = 2;  // LD 2 := 0x21
  n[24] = 1; n[25] = 37; n[26] = 4; n[27] = 3; // device 37 (channel 2, target 5) := 0x34
  n[28] = 1; n[29] = 18; n[30] = 1;            // format bit of device 18: word 1, bit 2
  n[32] = 2; n[33] = 5; n[34] = 9;             // two ahead: not applied
  ApplyNotify(copy.data(), n);
  EXPECT_EQ(copy[4], 99);
  EXPECT_EQ(copy[135], 5);
  EXPECT_EQ(copy[138], 0x08);
  EXPECT_EQ(copy[353 + 2], 0x21);
  EXPECT_EQ(copy[393 + 37], 0x34);
  EXPECT_EQ(copy[649 + 2], 0x04);
  EXPECT_EQ(copy[681 + 5], 0);
  EXPECT_EQ(copy[32], 0) << "the value group's bytes are not taken over";

  // A sequence one ahead through the wrap is applied.
  Record wrapped{};
  wrapped[24] = 255;
  std::uint8_t w[ENQ3_NOTIFY_SIZE] = {};
  w[4] = 1;
  std::memcpy(w + 8, wrapped.data() + 8, 28);
  w[24] = 0; w[25] = 3; w[26] = 4; w[27] = 3;
  ApplyNotify(wrapped.data(), w);
  EXPECT_EQ(wrapped[393 + 3], 0x34);

  // Indexes beyond their tables are not applied (LD 40 would land in the RAID levels'
  // neighbours, value index 80 beyond the 761 bytes raidserver keeps).
  Record before = copy;
  std::uint8_t m[ENQ3_NOTIFY_SIZE] = {};
  m[4] = 99;
  std::memcpy(m + 8, copy.data() + 8, 28);
  m[20] = 2; m[21] = 40; m[22] = 2;
  m[32] = 1; m[33] = 80; m[34] = 7;
  ApplyNotify(copy.data(), m);
  for (std::size_t i = 393; i < ENQ3_RECORD_SIZE; ++i) ASSERT_EQ(copy[i], before[i]) << i;
  EXPECT_EQ(copy[20], 2) << "the group's bytes are still taken over";
}

struct StateCase {
  const char* name;
  DeviceIndexForm form;
  bool view_only;
  std::size_t offset;
  std::uint8_t before, after;
  ChangeEvent expected;  // kind 0: no event
};

TEST(CompareEnquiry3State, ReportsTheFirstDifferenceByKind) {
  const StateCase cases[] = {
      {"8-LD entry 17", DeviceIndexForm::converted_8ld, true, 393 + 17, 0x33, 0x34, Event(1, 1, 2, 3, 4)},
      {"8-LD slot 7 is target 15", DeviceIndexForm::converted_8ld, false, 393 + 15 + 7, 0x33, 0x34, Event(1, 1, 15, 3, 4)},
      {"native entry 37", DeviceIndexForm::native_40ld, false, 393 + 37, 0x33, 0x34, Event(1, 2, 5, 3, 4)},
      {"native channel 3 target 15", DeviceIndexForm::native_40ld, false, 393 + 63, 0x00, 0x34, Event(1, 3, 15, 3, 4)},
      {"equal nibbles: no event", DeviceIndexForm::native_40ld, false, 393 + 1, 0x33, 0x44, Event(0)},
      {"rebuild restarted 0x55", DeviceIndexForm::native_40ld, false, 393 + 1, 0x53, 0x55, Event(1, 0, 1, 5, 5)},
      {"byte 12, view-only", DeviceIndexForm::native_40ld, true, 12, 1, 2, Event(1)},
      {"byte 12, session 0", DeviceIndexForm::native_40ld, false, 12, 1, 2, Event(0)},
      {"byte 135", DeviceIndexForm::native_40ld, false, 135, 1, 2, Event(1)},
      {"byte 134", DeviceIndexForm::native_40ld, false, 134, 1, 2, Event(5)},
      {"byte 136", DeviceIndexForm::native_40ld, false, 136, 0, 0x10, Event(6, 0x10)},
      {"byte 36 not reported", DeviceIndexForm::native_40ld, false, 36, 0, 1, Event(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record cur{}, snap{};
    snap[c.offset] = c.before;
    cur[c.offset] = c.after;
    std::uint8_t prev151 = 0;
    Enquiry3CompareRules rules;
    rules.form = c.form;
    rules.device_entries = c.form == DeviceIndexForm::converted_8ld ? 60 : 64;
    rules.view_only = c.view_only;
    ChangeEvent ev{};
    const bool changed = CompareEnquiry3State(cur.data(), snap.data(), 0, &prev151, rules, &ev);
    EXPECT_EQ(changed, c.expected.kind != 0);
    if (!changed) continue;
    ExpectEvent(ev, c.expected);
    // Reported once: the snapshot has taken the change over.
    EXPECT_FALSE(CompareEnquiry3State(cur.data(), snap.data(), 0, &prev151, rules, &ev));
  }
}

TEST(CompareEnquiry3State, EqualNibbleDifferenceStaysAndLaterEntriesAreSeen) {
  Record cur{}, snap{};
  snap[393 + 2] = 0x33; cur[393 + 2] = 0x44;
  snap[393 + 9] = 0x33; cur[393 + 9] = 0x34;
  std::uint8_t prev151 = 0;
  Enquiry3CompareRules rules;
  ChangeEvent ev{};
  ASSERT_TRUE(CompareEnquiry3State(cur.data(), snap.data(), 0, &prev151, rules, &ev));
  ExpectEvent(ev, Event(1, 0, 9, 3, 4));
  // All compared entries were copied, the equal-nibble one too.
  EXPECT_EQ(snap[393 + 2], 0x44);

  // Without a later change the equal-nibble difference is seen again and again.
  Record cur2{}, snap2{};
  snap2[393 + 2] = 0x33; cur2[393 + 2] = 0x44;
  EXPECT_FALSE(CompareEnquiry3State(cur2.data(), snap2.data(), 0, &prev151, rules, &ev));
  EXPECT_EQ(snap2[393 + 2], 0x33);
}

TEST(CompareEnquiry3State, LogicalDriveMapAndByte151) {
  Enquiry3CompareRules rules;
  rules.view_only = true;
  std::uint8_t prev151 = 0;
  ChangeEvent ev{};

  Record cur{}, snap{};
  cur[137] = 40;
  snap[138] = 0x01;            // bit 0 goes off: taken over silently
  cur[138 + 4] = 0x80;         // bit 39 comes on
  ASSERT_TRUE(CompareEnquiry3State(cur.data(), snap.data(), 0, &prev151, rules, &ev));
  ExpectEvent(ev, Event(7, 39));
  EXPECT_EQ(snap[138], 0);

  // Session 0 does not see map bits; byte 137 beyond 40 never reads past the map.
  Record cur2{}, snap2{};
  cur2[137] = 255;
  cur2[143] = 0xFF;
  rules.view_only = false;
  EXPECT_FALSE(CompareEnquiry3State(cur2.data(), snap2.data(), 0, &prev151, rules, &ev));
  rules.view_only = true;
  EXPECT_FALSE(CompareEnquiry3State(cur2.data(), snap2.data(), 0, &prev151, rules, &ev));

  Record same{};
  Record same_snap{};
  ASSERT_TRUE(CompareEnquiry3State(same.data(), same_snap.data(), 9, &prev151, rules, &ev));
  ExpectEvent(ev, Event(4));
  EXPECT_EQ(prev151, 9);
}

TEST(CompareEnquiry3State, ServerRulesAddLdCountAndByte36) {
  Enquiry3CompareRules rules;
  rules.view_only = true;
  rules.ld_count_for_view_only = true;
  rules.report_byte36 = true;
  std::uint8_t prev151 = 0;
  ChangeEvent ev{};
  Record cur{}, snap{};
  cur[137] = 3;
  ASSERT_TRUE(CompareEnquiry3State(cur.data(), snap.data(), 0, &prev151, rules, &ev));
  ExpectEvent(ev, Event(1));
  Record cur2{}, snap2{};
  cur2[36] = 1;
  ASSERT_TRUE(CompareEnquiry3State(cur2.data(), snap2.data(), 0, &prev151, rules, &ev));
  ExpectEvent(ev, Event(8));
}

}  // namespace
