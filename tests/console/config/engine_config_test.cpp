// A configuration read, changed in the adapter model and written back through the request
// engine, on the console's own local route and through raidserver over TCP, against the
// emulated adapters of both firmware classes; then shown by the emulator as written and
// read back unchanged. The rebuild and check-consistency runs of the adapter followed to
// 100 per cent. And the wizard's plans written to the adapter and read back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "console/access/background_tracker.h"
#include "console/access/config_records.h"
#include "console/access/console_routes.h"
#include "console/access/engine_globals.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/request_queue.h"
#include "console/access/status_monitors.h"
#include "console/config/adapter_model.h"
#include "console/config/config_converters.h"
#include "console/config/recovery_sector.h"
#include "console/config/wizard_engine.h"
#include "emulator/cli.h"
#include "platform/system/clock.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/config/recovery_sector_reader.h"
#include "tests/console/config/model_image.h"

namespace configtest {
namespace {

using enginetest::EngineMachine;

class EngineConfigTest : public testing::Test, protected EngineSetup {
 protected:
  // Opens the session with full access and checks the password, as the server list does.
  void Login(EngineMachine& machine, bool tcp) {
    ASSERT_TRUE(machine.Login(routes, queue, tcp));
    PollState = POLL_BUSY;  // the change notifications are not what these tests follow
    ChannelCount = 2;
  }

  int Request(int code, void* data, int param = 0) {
    RequestBlock block;
    block.data = data;
    block.status = REQUEST_PENDING;
    EXPECT_GE(queue.post_request(code, param, store_request_status, &block), 0);
    if (block.status == REQUEST_PENDING) queue.run_requests();  // a deferred request
    return block.status;
  }

  int ReadConfiguration(bool eight, ConfigImage& image) { return Request(eight ? 1 : 86, &image); }
  int WriteConfiguration(bool eight, ConfigImage& image) { return Request(eight ? 2 : 87, &image); }

  std::string Show(EngineMachine& machine) {
    std::ostringstream out, err;
    EXPECT_EQ(rs::emu::run_emulator_cli(machine.root(), {"show"}, out, err), 0) << err.str();
    return out.str();
  }

  RequestQueue queue;
};

class NoPump : public EventPump {
 public:
  bool PumpOnce() override { return false; }
};

struct RouteCase {
  const char* name;
  const char* preset;
  bool tcp;
};
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

// The presets' configurations changed into new ones: on the 40-LD adapter two logical drives
// share one array of the former RAID 1 and the hot spare is dedicated; on the 8-LD adapter
// the RAID 0 becomes a RAID 1 over target 15.
void ChangeConfiguration(AdapterModel& model, bool eight) {
  ConfigImage& image = model.current();
  if (eight) {
    model.DeleteLogicalDrive(1);
    AddLd(image, 1, {{{1, 0}, {1, 15}}}, 1'000'000, 0, 8);
    return;
  }
  model.DeleteLogicalDrive(1);
  AddLd(image, 1, {{{1, 0}, {1, 1}}}, 600'000, 0, 6);
  AddLd(image, 0, {{{1, 0}, {1, 1}}}, 400'000, 600'000, 4).stripe |= WRITE_POLICY_BIT;
  device_of(image, 1, 2).dedicated_ld = 2;  // the spare now serves logical drive 1
}

class EngineRouteTest : public EngineConfigTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(EngineRouteTest, ConfigurationWrittenIsWhatTheAdapterHolds) {
  const RouteCase& c = GetParam();
  {
    const rs::test::TestAddress address = rs::test::test_address(std::string("engine.CFG.") + c.name);
    EngineMachine machine("CFG" + std::to_string(address.host), address, c.preset);
    const bool eight = std::string(c.preset) == "8ld";
    Adapter8LdFlags[0] = eight ? 1 : 0;
    SetSpanFormat(0, SPAN_FORMAT_CLEAR_ALL);
    Login(machine, c.tcp);

    auto read = FreshImage();
    ASSERT_EQ(ReadConfiguration(eight, *read), TRC_ST_OK);
    EXPECT_EQ(read->ld_count, 2);
    AdapterModel model;
    load_image(model, *read);
    EXPECT_EQ(model.ArrayCount(), 2);

    // The wizard keeps the virtual sizing of the existing logical drives only.
    VirtualSizeMap all{{0xFFFFFFFFu, 0xFFFFFFFFu}};
    ASSERT_EQ(Request(77, &all), TRC_ST_OK);
    WizardEngine wizard(WIZARD_CUSTOM);
    wizard.LoadFromModel(model);
    NoPump pump;
    wizard.TrimVirtualSizeMap(queue, pump);
    VirtualSizeMap kept{};
    ASSERT_EQ(Request(76, &kept), TRC_ST_OK);
    EXPECT_EQ(kept.word[0], 0x3u);
    EXPECT_EQ(kept.word[1] & 0xFFu, 0u) << "logical drives 32 to 39";

    if (!eight) {
      // The recovery sector describes the adapter's logical drives.
      std::vector<std::uint8_t> record(CONFIG_RECORD40_SIZE);
      RecoveryCounts counts;
      ASSERT_EQ(read_recovery_config(queue, 0, record.data(), counts), TRC_ST_OK);
      EXPECT_EQ(counts.ld_count[0], 2);
      std::uint8_t sector[RECOVERY_SECTOR_SIZE] = {};
      build_recovery_sector(0, record.data(), sector, counts);
      std::vector<RecoveryEntry> entries;
      ASSERT_TRUE(parse_recovery_sector(sector, &entries));
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].raid_level, 5);
      EXPECT_EQ(entries[1].raid_level, 1);
      EXPECT_GT(std::uint32_t{entries[0].capacity_blocks}, std::uint32_t{entries[1].capacity_blocks});
    }

    ChangeConfiguration(model, eight);
    ExitCodeFlags = 0;
    ASSERT_EQ(WriteConfiguration(eight, model.current()), TRC_ST_OK);
    EXPECT_EQ(ExitCodeFlags & EXIT_FLAG_CONFIG_WRITTEN, EXIT_FLAG_CONFIG_WRITTEN);

    const std::string shown = Show(machine);
    if (eight) {
      EXPECT_NE(shown.find("LD 0  RAID 1  optimal  drives [0:0 0:1]"), std::string::npos) << shown;
      EXPECT_NE(shown.find("LD 1  RAID 1  optimal  drives [1:0 1:15]"), std::string::npos) << shown;
    } else {
      EXPECT_NE(shown.find("LD 1  RAID 1  optimal  drives [1:0 1:1]"), std::string::npos) << shown;
      EXPECT_NE(shown.find("LD 2  RAID 0  optimal  drives [1:0 1:1]"), std::string::npos) << shown;
      EXPECT_NE(shown.find("dedicated to LD 1"), std::string::npos) << shown;
    }

    auto again = FreshImage();
    ASSERT_EQ(ReadConfiguration(eight, *again), TRC_ST_OK);
    const ConfigImage& written = model.current();
    ASSERT_EQ(again->ld_count, written.ld_count);
    EXPECT_EQ(std::memcmp(again->ld, written.ld, written.ld_count * sizeof(LdRecord)), 0);
    for (int t : {0, 1, 2, 15}) {
      EXPECT_EQ(device_of(*again, 1, t).state, device_of(written, 1, t).state) << "1:" << t;
      EXPECT_EQ(device_of(*again, 1, t).dedicated_ld, device_of(written, 1, t).dedicated_ld) << "1:" << t;
    }

    // An image larger than the adapter's record is refused before anything is sent.
    model.current().ld_count = eight ? 9 : 41;
    EXPECT_EQ(WriteConfiguration(eight, model.current()), TRC_ST_FAILED);
    auto unchanged = FreshImage();
    ASSERT_EQ(ReadConfiguration(eight, *unchanged), TRC_ST_OK);
    EXPECT_EQ(unchanged->ld_count, again->ld_count);
    if (c.tcp) machine.Kill();
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, EngineRouteTest,
                         testing::Values(RouteCase{"local_40ld", "40ld", false}, RouteCase{"local_8ld", "8ld", false},
                                         RouteCase{"raidserver_40ld", "40ld", true},
                                         RouteCase{"raidserver_8ld", "8ld", true}),
                         [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// Request 99's completion: polls the run until it reports 3 (100 per cent).
struct FollowedRun {
  int final_status = 0;
  int polls = 0;
  bool check = false;
  RequestBlock* next = nullptr;  // the block of a run still going, for the next poll
};
FollowedRun followed;
void FollowRun(int status, int, RequestBlock* block) {
  ++followed.polls;
  followed.final_status = status;
  if (status == 0) {
    followed.next = block;  // the owner posts the next poll with it
    return;
  }
  delete_request_block_and_word(block);
}
void OnBgi(int status, int param, RequestBlock* block) { FollowRun(status, param, block); }
void OnCheck(int status, int param, RequestBlock* block) {
  followed.check = true;
  FollowRun(status, param, block);
}

class Owner : public TrackerOwner {
 public:
  explicit Owner(RequestQueue& queue) : queue_(queue) {}
  RequestQueue& Queue() override { return queue_; }
  EventPump& Pump() override { return pump_; }
  RequestCallback BackgroundInitStarted() override { return OnBgi; }
  RequestCallback CheckConsistencyStarted() override { return OnCheck; }

 private:
  RequestQueue& queue_;
  NoPump pump_;
};

TEST_F(EngineConfigTest, RebuildAndCheckConsistencyFollowedToTheEnd) {
  rs::sys::ManualClock clock;
  rs::sys::set_clock(&clock);
  EngineMachine machine("FOLLOW", rs::test::test_address("engine.FOLLOW"), "40ld");
  Login(machine, false);
  AdapterModel model;
  auto image = FreshImage();
  ASSERT_EQ(ReadConfiguration(false, *image), TRC_ST_OK);
  load_image(model, *image);

  // A member fails: the global spare takes its place and is rebuilt.
  ASSERT_EQ(machine.Emu({"fail", "0", "1"}), 0);
  ASSERT_EQ(ReadConfiguration(false, *image), TRC_ST_OK);
  load_image(model, *image);
  const int rebuilding = model.RebuildingMemberOf(0);
  ASSERT_EQ(rebuilding, 1 * 16 + 2) << "the spare at 1:2 rebuilds logical drive 0";
  std::int32_t percent = 0;
  int status = 0;
  for (int poll = 0; poll < 1000 && status != 3; ++poll) {
    clock.advance(5'000);
    status = Request(22, &percent, rebuilding);
  }
  EXPECT_EQ(status, 3);
  EXPECT_GE(percent, 100);

  // Another console starts a check consistency; the tracker follows it with request 99.
  std::uint32_t datasz = 0;
  ASSERT_EQ(issue_adapter_call(TrcCommandWord(TRC_START_CHKCON, 0), 0, 0, 0, 0, &datasz, nullptr), TRC_ST_OK);
  ASSERT_EQ(ReadConfiguration(false, *image), TRC_ST_OK);
  load_image(model, *image);
  Owner owner(queue);
  BackgroundTaskTracker tracker;
  tracker.SetOwner(&owner);
  tracker.SetView(&model);
  followed = FollowedRun{};
  EXPECT_EQ(tracker.Poll(), 0);
  EXPECT_EQ(tracker.state(0), TRACK_RUNNING);
  EXPECT_TRUE(model.marks(0).check_running);
  EXPECT_TRUE(followed.check) << "the adapter's bit says check consistency";
  while (followed.final_status == 0 && followed.polls < 1000 && followed.next != nullptr) {
    clock.advance(5'000);
    RequestBlock* next = std::exchange(followed.next, nullptr);
    next->status = REQUEST_PENDING;
    queue.post_request(19, 0, OnCheck, next);
    queue.run_requests();  // 19 waits for the queue's next run
  }
  EXPECT_EQ(followed.final_status, 3);
  EXPECT_EQ(followed.next, nullptr) << "the ended run's block was freed";
  EXPECT_EQ(tracker.Poll(), 0);
  EXPECT_EQ(tracker.state(0), TRACK_ENDED) << "the adapter reports the run ended";
  rs::sys::set_clock(nullptr);
}

}  // namespace

namespace {

// Plans of the wizard on adapters of free disks, each finalised, written through the engine
// and read back.
struct PlanCase {
  const char* name;
  bool eight;
  const char* topology;
  std::function<void(WizardEngine&)> plan;
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

std::string Disks(int channel, std::initializer_list<int> targets, const char* size) {
  std::string text;
  for (const int t : targets) text += "disk " + std::to_string(channel) + " " + std::to_string(t) + " size=" + size + "\n";
  return text;
}

void AddPlanned(WizardEngine& engine) {
  engine.BuildSpanCandidates();
  int level = CHOOSE_LEVEL, first = NO_ARRAY, last = 0;
  std::uint32_t mb = 0;
  ASSERT_GE(engine.PlanLogicalDrive(&level, &mb, &first, &last), 0);
  ASSERT_EQ(engine.TryAddLogicalDrive(level, mb), 1);
}

void NewArray(WizardEngine& engine, int channel, std::initializer_list<int> targets) {
  const int a = static_cast<int>(engine.table().count);
  for (const int t : targets) ASSERT_EQ(engine.AddDriveToArray(a, channel, t), 1) << channel << ":" << t;
  ASSERT_GE(engine.EndArray(), 0);
}

const PlanCase kPlans[] = {
    {"automatic_40ld", false,
     "adapter class=40 channels=2\n", [](WizardEngine& e) {
       e.state().mode = WIZARD_AUTOMATIC;
       int message = 0;
       ASSERT_EQ(e.NextPage(false, &message), PAGE_PREVIEW);
     }},
    {"spanning_with_spares_40ld", false, "adapter class=40 channels=2\n", [](WizardEngine& e) {
       NewArray(e, 1, {2, 3, 4, 5});
       NewArray(e, 1, {6, 8, 9, 10});
       ASSERT_EQ(e.AddHotSpare(0, 0, 6), 1);
       ASSERT_EQ(e.AddHotSpare(GLOBAL_SPARE, 0, 5), 1);
       e.set_spanning(true);
       AddPlanned(e);
       ASSERT_EQ(e.image().ld[0].span_count(), 2);
     }},
    {"four_spans_8ld", true, "adapter class=8 channels=2 span-format=4\n", [](WizardEngine& e) {
       NewArray(e, 0, {0, 1});
       NewArray(e, 0, {2, 3});
       NewArray(e, 0, {4, 5});
       NewArray(e, 1, {0, 1});
       NewArray(e, 1, {2, 3});
       e.set_spanning(true);
       AddPlanned(e);
       ASSERT_EQ(e.image().ld[0].span_count(), 4) << "the record holds four spans";
       e.set_spanning(false);
       AddPlanned(e);
     }},
    {"express_8ld", true, "adapter class=8 channels=2 span-format=8\n", [](WizardEngine& e) {
       e.state().mode = WIZARD_EXPRESS;
       int message = 0;
       ASSERT_EQ(e.NextPage(false, &message), PAGE_LOGICAL_DRIVES);
       // Five of 1 GB, two more with three of channel 1, the two of 2 GB, five, two.
       ASSERT_EQ(e.table().count, 5u);
       for (int n = 0; n < 5; ++n) AddPlanned(e);
       ASSERT_EQ(e.image().ld_count, 5);
     }},
};

class WizardPlanTest : public EngineConfigTest, public testing::WithParamInterface<PlanCase> {};

TEST_P(WizardPlanTest, PlanWrittenToTheAdapterReadsBackUnchanged) {
  const PlanCase& c = GetParam();
  const std::string host = std::string("WIZ") + (c.eight ? "8" : "40");
  EngineMachine machine(host, rs::test::test_address("engine." + host), c.eight ? "8ld" : "40ld");
  const std::string topology = machine.root() + "/plan-topology.txt";
  std::ofstream(topology) << c.topology << Disks(0, {0, 1, 2, 3, 4, 5, 6}, "1G") << Disks(0, {8, 9}, "2G")
                          << Disks(1, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}, "1G");
  ASSERT_EQ(machine.Emu({"create", "--topology", topology}), 0);
  Adapter8LdFlags[0] = c.eight ? 1 : 0;
  Login(machine, false);
  auto image = FreshImage();
  ASSERT_EQ(ReadConfiguration(c.eight, *image), TRC_ST_OK);
  // What the device scan after every read does: present disks get their type.
  for (int ch = 0; ch < 2; ++ch) {
    for (int t = 0; t < 16; ++t) {
      if (device_of(*image, ch, t).size_blocks > 0) device_of(*image, ch, t).type = DEV_TYPE_DISK;
    }
  }
  AdapterModel model;
  load_image(model, *image);
  WizardEngine engine(WIZARD_CUSTOM);
  engine.LoadFromModel(model);
  c.plan(engine);
  engine.Finalize();
  ASSERT_GT(engine.image().ld_count, 0);
  ASSERT_EQ(WriteConfiguration(c.eight, engine.image()), TRC_ST_OK);

  auto again = FreshImage();
  ASSERT_EQ(ReadConfiguration(c.eight, *again), TRC_ST_OK);
  const ConfigImage& written = engine.image();
  ASSERT_EQ(again->ld_count, written.ld_count);
  EXPECT_EQ(std::memcmp(again->ld, written.ld, written.ld_count * sizeof(LdRecord)), 0);
  for (int ch = 0; ch < 2; ++ch) {
    for (int t = 0; t < 16; ++t) {
      if (c.eight && t == 7) continue;
      EXPECT_EQ(device_of(*again, ch, t).state, device_of(written, ch, t).state) << ch << ":" << t;
      EXPECT_EQ(device_of(*again, ch, t).dedicated_ld, device_of(written, ch, t).dedicated_ld) << ch << ":" << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, WizardPlanTest, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace configtest
