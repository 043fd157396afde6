// raidserver's opcode tables where they differ from the console's or depend on the firmware.
#include <gtest/gtest.h>

#include "raidserver/ntrc/opcode_table.h"

namespace {

// Each case gives an opcode, sub-opcode and type with the direction and data length the tables
// should give. Direction depends only on opcode and sub, while length also depends on type: 0x04
// sub 0 is 168 bytes for type 0 and 572 for type 1.
TEST(RaidserverOpcodeTable, LengthsAndDirections) {
  struct Case {
    std::uint8_t opcode;
    std::int32_t sub;
    int type;
    int direction;
    int length;
  };
  const Case cases[] = {
      {0x04, 0, 0, 1, 168},    {0x04, 0, 1, 1, 572},    {0x07, 0, 0, 1, 1436},
      {0xA1, 13, 1, 2, 25412}, {0xA1, 15, 1, 1, 1024},  {0xA1, 16, 1, 1, 0},
      {0xA4, 0x13, 1, 1, 5},   {0xA4, 0x1C, 1, 1, 4},   {0xA4, 0x30, 1, 1, 0},
      {0xDF, 0, 0, 1, 1600},   {0xDF, 0, 1, 1, 23360},  {0xD2, 1, 0, 1, 4},
      {0xD2, 0, 0, 0, 0},      {0x57, 3, 0, 2, 4},      {0x60, 0, 1, 3, 40},
      {0xFA, 0, 0, 3, DATA_LEN_FROM_REQUEST},           {0xE5, 3, 0, 1, 0},
  };
  for (const Case& c : cases) {
    // Names the row's opcode in hex with its sub, so a failed expectation shows which case it came
    // from.
    SCOPED_TRACE(testing::Message() << std::hex << int(c.opcode) << " sub " << c.sub);
    EXPECT_TRUE(IsValidCmd(c.opcode));
    EXPECT_EQ(DirectionForCmd(c.opcode, c.sub), c.direction);
    EXPECT_EQ(DataLen(c.opcode, c.sub, c.type), c.length);
  }
}

TEST(RaidserverOpcodeTable, RefusedOpcodes) {
  // Routed before the tables, refused by raidserver, or unknown.
  for (const std::uint8_t opcode : {0x40, 0xA9, 0xB2, 0xC1, 0xC2, 0xD0, 0xE6, 0xF8, 0xFD, 0xFF}) {
    EXPECT_FALSE(IsValidCmd(opcode)) << std::hex << int(opcode);
  }
  // 0xE5 is a valid opcode and sub 3 has direction 1 above, but sub 4 has none, so the lookup
  // gives -1.
  EXPECT_EQ(DirectionForCmd(0xE5, 4), -1);
}

}  // namespace
