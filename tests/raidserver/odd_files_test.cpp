// raidserver with something other than a file where it keeps the server list, Log.dat and
// logins.dat, where the hosts file names the hosts it relays to, or where rollkeep.dat names
// the registration server; and the roll_call it waits for: every
// command is answered, and every other client served meanwhile, however each file stands, and
// no roll_call is waited for without end or outlives the service's stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adapter/trc.h"
#include "platform/service/service_types.h"
#include "platform/system/machine_root.h"
#include "raidserver/transport_cmds.h"
#include "tests/raidserver/plugin_test_root.h"
#include "tests/raidserver/service_machine.h"
#include "tests/support/event_log.h"
#include "tests/support/odd_file.h"
#include "tests/support/program_end.h"

namespace srvtest {
namespace {

using rs::test::OddFile;
constexpr auto kGuard = std::chrono::seconds(60);

std::string SharedPath(const TestMachine& machine, const std::string& name) {
  machine.Enter();
  return rs::sys::shared_file(name);
}

long TimesSaid(const std::string& root, const std::string& source, const std::string& text) {
  const auto log = rs::test::application_log(root);
  return std::count_if(log.begin(), log.end(), [&](const rs::test::LogRecord& r) {
    return r.source == source && r.type == "Error" && r.text.find(text) != std::string::npos;
  });
}

bool Said(const std::string& root, const std::string& source, const std::string& text) {
  return TimesSaid(root, source, text) > 0;
}

class RaidserverOddFiles : public ::testing::TestWithParam<OddFile> {};

// The list's later pages and the whole list read servlist.dat, under the command lock; a
// checked full-access session reads and empties Log.dat, under the Log.dat lock too. Log.dat
// moves aside at its bound (a huge one is a log to read the tail of, tested beside it), so
// its rows are the other kinds.
TEST_P(RaidserverOddFiles, ListsAndLogReadsAreAnsweredAndEveryoneServed) {
  const OddFile kind = GetParam();
  TestMachine server("MIKE", rs::test::test_address("raidserver_service.odd_files.MIKE"), "8ld");
  server.SetPassword("secret");
  // A registration server that cannot be reached: roll_call ends 0 and the last list stays.
  server.WriteSharedFile("rollkeep.dat", rs::test::test_address("raidserver_service.odd_files.nowhere").text() + "\n");
  const std::string list = SharedPath(server, "servlist.dat");
  const std::string log = SharedPath(server, "Log.dat");
  const std::string logins = SharedPath(server, "logins.dat");
  const std::string hosts = SharedPath(server, "hosts");
  const bool log_too = kind != OddFile::kHuge;
  ASSERT_TRUE(rs::test::place_odd_file(list, kind));
  if (log_too) {
    ASSERT_TRUE(rs::test::place_odd_file(log, kind));
  }
  ASSERT_TRUE(rs::test::place_odd_file(logins, kind));
  std::filesystem::remove(hosts);
  ASSERT_TRUE(rs::test::place_odd_file(hosts, kind));
  server.Start();

  Client admin(server.address());
  ASSERT_EQ(admin.Open(server.host_name(), TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
  // A relayed open whose host name the hosts file would have told.
  Client relayed(server.address());
  EXPECT_EQ(relayed.Open("FARHOST", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_FAILED);
  // Page 1 reads the list fetched before; the whole list fetches and reads it.
  const Reply page = admin.Call(3, 0, 1, 0, 768);
  EXPECT_EQ(page.status, TRC_ST_OK);
  EXPECT_TRUE(page.data.empty());
  const Reply whole = admin.Call(255, 0, 0, 0, 61440);
  EXPECT_EQ(whole.status, TRC_ST_OK);
  EXPECT_EQ(std::string(whole.data.begin(), whole.data.end()), std::string("localhost (WinNT)#", 19));
  if (log_too) {
    EXPECT_EQ(admin.Call(RS_READ_LOG, 0, 0, 0, TRC_MAX_FRAME_DATA).status, TRC_ST_FAILED);
    EXPECT_EQ(admin.Call(RS_CLEAR_LOG).status, TRC_ST_FAILED);
  }
  Client newcomer(server.address());
  EXPECT_EQ(newcomer.Open(server.host_name(), TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);

  const std::string words = rs::test::odd_file_words(kind);
  EXPECT_TRUE(Said(server.root(), "RAID_SERVER", "servlist.dat cannot be read: " + words));
  if (log_too) {
    EXPECT_TRUE(Said(server.root(), "RAID_SERVER", "Log.dat cannot be read: " + words));
    EXPECT_TRUE(Said(server.root(), "RAID_SERVER", "Log.dat cannot be emptied: " + words));
  }
  EXPECT_TRUE(Said(server.root(), "RAID_SERVER", "logins.dat cannot be read: " + words));
  EXPECT_TRUE(Said(server.root(), "RAID_SERVER", "The hosts file " + hosts + " cannot be read: " + words));
  EXPECT_TRUE(rs::test::odd_file_still_there(list, kind));
  EXPECT_TRUE(rs::test::odd_file_still_there(hosts, kind));
  server.Stop();
  // Every record appended to Log.dat was lost ("Connected from", "Disconnected from", the
  // errors above): said once. A directory at logins.dat keeps the login from being written
  // (said); a file of any other kind is replaced by the login's.
  if (log_too) {
    EXPECT_EQ(TimesSaid(server.root(), "RAID_SERVER", "Log.dat cannot be written: " + words), 1);
    EXPECT_TRUE(rs::test::odd_file_still_there(log, kind));
  }
  EXPECT_EQ(Said(server.root(), "RAID_SERVER", "logins.dat cannot be written: it is a directory"),
            kind == OddFile::kDirectory);
  EXPECT_EQ(rs::test::odd_file_still_there(logins, kind), kind == OddFile::kDirectory);
}
INSTANTIATE_TEST_SUITE_P(Kinds, RaidserverOddFiles, ::testing::ValuesIn(rs::test::kOddFiles),
                         [](const ::testing::TestParamInfo<OddFile>& info) { return rs::test::odd_file_name(info.param); });

// The adapters' state file unreadable when the first command looks for the adapters again: the
// adapters found at the start stay in use, so the count the server answers and the opens agree
// once the file is back; the server says once what it found.
TEST_P(RaidserverOddFiles, AnAdapterStateUnreadableAtTheFirstCommandLeavesTheAdaptersOfTheStart) {
  const OddFile kind = GetParam();
  TestMachine server("OSCAR", rs::test::test_address("raidserver_service.odd_files.OSCAR"), "both");
  server.Start();
  const std::string state = server.root() + "/emulator/machine.state";
  const std::string kept = server.root() + "/machine.state.kept";
  std::filesystem::rename(state, kept);
  ASSERT_TRUE(rs::test::place_odd_file(state, kind));
  const std::vector<std::uint8_t> two_adapters{2, 0};
  Client first(server.address());
  EXPECT_EQ(first.Call(RS_ADAPTER_COUNTS).data, two_adapters);
  first.Open(server.host_name(), TRC_ACCESS_VIEW_ONLY);  // the first command, adapters unreachable
  std::filesystem::remove_all(state);
  std::filesystem::rename(kept, state);

  Client viewer(server.address());
  EXPECT_EQ(viewer.Call(RS_ADAPTER_COUNTS).data, two_adapters);
  EXPECT_EQ(viewer.Open(server.host_name(), TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  Client admin(server.address());
  EXPECT_EQ(admin.Open(server.host_name(), TRC_ACCESS_FULL).status, TRC_ST_OK);
  server.Stop();
  const auto log = rs::test::application_log(server.root());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const rs::test::LogRecord& r) {
                            return r.source == "RAID_SERVER" && r.type == "Warning" &&
                                   r.text.find("Looking for the adapters again at the first command found 0 where the "
                                               "start found 2: the 2 found at the start stay in use") != std::string::npos;
                          }),
            1);
}

// A rollkeep.dat that is no file: roll_call says so at once, and the service, whose
// registration failed, ends as it does then, instead of running without listening.
TEST(RaidserverOddFiles, AServiceWhoseRollkeepIsNoFileEndsSayingWhy) {
  TestMachine server("NOVEMBER", rs::test::test_address("raidserver_service.odd_files.NOVEMBER"), "8ld");
  const std::string rollkeep = SharedPath(server, "rollkeep.dat");
  ASSERT_TRUE(rs::test::place_odd_file(rollkeep, OddFile::kFifo));
  ServiceEntry service(server, "RAID_SERVER");
  ASSERT_TRUE(service.Start());
  EXPECT_TRUE(Eventually([&] { return service.State() == SERVICE_STOPPED && service.Pid() == 0; }, kGuard));
  EXPECT_TRUE(Said(server.root(), "ROLL_CALL", "rollkeep.dat cannot be read: " + rs::test::odd_file_words(OddFile::kFifo)));
  EXPECT_TRUE(Said(server.root(), "RAID_SERVER", "Registration failed"));
  EXPECT_TRUE(rs::test::odd_file_still_there(rollkeep, OddFile::kFifo));
}

// roll_keep and roll_call are let go again however a test ends.
struct Thaw {
  pid_t stopped;
  ~Thaw() { ::kill(stopped, SIGCONT); }
};

// RAID_SERVER started with its registration held: its registration server stopped, and the
// roll_call it starts stopped too, so that it never ends by itself. Both are let go at the end.
class HeldRegistration {
 public:
  explicit HeldRegistration(const std::string& row)
      : row_(row), keeper_("KEEPER", rs::test::test_address(row + ".KEEPER"), "") {
    PointToKeeper(keeper_, keeper_);
  }
  // Starts roll_keep and holds it, then the service, and holds its roll_call; whether all
  // happened. The server's machine is made once roll_keep runs: making a machine enters it.
  bool Start() {
    roll_keep_.emplace(keeper_);
    if (::kill(roll_keep_->pid(), SIGSTOP) != 0) return false;
    thaw_keeper_.emplace(roll_keep_->pid());
    server_.emplace("PAPA", rs::test::test_address(row_ + ".PAPA"), "8ld");
    PointToKeeper(*server_, keeper_);
    service_.emplace(*server_, "RAID_SERVER");
    if (!service_->Start()) return false;
    if (!Eventually([&] { return (roll_call_ = ChildNamed(service_->Pid(), "roll_call")) != 0; }, kGuard)) return false;
    if (::kill(roll_call_, SIGSTOP) != 0) return false;
    thaw_roll_call_.emplace(roll_call_);
    return true;
  }
  ServiceEntry& service() { return *service_; }
  const TestMachine& server() const { return *server_; }
  pid_t roll_call() const { return roll_call_; }

 private:
  std::string row_;
  TestMachine keeper_;
  std::optional<KeeperProcess> roll_keep_;
  std::optional<Thaw> thaw_keeper_;
  std::optional<TestMachine> server_;
  std::optional<ServiceEntry> service_;
  pid_t roll_call_ = 0;
  std::optional<Thaw> thaw_roll_call_;
};

// A registration at the start whose roll_call does not end is ended 20 s after its start: the
// registration failed, and the service ends as it does then, instead of running for ever
// without listening.
TEST(RaidserverOddFiles, ARegistrationThatDoesNotEndIsEndedAndTheServiceEnds) {
  HeldRegistration held("raidserver_service.child_bound");
  ASSERT_TRUE(held.Start());
  EXPECT_TRUE(Eventually([&] { return ProcessGone(held.roll_call()); }, kGuard)) << "roll_call was waited for without end";
  EXPECT_TRUE(Eventually([&] { return held.service().State() == SERVICE_STOPPED && held.service().Pid() == 0; }, kGuard));
  EXPECT_TRUE(Said(held.server().root(), "RAID_SERVER", "Registration failed"));
}

// The stop ends the registration under way at the start: the service stops, and the roll_call
// is gone with it.
TEST(RaidserverOddFiles, TheStopEndsTheRollCallUnderWay) {
  HeldRegistration held("raidserver_service.child_stop");
  ASSERT_TRUE(held.Start());
  held.service().Control(SERVICE_CONTROL_STOP);
  EXPECT_TRUE(Eventually([&] { return held.service().State() == SERVICE_STOPPED && held.service().Pid() == 0; }, kGuard));
  EXPECT_TRUE(Eventually([&] { return ProcessGone(held.roll_call()); }, kGuard)) << "roll_call outlived the stop";
  EXPECT_FALSE(Said(held.server().root(), "RAID_SERVER", "Registration failed")) << "the stop is no failed registration";
  EXPECT_TRUE(rs::test::ended_cleanly(rs::test::service_end(held.server().root(), "RAID_SERVER"), std::nullopt));
}

}  // namespace
}  // namespace srvtest
