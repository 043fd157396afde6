// What the property windows make of the values they read: versions, bus, read-modify-write,
// logical-drive texts, drive states, the walk through device positions, the enclosure status
// layout and the channel view's geometry.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "console/config/config_model.h"
#include "console/views/channel_view.h"
#include "console/views/device_walk.h"
#include "console/views/enclosure_status.h"
#include "console/views/property_texts.h"

namespace {

// Byte 2 is the letter, then byte 1 and byte 0 as two-digit BCD numbers: {0x05, 0x10, 'F'} reads
// F.10.05.
TEST(PropertyTextsTest, VersionsAreALetterAndTwoBcdNumbers) {
  struct Case {
    std::array<char, 4> bytes;
    const char* shown;
  };
  const Case cases[] = {
      {{0x05, 0x10, 'F', 0}, "F.10.05"},
      {{0x00, 0x00, 'A', 0x7F}, "A.00.00"},  // byte 3 is not shown
      {{static_cast<char>(0x99), 0x42, 'B', 0}, "B.42.99"},
      {{'E', 'R', 'R', 0}, "ERR"},  // an adapter that did not answer, not "R.52.45"
  };
  for (const Case& c : cases) {
    // version_text takes a plain four-char array, so each case is copied into one.
    const char version[4] = {c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]};
    EXPECT_EQ(version_text(version), c.shown);
  }
  // The high nibble gives the tens and the low one the units: 0x59 is 5 x 10 + 9.
  EXPECT_EQ(bcd_value(0x59), 59);
}

// Values 0 to 4 have their own strings; anything else, negative or large, falls to 228.
// Read-modify-write gives 822 only for 0 and 823 for any other value, 0x80 included.
TEST(PropertyTextsTest, BusAndReadModifyWriteByTheirValues) {
  const std::pair<int, int> bus[] = {{0, 752}, {1, 753}, {2, 754}, {3, 801}, {4, 890}, {5, 228}, {-1, 228}, {255, 228}};
  for (const auto& [value, string] : bus) EXPECT_EQ(scsi_capability_string(value), string) << value;
  EXPECT_EQ(rmw_string(0), 822);
  EXPECT_EQ(rmw_string(1), 823);
  EXPECT_EQ(rmw_string(0x80), 823);
}

// Values 0 to 2 index each table and 3 lies past them, giving 0, as does 2 for the cache table.
TEST(PropertyTextsTest, LogicalDriveTextsOutsideTheirTablesShowNothing) {
  const int read[] = {292, 293, 294, 0};
  const int cache[] = {389, 390, 0, 0};
  const int state[] = {391, 392, 393, 0};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(read_policy_string(v), read[v]);
    EXPECT_EQ(cache_policy_string(v), cache[v]);
    EXPECT_EQ(ld_state_string(v), state[v]);
  }
  // The two write policies differ only in bit 7 (0x80), which alone picks the string.
  EXPECT_EQ(write_policy_string(0x85), 296);
  EXPECT_EQ(write_policy_string(0x05), 297);

  // Code 1 is string 396 alone; codes 2 to 9 give string 397 with 2^(code - 2): 2 gives 1, 5 gives
  // 8, 9 gives 128. Codes 0, 10 and 0x7F give an empty text.
  const std::pair<int, TextRef> stripes[] = {
      {1, {396}}, {2, {397, true, 1}}, {5, {397, true, 8}}, {9, {397, true, 128}}, {0, {}}, {10, {}}, {0x7F, {}}};
  for (const auto& [code, text] : stripes) EXPECT_EQ(stripe_size_text(code), text) << code;
}

// States 1 to 10 have strings; 0, 11 and 255 give 0.
TEST(PropertyTextsTest, DriveStatesOneToTen) {
  const int expected[] = {0, 241, 242, 243, 386, 387, 196, 245, 236, 237, 230, 0};
  for (int state = 0; state <= 11; ++state) EXPECT_EQ(drive_state_string(state), expected[state]) << state;
  EXPECT_EQ(drive_state_string(255), 0);
}

// --- the walk by position ---

struct WalkFixture : testing::Test {
  // Own id 7 on every channel; `space` refers to this array, so a test that changes it changes the
  // walk.
  std::int32_t ids[4] = {7, 7, 7, 7};
  // Two channels, eight LUNs per target and targets 0 to 15 per channel; positions read {channel,
  // target, LUN}.
  PositionSpace space{2, 8, ids};
};

// Walking forward from the first position until next_position fails, then back until
// previous_position fails, visits the same 240 positions in reverse order.
TEST_F(WalkFixture, NextAndPreviousAreExactInverses) {
  std::vector<DevicePosition> forward;
  DevicePosition p = first_position(space);
  // Nothing lies before the first position.
  EXPECT_FALSE(previous_position(space, p));
  do forward.push_back(p);
  while (next_position(space, p));
  EXPECT_EQ(p, last_position(space));
  EXPECT_EQ(forward.size(), 2u * 15 * 8) << "every position but the adapter's own id on each channel";
  for (const DevicePosition& q : forward) EXPECT_NE(q.target, 7);
  std::vector<DevicePosition> backward;
  do backward.push_back(p);
  while (previous_position(space, p));
  ASSERT_EQ(backward.size(), forward.size());
  EXPECT_TRUE(std::equal(forward.begin(), forward.end(), backward.rbegin()));
}

// Each step forward is undone by one step back.
TEST_F(WalkFixture, StepsOverTheOwnIdAndWrapsLunsAndChannels) {
  struct Case {
    DevicePosition from, next;
  };
  const Case cases[] = {
      {{0, 15, 7}, {1, 0, 0}},  // last LUN of the last target: the next channel
      {{0, 6, 7}, {0, 8, 0}},   // the own id 7 is skipped with all its LUNs
      {{0, 3, 2}, {0, 3, 3}},
  };
  for (const Case& c : cases) {
    DevicePosition p = c.from;
    ASSERT_TRUE(next_position(space, p));
    EXPECT_EQ(p, c.next);
    ASSERT_TRUE(previous_position(space, p));
    EXPECT_EQ(p, c.from);
  }
}

// Own id 0 on channel 0 moves the first position to target 1, own id 15 on channel 1 moves the
// last to target 14, and one LUN leaves LUN 0 as the only one.
TEST_F(WalkFixture, EndsDependOnTheOwnIds) {
  EXPECT_EQ(first_position(space), (DevicePosition{0, 0, 0}));
  EXPECT_EQ(last_position(space), (DevicePosition{1, 15, 7}));
  ids[0] = 0;
  ids[1] = 15;
  space.luns = 1;
  EXPECT_EQ(first_position(space), (DevicePosition{0, 1, 0}));
  EXPECT_EQ(last_position(space), (DevicePosition{1, 14, 0}));
  DevicePosition p = last_position(space);
  EXPECT_FALSE(next_position(space, p));
  EXPECT_EQ(p, last_position(space)) << "a step past the end changes nothing";
}

// Results are indexes into the list, and -1 where there is no neighbour.
TEST(ListNeighbourTest, NeighboursInListOrder) {
  const std::vector<int> list = {4, 2, 9};
  EXPECT_EQ(list_neighbour(list, 4, WALK_PREVIOUS), -1);
  EXPECT_EQ(list_neighbour(list, 4, WALK_NEXT), 1);
  EXPECT_EQ(list_neighbour(list, 9, WALK_NEXT), -1);
  // Not in the list: the last entry counts as the current one.
  EXPECT_EQ(list_neighbour(list, 7, WALK_PREVIOUS), 1);
  EXPECT_EQ(list_neighbour(list, 7, WALK_NEXT), -1);
  // A single entry has no neighbour either way, and an empty list gives -1.
  EXPECT_EQ(list_neighbour(std::vector<int>{3}, 3, WALK_NEXT), -1);
  EXPECT_EQ(list_neighbour(std::vector<int>{3}, 3, WALK_PREVIOUS), -1);
  EXPECT_EQ(list_neighbour(std::vector<int>{}, 3, WALK_PREVIOUS), -1);
}

// --- the enclosure status ---

TEST(EnclosureStatusTest, OffsetsFollowTheCounts) {
  // Byte 0 counts fans, byte 1 supplies and byte 4 sensors; status bytes start at 100: fans at 100
  // to 102, the supply at 103, then bytes 104 to 107 lie before the sensors at 108 and 109.
  std::uint8_t answer[ENCLOSURE_ANSWER_SIZE] = {3, 1, 2, 0, 2};
  const std::uint8_t status[] = {0, 1, 0x80, 0x21, 9, 9, 0, 0, 110, 75};
  std::copy(std::begin(status), std::end(status), answer + 100);
  EnclosureReadings readings;
  parse_enclosure_status(answer, readings);
  // Fans are stored as state codes, so status 0x80 becomes 3; the supply's 0x21 becomes 5, while
  // temperatures stay raw.
  EXPECT_EQ(readings.fans, (std::vector<std::uint8_t>{0, 1, 3}));
  EXPECT_EQ(readings.supplies, (std::vector<std::uint8_t>{5})) << "the supply is status byte 103";
  EXPECT_EQ(readings.temperatures, (std::vector<std::uint8_t>{110, 75})) << "the sensors are bytes 108 and 109";
  // temperature_fahrenheit converts a raw reading only when asked: 110 gives 100.
  EXPECT_EQ(temperature_fahrenheit(110), 100);
}

TEST(EnclosureStatusTest, CountsBeyondTheStatusPageAreCut) {
  // Status bytes run only from 100 to 199: 90 fans take 100 to 189 and 5 supplies 190 to 194,
  // while the 255 sensors would run past 199, so none are read.
  std::uint8_t answer[ENCLOSURE_ANSWER_SIZE] = {90, 5, 200, 0, 255};
  // 0x01 fills the page and 0xEE what follows it, so a read past byte 199 would show in the
  // readings.
  std::fill(answer + 100, answer + 200, 0x01);
  std::fill(answer + 200, answer + ENCLOSURE_ANSWER_SIZE, 0xEE);
  EnclosureReadings readings;
  parse_enclosure_status(answer, readings);
  EXPECT_EQ(readings.fans.size(), 90u);
  EXPECT_EQ(readings.supplies.size(), 5u);
  EXPECT_TRUE(readings.temperatures.empty()) << "the sensors would lie past byte 199";
  // 255 fans are cut to the page's 100 bytes, leaving no room for supplies.
  answer[0] = 255;
  parse_enclosure_status(answer, readings);
  EXPECT_EQ(readings.fans.size(), 100u);
  EXPECT_TRUE(readings.supplies.empty());
}

TEST(EnclosureStatusTest, StateCodesAndTheirNames) {
  // Fan statuses 0 to 3 keep their value and 0x80 reads as 3. Supply statuses map to codes 0 to 6,
  // 0x01 and 0x02 both to 1; an unknown status such as 0x42 passes through unchanged, and its
  // string is 468, the one fan code 3 and supply code 6 use.
  const std::pair<int, int> fans[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0x80, 3}};
  for (const auto& [status, code] : fans) EXPECT_EQ(fan_state_code(static_cast<std::uint8_t>(status)), code);
  const std::pair<int, int> supplies[] = {{0x00, 0}, {0x01, 1}, {0x02, 1}, {0x10, 2}, {0x11, 3},
                                          {0x20, 4}, {0x21, 5}, {0x80, 6}, {0x42, 0x42}};
  for (const auto& [status, code] : supplies) EXPECT_EQ(power_supply_state_code(static_cast<std::uint8_t>(status)), code);
  const int fan_names[] = {465, 466, 467, 468};
  for (int code = 0; code < 4; ++code) EXPECT_EQ(fan_state_string(code), fan_names[code]);
  const int supply_names[] = {470, 471, 472, 473, 467, 474, 468};
  for (int code = 0; code < 7; ++code) EXPECT_EQ(power_supply_state_string(code), supply_names[code]);
  EXPECT_EQ(power_supply_state_string(0x42), 468) << "a code without a name reads as unknown";
}

// --- the channel view ---

TEST(ChannelViewLayoutTest, ColumnsAndLampsByChannelCount) {
  // Two channels place their lists 270 pixels apart, and lamps in one column stand 42 pixels
  // apart. Three channels use the four-channel places: lamp_left(3, 2, 0) equals the four-channel
  // 636.
  EXPECT_EQ(channel_list_left(2, 0), 188);
  EXPECT_EQ(channel_list_left(2, 1), 458);
  const int four[] = {44, 315, 601, 872};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(channel_list_left(4, c), four[c]);
  const int two_lamps[] = {230, 272, 314, 501, 543, 585};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lamp_left(2, i / 3, i % 3), two_lamps[i]);
  const int four_lamps[] = {80, 122, 164, 351, 393, 435, 636, 678, 720, 907, 949, 991};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(lamp_left(4, i / 3, i % 3), four_lamps[i]);
  EXPECT_EQ(lamp_left(3, 2, 0), 636);
}

TEST(ChannelViewLayoutTest, TargetItemsByTypeAndState) {
  struct Case {
    std::uint8_t type, state;
    const char* bitmap;
    int value;
  };
  // Value 30002 is set for no device, a failed disk and an online disk, and 0 for every other
  // case, a rebuilding disk included. Processors and enclosures share a bitmap, as do adapters,
  // changers and the unknown type 9.
  const Case cases[] = {
      {DEV_TYPE_NONE, 0, "hdhandle_1", 30002},        {DEV_TYPE_DISK, DEV_STATE_FAILED, "hdhandle_3", 30002},
      {DEV_TYPE_DISK, DEV_STATE_ONLINE, "hdhandle_2", 30002}, {DEV_TYPE_DISK, DEV_STATE_REBUILDING, "hdhandle_2", 0},
      {DEV_TYPE_TAPE, 0, "tphandle", 0},              {DEV_TYPE_CDROM, 0, "cdhandle", 0},
      {DEV_TYPE_PROCESSOR, 0, "PROCESSOR", 0},        {DEV_TYPE_ENCLOSURE, 0, "PROCESSOR", 0},
      {DEV_TYPE_ADAPTER, DEV_STATE_READY, "ADAPTER", 0}, {DEV_TYPE_CHANGER, 0, "ADAPTER", 0},
      {9, 0, "ADAPTER", 0},
  };
  for (const Case& c : cases) {
    DeviceRecord device{};
    device.type = c.type;
    device.state = c.state;
    const TargetItemLook look = target_item_look(device);
    EXPECT_STREQ(look.bitmap, c.bitmap) << int(c.type) << "/" << int(c.state);
    EXPECT_EQ(look.value, c.value) << int(c.type) << "/" << int(c.state);
  }
}

TEST(ChannelViewLayoutTest, ItemUnderTheCursor) {
  // Rows are 34 pixels from the list's top at y 200, and row 0 reaches down to y 234 included;
  // with first visible item 5, y 240 falls in the second visible row, item 6, while from item 15
  // the same row would be 16, past the count of 16.
  const kit::Region list{100, 200, 204, 278};
  EXPECT_EQ(item_at(list, 34, 0, 16, {120, 199}), -1) << "above the list";
  EXPECT_EQ(item_at(list, 34, 0, 16, {120, 200}), 0);
  EXPECT_EQ(item_at(list, 34, 0, 16, {120, 234}), 0) << "a row's lower edge counts to it";
  EXPECT_EQ(item_at(list, 34, 0, 16, {120, 235}), 1);
  EXPECT_EQ(item_at(list, 34, 5, 16, {120, 240}), 6) << "from the first visible item";
  EXPECT_EQ(item_at(list, 34, 15, 16, {120, 240}), -1) << "past the last item";
}

}  // namespace
