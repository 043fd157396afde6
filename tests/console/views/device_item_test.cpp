// Device item labels by the drive's state and name.
#include <gtest/gtest.h>

#include <cstring>

#include "console/ui/shell_globals.h"
#include "console/views/device_item.h"

namespace {

TEST(DeviceItemTest, LabelByStateAndName) {
  std::strcpy(DeviceTypeNames[DEV_TYPE_DISK], "DISK");
  std::strcpy(DeviceStateNames[DEV_STATE_FAILED], "-FAIL");
  std::strcpy(DeviceStateNames[DEV_STATE_HOT_SPARE], "HOTSP");
  struct Case { std::uint8_t state; std::string name; std::string label; } cases[] = {
      {DEV_STATE_READY, "DISK", "(3:0)DISK"},
      {DEV_STATE_HOT_SPARE, "DISK", "(3:0)HOTSP"},
      // A failed disk named by its type shows the state in its place: the disk type's name
      // reads as ready.
      {DEV_STATE_FAILED, "DISK", "(3:0)-FAIL"},
      {DEV_STATE_ONLINE, "DISK", "(3:0)DISK"},
      {DEV_STATE_FAILED, "A0-1", "(3:0)A0-1 -FAIL"},
      {DEV_STATE_FORMATTING, "DISK", ""},
      {DEV_STATE_READY, std::string(80, 'x'), "(3:0)" + std::string(63, 'x')},
  };
  for (const Case& c : cases) {
    DeviceRecord record{};
    record.state = c.state;
    DeviceFlags flags;
    DeviceItem item(&record, &flags, 1, 3, 0, DEV_TYPE_DISK, c.name, "RDY");
    EXPECT_EQ(item.Label(), c.label) << int{c.state} << " " << c.name;
    EXPECT_EQ(item.SavedState(), c.state);
  }
}

}  // namespace
