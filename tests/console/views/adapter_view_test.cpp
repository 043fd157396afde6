// The device scan's rules on a scripted adapter, the refresh's re-entry guard, rebuild
// discovery and state-change lines, and the channel lists' length flags.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/ui/shell_globals.h"
#include "tests/console/views/view_fixture.h"
#include "tests/support/machine_root.h"

namespace viewtest {
namespace {

using enginetest::Reply;

constexpr std::uint8_t kInquiryDisk = 0, kInquiryTape = 1, kNoDevice = 127;

class AdapterViewTest : public testing::Test {
 protected:
  AdapterViewTest() {
    install_config_converters();
    ChannelCount = 1;
    LunsPerTarget = 8;
    HostTargetIds[0] = 7;
    SessionOpen = 1;
    PollState = POLL_BUSY;
    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    set_console_directory(root.path());
  }
  ~AdapterViewTest() override { set_config_converters(nullptr); }

  // Answers every device inquiry by target; READ CAPACITY with a 1 GB disk.
  void ScriptDevices(std::function<int(AdapterCall&, int target, int lun)> inquiry) {
    env.routes.script = [inquiry](AdapterCall& call) {
      if (TrcOpcode(call.cmd) == TRC_DEVICE_INQUIRY) return inquiry(call, call.param2 % 256, call.param2 / 256);
      if (TrcOpcode(call.cmd) == TRC_SCSI_READ_CAPACITY) {
        const std::uint8_t capacity[8] = {0x00, 0x20, 0x00, 0x00, 0, 0, 2, 0};
        return Reply(call, TRC_ST_OK, capacity, sizeof capacity);
      }
      return Reply(call, TRC_ST_OK);
    };
  }
  int Inquiries(int target) const {
    int n = 0;
    for (const auto& c : env.routes.calls) n += c.opcode() == TRC_DEVICE_INQUIRY && c.p2 % 256 == target;
    return n;
  }
  std::string Log() const {
    std::ifstream in(console_log_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  rs::test::MachineRoot root{"views-test"};
  enginetest::EngineEnvironment env;
  RecordingHost host;
  AdapterView view{host};
};

TEST_F(AdapterViewTest, ScanAsksEachPositionByItsRules) {
  ConfigImage& image = view.model().current();
  make_fresh_image(image);
  // Logical drive 0 names target 2; target 3 is a hot spare. Neither answers the inquiry.
  image.ld_count = 1;
  image.ld[0].arms = 1;
  image.ld[0].arm[0].span_count = 1;
  image.ld[0].arm[0].drive[0] = drive_byte(0, 2);
  device_of(image, 0, 2).state = DEV_STATE_ONLINE;
  device_of(image, 0, 3).state = DEV_STATE_HOT_SPARE;
  device_of(image, 0, 4).state = DEV_STATE_FAILED;
  // Disks outside the configuration that answer: one the adapter reads as failed (a hot spare
  // took its place), one left online.
  device_of(image, 0, 8).state = DEV_STATE_FAILED;
  device_of(image, 0, 9).state = DEV_STATE_ONLINE;
  ScriptDevices([](AdapterCall& call, int target, int) {
    std::uint8_t answer[56] = {kNoDevice};
    if (target == 5) answer[0] = kInquiryTape;
    if (target == 6 || target == 8 || target == 9) answer[0] = kInquiryDisk;
    if (target >= 2 && target <= 4) return Reply(call, TRC_ST_FAILED);
    return Reply(call, TRC_ST_OK, answer, sizeof answer);
  });
  view.ScanDevices();

  EXPECT_EQ(Inquiries(5), 8) << "a tape is asked on every LUN of its target";
  EXPECT_EQ(Inquiries(6), 1) << "a disk on LUN 0 only";
  EXPECT_EQ(Inquiries(7), 0) << "the adapter's own id is never asked";
  const ConfigImage& shown = view.model().current();
  auto entry = [&](int t, int l) { return shown.device[device_index(0, t) + l]; };
  EXPECT_EQ(entry(7, 0).type, DEV_TYPE_ADAPTER);
  EXPECT_EQ(entry(7, 0).state, DEV_STATE_READY);
  EXPECT_EQ(entry(7, 1).type, DEV_TYPE_NONE);
  EXPECT_EQ(entry(5, 3).type, DEV_TYPE_TAPE);
  EXPECT_EQ(entry(6, 0).type, DEV_TYPE_DISK);
  EXPECT_GT(entry(6, 0).size_blocks, 0u);
  struct Kept { int target; std::uint8_t type, state; } kept[] = {
      {2, DEV_TYPE_DISK, DEV_STATE_ONLINE},     // named by a logical drive
      {3, DEV_TYPE_DISK, DEV_STATE_HOT_SPARE},  // a hot spare
      {4, DEV_TYPE_NONE, DEV_STATE_READY},      // neither: an empty position
      {8, DEV_TYPE_DISK, DEV_STATE_FAILED},     // failed stays failed, it is no ready drive
      {9, DEV_TYPE_DISK, DEV_STATE_READY},      // any other state outside the configuration
  };
  for (const Kept& k : kept) {
    EXPECT_EQ(entry(k.target, 0).type, k.type) << k.target;
    EXPECT_EQ(entry(k.target, 0).state, k.state) << k.target;
    EXPECT_EQ(view.model().previous().device[device_index(0, k.target)].type, k.type) << k.target;
  }
  // Every position has its item, at target x LUNs + LUN.
  ASSERT_NE(view.DeviceList(0), nullptr);
  EXPECT_EQ(view.DeviceList(0)->Count(), 16 * 8);
  EXPECT_EQ(view.DeviceAt(0, 5, 2)->lun(), 2);
  EXPECT_EQ(view.DeviceAt(0, 5, 2)->type(), DEV_TYPE_TAPE);
}

// A view-only session may not prepare or size a drive (the server refuses what changes the
// adapter): its scan asks only the inquiry, and the disks outside the configuration, a failed
// one and a ready one, are shown as a full-access scan shows them, with the configuration's
// size.
TEST_F(AdapterViewTest, AViewOnlyScanShowsTheDisksAFullAccessScanShows) {
  LunsPerTarget = 1;
  for (const std::int32_t access : {TRC_ACCESS_FULL, TRC_ACCESS_VIEW_ONLY}) {
    SCOPED_TRACE(access);
    AccessMode = access;
    env.routes.calls.clear();
    ConfigImage& image = view.model().current();
    make_fresh_image(image);
    device_of(image, 0, 8).state = DEV_STATE_FAILED;
    device_of(image, 0, 8).size_blocks = device_of(image, 0, 9).size_blocks = 4096;
    env.routes.script = [access](AdapterCall& call) {
      const std::uint8_t op = TrcOpcode(call.cmd);
      if (op == TRC_DEVICE_INQUIRY) {
        const int target = call.param2 % 256;
        std::uint8_t answer[56] = {target == 8 || target == 9 ? kInquiryDisk : kNoDevice};
        return Reply(call, TRC_ST_OK, answer, sizeof answer);
      }
      const bool changes = op == TRC_DEVICE_CMD_75 || op == TRC_DEVICE_PREPARE_SIZE;
      if (changes && access == TRC_ACCESS_VIEW_ONLY) return Reply(call, TRC_ST_FAILED);
      if (op == TRC_SCSI_READ_CAPACITY) {
        const std::uint8_t capacity[8] = {0x00, 0x00, 0x1F, 0xFF, 0, 0, 2, 0};
        return Reply(call, TRC_ST_OK, capacity, sizeof capacity);
      }
      return Reply(call, TRC_ST_OK);
    };
    view.ScanDevices();
    const ConfigImage& shown = view.model().current();
    EXPECT_EQ(device_of(shown, 0, 8).type, DEV_TYPE_DISK);
    EXPECT_EQ(device_of(shown, 0, 8).state, DEV_STATE_FAILED);
    EXPECT_EQ(device_of(shown, 0, 9).type, DEV_TYPE_DISK);
    EXPECT_EQ(device_of(shown, 0, 9).state, DEV_STATE_READY);
    if (access == TRC_ACCESS_VIEW_ONLY) {
      EXPECT_EQ(device_of(shown, 0, 9).size_blocks, 4096u) << "the configured size";
    }
    const int sent = env.routes.Count(TRC_DEVICE_CMD_75) + env.routes.Count(TRC_DEVICE_PREPARE_SIZE);
    EXPECT_EQ(sent, access == TRC_ACCESS_FULL ? 4 : 0);
  }
  AccessMode = TRC_ACCESS_FULL;
}

// The recovery devices of the adapter shown are found by its scan: each tape position it
// finds is probed, with full access and while the recovery table names that adapter.
TEST_F(AdapterViewTest, ScanProbesTheTapesOfTheRecoveryAdapter) {
  LunsPerTarget = 1;
  CurrentAdapter = 1;
  struct Case { std::int32_t access; int recovery_adapter; bool probed; } cases[] = {
      {TRC_ACCESS_FULL, 1, true},
      {TRC_ACCESS_FULL, 0, false},
      {TRC_ACCESS_FULL, -1, false},
      {TRC_ACCESS_VIEW_ONLY, 1, false},
  };
  ScriptDevices([](AdapterCall& call, int target, int) {
    std::uint8_t answer[56] = {target == 5 ? kInquiryTape : target == 6 ? kInquiryDisk : kNoDevice};
    return Reply(call, TRC_ST_OK, answer, sizeof answer);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.access << " " << c.recovery_adapter);
    AccessMode = c.access;
    host.recovery_adapter = c.recovery_adapter;
    host.recovery_probes.clear();
    make_fresh_image(view.model().current());
    view.ScanDevices();
    const std::vector<std::vector<int>> expected = c.probed ? std::vector<std::vector<int>>{{1, 0, 5, 0}}
                                                            : std::vector<std::vector<int>>{};
    EXPECT_EQ(host.recovery_probes, expected);
  }
  AccessMode = TRC_ACCESS_FULL;
  CurrentAdapter = 0;
}

TEST_F(AdapterViewTest, RefreshAskedDuringARefreshRunsOnceMoreAfterIt) {
  ScriptDevices([](AdapterCall& call, int, int) { return Reply(call, TRC_ST_FAILED); });
  host.on_transfer = [this](int, ConfigImage& image) {
    make_fresh_image(image);
    if (host.transfers == 1) {
      // Notifications handled while the first refresh waits.
      view.Refresh(REFRESH_AFTER_DRIVE_CHANGE);
      view.Refresh(REFRESH_MERGE);
      view.Refresh(REFRESH_FULL);
    }
    return 0;
  };
  view.Refresh(REFRESH_MERGE);
  EXPECT_EQ(host.transfers, 2);
  EXPECT_EQ(AdapterView::RefreshBusy, 0);
  EXPECT_EQ(AdapterView::RefreshAgain, 0);
  EXPECT_EQ(host.busy, 0);
  EXPECT_EQ(host.timer_suspended, 0);
  EXPECT_EQ(PollState, POLL_IDLE);
}

TEST_F(AdapterViewTest, RebuildFoundOnceAndStateChangesLogged) {
  env.services.strings = {{400, "%s%s"}, {321, "Rebuild found %d:%d"}, {525, "Drive %d:%d now %s"}, {519, "HOTSP"}, {191, "REBLD"}};
  ScriptDevices([](AdapterCall& call, int, int) { return Reply(call, TRC_ST_FAILED); });
  LunsPerTarget = 1;
  std::uint8_t state = DEV_STATE_HOT_SPARE;
  host.on_transfer = [&state](int, ConfigImage& image) {
    make_fresh_image(image);
    device_of(image, 0, 1).state = state;
    if (state == DEV_STATE_REBUILDING) {
      // The spare took a failed member's place in logical drive 0.
      image.ld_count = 1;
      image.ld[0].arms = 1;
      image.ld[0].arm[0].span_count = 1;
      image.ld[0].arm[0].drive[0] = drive_byte(0, 1);
    }
    return 0;
  };
  view.Refresh(REFRESH_FULL);
  EXPECT_NE(Log().find("Drive 0:1 now HOTSP"), std::string::npos) << Log();
  state = DEV_STATE_REBUILDING;
  view.Refresh(REFRESH_FULL);
  view.Refresh(REFRESH_FULL);
  ASSERT_EQ(host.rebuilds.size(), 1u) << "a drive already rebuilding is not found again";
  EXPECT_EQ(host.rebuilds[0], std::make_pair(0, 1));
  EXPECT_EQ(view.model().flags(0, 1).rebuild_poll, 1);
  const std::string log = Log();
  EXPECT_NE(log.find("Rebuild found 0:1"), std::string::npos);
  EXPECT_NE(log.find("Drive 0:1 now REBLD"), std::string::npos);
  EXPECT_EQ(log.find("Drive 0:1 now REBLD"), log.rfind("Drive 0:1 now REBLD")) << "one line per change";
  // A switch's refresh writes no state lines.
  state = DEV_STATE_HOT_SPARE;
  AdapterView::AdapterSwitching = 1;
  view.Refresh(REFRESH_FULL);
  AdapterView::AdapterSwitching = 0;
  EXPECT_EQ(Log().rfind("now HOTSP"), log.rfind("now HOTSP"));
}

// The shown image replaced before a refresh (every state byte 0, as a wizard's or a loaded
// image can leave it): the refresh's lines name each target whose device changed its state,
// once, and none for the empty positions, the adapter's own id or the unused LUNs of a disk.
// A device gone from its target is no ready drive: its line names no state.
TEST_F(AdapterViewTest, StateLinesOnlyForDevicesWhoseStateChanged) {
  env.services.strings = {{400, "%s %s"}, {525, "Drive %d:%d now %s"}, {515, "NONE"}, {516, "READY"}, {519, "HOTSP"}};
  // Disks at 0:0 (a hot spare in the adapter's configuration), 0:1 and 0:2; a tape at 0:5.
  ScriptDevices([](AdapterCall& call, int target, int) {
    std::uint8_t answer[56] = {kNoDevice};
    if (target <= 2) answer[0] = kInquiryDisk;
    if (target == 5) answer[0] = kInquiryTape;
    return Reply(call, TRC_ST_OK, answer, sizeof answer);
  });
  host.on_transfer = [](int, ConfigImage& image) {
    make_fresh_image(image);
    device_of(image, 0, 0).state = DEV_STATE_HOT_SPARE;
    return 0;
  };
  view.Refresh(REFRESH_FULL);
  std::filesystem::remove(console_log_path());

  ConfigImage& replaced = view.model().current();
  std::memset(&replaced, 0, sizeof replaced);
  struct Before { int target; std::uint8_t type, state; } before[] = {
      {0, DEV_TYPE_DISK, DEV_STATE_HOT_SPARE},  // as the adapter has it: no line
      {1, DEV_TYPE_DISK, DEV_STATE_ONLINE},     // becomes ready
      {3, DEV_TYPE_DISK, DEV_STATE_ONLINE},     // gone from the adapter
  };
  for (const Before& b : before) {
    device_of(replaced, 0, b.target).type = b.type;
    device_of(replaced, 0, b.target).state = b.state;
  }
  view.Refresh(REFRESH_FULL);
  std::vector<std::string> lines;
  const std::string log = Log();
  const std::regex line("Drive [0-9]+:[0-9]+ now [A-Z]+");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    lines.push_back(it->str());
  }
  // 0:2 and the tape (one line for its eight LUNs) had no device in the replaced image.
  EXPECT_EQ(lines, (std::vector<std::string>{"Drive 0:1 now READY", "Drive 0:2 now READY", "Drive 0:3 now NONE",
                                             "Drive 0:5 now READY"}))
      << log;
}

TEST_F(AdapterViewTest, LongChannelListsByTheirDevicesFromTarget7) {
  LunsPerTarget = 1;
  struct Case { std::vector<int> disks; int own_id; int flag; } cases[] = {
      {{7}, 15, 1}, {{0, 1, 2, 3, 4, 5, 6}, 15, 0}, {{0}, 7, 0}};
  for (const Case& c : cases) {
    HostTargetIds[0] = c.own_id;
    AdapterView fresh(host);
    ConfigImage& image = fresh.model().current();
    make_fresh_image(image);
    for (int t : c.disks) device_of(image, 0, t).type = DEV_TYPE_DISK;
    device_of(image, 0, c.own_id).type = DEV_TYPE_ADAPTER;
    fresh.FillChannelDeviceLists();
    int flags[MAX_CHANNELS] = {};
    fresh.FindLongChannelLists(flags);
    EXPECT_EQ(flags[0], c.flag) << c.disks.size();
  }
}

TEST_F(AdapterViewTest, ArrayMembersAreLabelledByArrayAndPlace) {
  env.services.strings = {{449, "A%d-%d"}, {450, "%s:%d:%d"}};
  std::strcpy(DeviceTypeNames[DEV_TYPE_DISK], "DISK");
  std::strcpy(DeviceStateNames[DEV_STATE_ONLINE], "-ONLN");
  std::strcpy(DeviceStateNames[DEV_STATE_FAILED], "-FAIL");
  LunsPerTarget = 1;
  ConfigImage& image = view.model().current();
  make_fresh_image(image);
  image.ld_count = 1;
  image.ld[0].arms = 2;
  image.ld[0].arm[0].span_count = image.ld[0].arm[1].span_count = 1;
  image.ld[0].arm[0].drive[0] = drive_byte(0, 0);
  image.ld[0].arm[1].drive[0] = drive_byte(0, 1);
  for (int t = 0; t < 4; ++t) device_of(image, 0, t).type = DEV_TYPE_DISK;
  device_of(image, 0, 0).state = DEV_STATE_READY;
  device_of(image, 0, 1).state = DEV_STATE_FAILED;
  device_of(image, 0, 3).state = DEV_STATE_READY;
  view.FillChannelDeviceLists();
  struct Case { int target; std::uint8_t state; const char* label; const char* status; } cases[] = {
      {0, DEV_STATE_ONLINE, "(0:0)A0-0 -ONLN", "RDY:0:0"},
      {1, DEV_STATE_FAILED, "(1:0)A0-1 -FAIL", "RDY:0:1"},
      {3, DEV_STATE_READY, "(3:0)DISK", "RDY"},  // no member
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_of(image, 0, c.target).state, c.state) << c.target;
    EXPECT_EQ(view.DeviceAt(0, c.target, 0)->Label(), c.label) << c.target;
    EXPECT_EQ(view.DeviceAt(0, c.target, 0)->StatusText(), c.status) << c.target;
  }
}

TEST_F(AdapterViewTest, QueryChannelRecordFailsAndLeavesTheRecordZero) {
  std::uint8_t record[16];
  std::memset(record, 0xAB, sizeof record);
  EXPECT_EQ(view.QueryChannelRecord(record), 0);
  for (std::uint8_t b : record) EXPECT_EQ(b, 0);
}

TEST_F(AdapterViewTest, ChannelTerminationByTheChannelsTwoBits) {
  struct Case {
    std::uint8_t first, second;
    int text;
  } cases[] = {{0x00, 0x00, 561}, {0x00, 0x02, 562}, {0x02, 0x02, 563},
               {0x02, 0x00, 561},  // the first bit alone names no termination
               {0x05, 0x05, 561}};  // other channels' bits do not count
  for (const Case& c : cases) {
    const std::uint8_t status[12] = {c.first, c.second};
    EXPECT_EQ(AdapterView::ChannelTerminationText(1, status), view_text(c.text)) << int(c.first) << "/" << int(c.second);
  }
}

}  // namespace
}  // namespace viewtest
