// The adapter view's probes, scan and refresh on the emulated adapters of both firmware
// classes, through the real request engine on the console's local route.
#include <gtest/gtest.h>

#include <cstring>

#include "adapter/password_file.h"
#include "adapter/password_record.h"
#include "console/access/console_routes.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/status_monitors.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/views/view_fixture.h"

namespace viewtest {
namespace {

// One emulated preset. It records whether adapter 0 should carry the 8-LD flag, the disk and
// logical-drive counts, and where to look, and for which state, once drive 0:1 has failed.
struct PresetCase {
  const char* preset;
  bool eight;
  int disks;
  int lds;
  // After drive 0:1 fails: the drive shown failed, or the global spare rebuilding in its place.
  int changed_channel, changed_target;
  std::uint8_t changed_state;
};
// Lets gtest print a case by its preset name.
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.preset; }

class ViewEngineFixture : public testing::Test, protected configtest::EngineSetup {
 protected:
  // Clears the view's static refresh and switch flags so no test starts with one left set.
  ViewEngineFixture() { AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0; }
};

class ViewEngineTest : public ViewEngineFixture, public testing::WithParamInterface<PresetCase> {};

TEST_P(ViewEngineTest, RefreshShowsTheAdaptersDrivesAndLogicalDrives) {
  const PresetCase& c = GetParam();
  enginetest::EngineMachine machine("VIEW", rs::test::test_address("engine.VIEW"), c.preset);
  RecordingHost host;
  OpenSession(machine, host);
  // Set before the probe and refresh; the loop below walks these two channels.
  ChannelCount = 2;

  AdapterView view(host);
  view.ProbeAdapterFeatures();
  // The flag is 1 only for the 8ld preset, and the probe also sets 8 LUNs per target for both
  // presets.
  EXPECT_EQ(Adapter8LdFlags[0], c.eight ? 1 : 0);
  EXPECT_EQ(LunsPerTarget, 8);
  view.Refresh(REFRESH_FULL);
  // A clean full refresh asks the host to show no message.
  EXPECT_EQ(host.messages.size(), 0u);

  const AdapterModel& model = view.model();
  EXPECT_EQ(model.LogicalDriveCount(), c.lds);
  EXPECT_EQ(host.device_count, c.disks);
  int disks = 0;
  // Counts the disks on both channels. Each one must have a nonzero size and a device object at
  // LUN 0, while the adapter's own target holds the adapter entry.
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(device_of(model.current(), ch, HostTargetIds[ch]).type, DEV_TYPE_ADAPTER);
    for (int t = 0; t < 16; ++t) {
      const DeviceRecord& d = device_of(model.current(), ch, t);
      if (d.type != DEV_TYPE_DISK) continue;
      ++disks;
      EXPECT_GT(d.size_blocks, 0u) << ch << ":" << t;
      EXPECT_NE(view.DeviceAt(ch, t, 0), nullptr);
    }
  }
  EXPECT_EQ(disks, c.disks);
  EXPECT_EQ(device_of(model.current(), 0, 0).state, DEV_STATE_ONLINE);
  EXPECT_EQ(model.ArrayOfDrive(0, 0), 0);

  // A drive failed on the adapter is failed after the next refresh.
  ASSERT_EQ(machine.Emu({"fail", "0", "1"}), 0);
  // On 40ld the global spare at 1:2 is found rebuilding and reported once through
  // RebuildDiscovered; on 8ld drive 0:1 itself reads failed.
  view.Refresh(REFRESH_AFTER_DRIVE_CHANGE);
  EXPECT_EQ(device_of(model.current(), c.changed_channel, c.changed_target).state, c.changed_state);
  if (c.changed_state == DEV_STATE_REBUILDING) {
    EXPECT_EQ(host.rebuilds, (std::vector<std::pair<int, int>>{{c.changed_channel, c.changed_target}}));
  }
  // The refresh leaves the busy flag cleared.
  EXPECT_EQ(AdapterView::RefreshBusy, 0);
}

TEST_F(ViewEngineFixture, AdapterSwitchRefusedWhileAnOperationRunsThenDone) {
  // The "both" preset gives two adapters: adapter 0 without the 8-LD flag, adapter 1 with it.
  enginetest::EngineMachine machine("VIEW2", rs::test::test_address("engine.VIEW2"), "both");
  RecordingHost host;
  OpenSession(machine, host);
  ChannelCount = 2;
  AdapterView view(host);
  ASSERT_TRUE(view.Load(2));
  ASSERT_EQ(view.ItemCount(), 2);
  // The configuration tree shows both logical drives, and the channel trees the adapter's
  // channels only.
  ASSERT_NE(view.ConfigTree(), nullptr);
  EXPECT_NE(view.ConfigTree()->FindNode(ConfigTreeView::ItemId(ITEM_LOGICAL_DRIVE, 1), 0), nullptr);
  EXPECT_NE(view.DriveList(1), nullptr);
  EXPECT_EQ(view.DriveList(2), nullptr);
  EXPECT_EQ(Adapter8LdFlags[0], 0);
  EXPECT_EQ(view.model().LogicalDriveCount(), 2);
  EXPECT_EQ(host.device_count, -1) << "the first load counts no devices; its refresh does";
  const std::uint32_t ld0_blocks = view.model().current().ld[0].span_length[0];

  // While an operation runs the switch is refused with message pair {45, -1}. No windows close,
  // the indexes stay at 0, and the model keeps adapter 0's data.
  host.operation_running = true;
  view.SetCurrent(view.Item(1));
  view.SwitchAdapter();
  EXPECT_EQ(host.messages, (std::vector<std::pair<int, int>>{{45, -1}}));
  EXPECT_EQ(host.adapter_windows_closed, 0) << "a refused switch leaves the windows open";
  EXPECT_EQ(view.AdapterIndex(), 0);
  EXPECT_EQ(view.CurrentIndex(), 0);
  EXPECT_EQ(CurrentAdapter, 0);
  // The unchanged span length shows that adapter 0's image was not reloaded.
  EXPECT_EQ(view.model().current().ld[0].span_length[0], ld0_blocks);

  host.operation_running = false;
  view.SetCurrent(view.Item(1));
  // Once allowed, the switch closes adapter 0's windows once and refreshes adapter 1, which counts
  // its 4 devices and attaches the tracker to the view's model.
  view.SwitchAdapter();
  EXPECT_EQ(view.AdapterIndex(), 1);
  EXPECT_EQ(CurrentAdapter, 1);
  EXPECT_EQ(host.adapter_windows_closed, 1) << "adapter 0's windows closed before adapter 1 is shown";
  EXPECT_EQ(Adapter8LdFlags[1], 1);
  EXPECT_EQ(ChannelCount, 2);
  EXPECT_EQ(host.device_count, 4);
  EXPECT_EQ(host.tracked, &view.model());
  EXPECT_EQ(AdapterView::AdapterSwitching, 0);
  EXPECT_EQ(device_of(view.model().current(), 1, 15).type, DEV_TYPE_DISK);

  // Cancelled at the question: nothing changes.
  host.confirm = false;
  view.SetCurrent(view.Item(0));
  view.SwitchAdapter();
  EXPECT_EQ(view.AdapterIndex(), 1);
  EXPECT_EQ(view.CurrentIndex(), 1);
  EXPECT_EQ(host.adapter_windows_closed, 1);
}

// Each case is named by its flag, so the suites read Ld40 and Ld8.
INSTANTIATE_TEST_SUITE_P(Presets, ViewEngineTest,
                         testing::Values(PresetCase{"40ld", false, 6, 2, 1, 2, DEV_STATE_REBUILDING},
                                         PresetCase{"8ld", true, 4, 2, 0, 1, DEV_STATE_FAILED}),
                         [](const auto& info) { return std::string(info.param.eight ? "Ld8" : "Ld40"); });

}  // namespace
}  // namespace viewtest
