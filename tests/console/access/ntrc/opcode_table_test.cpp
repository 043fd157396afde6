/*
 * Pins the opcode table's answers for chosen opcode and sub pairs: whether the opcode is valid,
 * its direction, its data length, whether it changes the adapter and whether it needs the
 * pass-through area. A RecordingNotifier installed with set_layer_notifier catches every message
 * box the table raises. Known opcodes must raise none. An unknown opcode raises one box from
 * DataLen and one from DirectionForCmd, but none from IsValidCmd or ChangesAdapter. The last test
 * builds a two-adapter machine through LocalLayerTest, so that lengths depending on the adapter
 * class can be compared. Each test puts the notifier back to null when it ends.
 */
#include "console/access/ntrc/opcode_table.h"

#include "console/access/ntrc/adapter_table.h"
#include "tests/console/access/ntrc/local_layer_fixture.h"

namespace {

// Each field after sub is the value the matching query must return, in the order the loop checks
// them.
struct OpcodeCase {
  std::uint32_t opcode;
  std::int32_t sub;
  int direction;
  std::uint32_t length;
  int changes;
  int area;
};

// One row per behaviour worth pinning: the sub-opcode exceptions, the pass-through
// set, and the changing / reading split the access rule depends on.
const OpcodeCase kCases[] = {
    // op    sub  dir  len    chg area
    {0x04, 0, 1, 168, 0, 0},
    {0x06, 2, 0, 0, 1, 0},
    {0x07, 0, 1, 1436, 0, 0},
    {0x20, 0, 2, 1436, 1, 0},
    {0x26, 2, 0, 4, 1, 0},
    {0x40, 0, 1, 16, 0, 0},
    {0x40, 1, 2, 16, 1, 0},
    {0x55, 1, 3, 1, 0, 0},
    {0x64, 5, 3, 4, 0, 0},
    {0x97, 16, 1, 1, 0, 0},
    {0x97, 17, 2, 1, 1, 0},
    {0xA1, 13, 2, 25412, 1, 0},
    {0xA1, 15, 1, 1024, 0, 0},
    {0xA1, 4, 1, 25412, 0, 0},
    {0xA1, 99, 1, 1, 0, 0},
    {0xA4, 15, 1, 32, 0, 0},
    {0xA4, 19, 1, 5, 0, 0},
    {0xA4, 22, 1, 1, 0, 0},
    {0xA9, 0, 1, 1, 0, 0},
    {0xA9, 1, 2, 1, 1, 0},
    {0xB1, 1, 2, 8, 1, 0},
    {0xC4, 0, 1, 38, 0, 1},
    {0xC6, 0, 0, 0, 1, 1},
    {0xC7, 0, 0, 4, 1, 0},
    {0xC8, 0, 0, 4096, 1, 1},
    {0xCF, 0, 1, 255, 0, 1},
    {0xD1, 0, 2, 128, 0, 0},
    {0xD2, 1, 1, 4, 0, 0},
    {0xD2, 0, 0, 0, 0, 0},
    {0xD2, 2, 0, 0, 0, 0},
    {0xD7, 0, 1, 4, 1, 1},
    {0xE4, 1, 0, 0, 0, 0},
    {0xE5, 2, 2, 512, 1, 1},
    {0xE5, 3, 1, 0, 1, 1},
    {0xE5, 7, 2, 100, 0, 1},
    {0x1A1, 13, 2, 25412, 1, 0},  // only the low byte of the opcode counts
};

// Every row must be valid, and none may raise a box, so a table lookup that falls back to its
// "unknown" path shows up in captions.
TEST(OpcodeTable, TableOfCases) {
  RecordingNotifier boxes;
  set_layer_notifier(&boxes);
  for (const auto& c : kCases) {
    // The trace names the row in hex, so a failure points at one opcode and sub and not at the
    // loop.
    SCOPED_TRACE(testing::Message() << std::hex << "opcode 0x" << c.opcode << std::dec << " sub " << c.sub);
    EXPECT_EQ(IsValidCmd(c.opcode), 1);
    EXPECT_EQ(DirectionForCmd(c.opcode, c.sub), c.direction);
    EXPECT_EQ(DataLen(c.opcode, c.sub), c.length);
    EXPECT_EQ(ChangesAdapter(c.opcode, c.sub), c.changes);
    EXPECT_EQ(NeedsPassThruArea(c.opcode), c.area);
  }
  EXPECT_TRUE(boxes.captions.empty());
  set_layer_notifier(nullptr);
}

TEST(OpcodeTable, UnknownOpcodesAreRefusedWithOneBoxEach) {
  RecordingNotifier boxes;
  set_layer_notifier(&boxes);
  // 0x103 has the same low byte as 0x03, so it is refused for the same reason.
  for (std::uint32_t op : {0x03u, 0x103u, 0x57u, 0x82u, 0xC1u, 0xD0u, 0xE6u, 0xF8u, 0xF9u}) {
    EXPECT_EQ(IsValidCmd(op), 0) << op;
    EXPECT_EQ(ChangesAdapter(op, 0), 0) << op;
  }
  EXPECT_EQ(DataLen(0x03, 0), 0u);
  EXPECT_EQ(DirectionForCmd(0x103, 0), 0);
  EXPECT_EQ(DataLen(0xFF, 0), 0u);
  // Only three boxes come out of this test, so the nine IsValidCmd and ChangesAdapter checks in
  // the loop raised none. DirectionForCmd(0x103) is reported as 0x3, because the caption names
  // only the low byte.
  ASSERT_EQ(boxes.captions.size(), 3u);
  EXPECT_EQ(boxes.captions[0], "DataLen: Unknown TarvRCall(0x3)");
  EXPECT_EQ(boxes.captions[1], "DirectionForCmd: Unknown TarvRCall(0x3)");
  EXPECT_EQ(boxes.captions[2], "DataLen: Unknown TarvRCall(0xff)");
  EXPECT_EQ(boxes.texts[0], "");
  set_layer_notifier(nullptr);
}

using OpcodeTableByAdapter = LocalLayerTest;

TEST_F(OpcodeTableByAdapter, LengthsFollowTheAdapterClass) {
  // Adapter 0 is the class-40 adapter and adapter 1 the class-8 one. The second argument of
  // DataLen picks between them here, which is why 0 expects ld40 and 1 expects ld8.
  Machine("adapter class=40 channels=2\nadapter class=8 channels=2\n");
  MR_Init();
  ASSERT_EQ(AdapterCount(), 2);
  const struct {
    std::uint32_t opcode;
    std::uint32_t ld40, ld8;
  } cases[] = {{0x56, 8, 1}, {0x60, 40, 16}, {0xDF, 23360, 1600}};
  for (const auto& c : cases) {
    EXPECT_EQ(DataLen(c.opcode, 0), c.ld40) << c.opcode;
    EXPECT_EQ(DataLen(c.opcode, 1), c.ld8) << c.opcode;
  }
  // 0x56 changes the adapter only when it writes (p1 2), whatever the adapter.
  EXPECT_EQ(ChangesAdapter(0x56, 2), 1);
  EXPECT_EQ(ChangesAdapter(0x56, 1), 0);
}

}  // namespace
