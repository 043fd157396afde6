// A machine's services as its administrator meets them: a service program started by hand
// ends at once instead of taking the service's place, and the machine's shutdown says what it
// could not do (a cache flush service that was not running, a registry it cannot read) while
// it still ends every service process before it returns; new emulated adapters for a running
// machine name the services that had theirs replaced.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/service/manager.h"
#include "platform/service/service_runtime.h"
#include "platform/system/process.h"
#include "tests/support/event_log.h"
#include "tests/support/machine_root.h"
#include "tests/support/odd_file.h"
#include "tests/support/program_process.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const char* const kServices[] = {"Cachedevice", "RAID_SERVER", "ROLL_KEEPER", "Sentrel"};

// A machine set up as the README does it, its four services installed, not booted.
class MachineServices : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path() + "/m";
    address_ = rs::test::test_address(std::string("services.") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .text();
    ASSERT_EQ(tool("machine init " + root_ + " --host SVC --address " + address_).code, 0);
    ASSERT_EQ(tool("emu create --preset both").code, 0);
    std::ofstream(root_ + "/System32/drivers/etc/rollkeep.dat") << "SVC\n";
    ASSERT_EQ(tool("svc install").code, 0);
    ASSERT_EQ(program("watchadm", "-add").code, 0);
    ASSERT_EQ(program("Cachedev", "-install").code, 1);  // 1: installed
  }
  void TearDown() override { scratch_.end_services(); }

  rs::test::ToolRun tool(const std::string& args) const { return rs::test::run_raidsuite(root_, args); }
  // A program of the build typed at a shell on this machine; one that does not end within
  // 20 s is ended (exit code 124).
  rs::test::ToolRun program(const std::string& name, const std::string& args) const {
    return rs::test::run_shell("SystemRoot='" + root_ + "' timeout 20 " + rs::test::program_path(name) + " " + args +
                               " </dev/null");
  }

  // The process of each running service, by name, as svc list shows it.
  std::map<std::string, int> service_pids() const {
    std::map<std::string, int> pids;
    std::istringstream lines(tool("svc list").out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name, state, start, pid;
      if (words >> name >> state >> start >> pid && pid.find_first_not_of("0123456789") == std::string::npos) {
        pids[name] = std::stoi(pid);
      }
    }
    return pids;
  }

  rs::test::MachineRoot scratch_{"services"};
  std::string root_;
  std::string address_;  // the machine's
};

TEST_F(MachineServices, AServiceProgramStartedByHandEndsAtOnceAndTheBootStartsTheService) {
  struct Case {
    const char* program;
    const char* args;
    const char* says;  // what it prints as it ends
  };
  const Case cases[] = {
      {"raidserver", "", "error found as 1063\nRAID_SERVER runs as a service of the machine: start it with raidsuite svc start RAID_SERVER\n"},
      {"roll_keep", "", "ROLL_KEEPER runs as a service of the machine: start it with raidsuite svc start ROLL_KEEPER\n"},
      {"raidwatch", "", " [Sentrel] StartServiceDispatcher err= 1063\nSentrel runs as a service of the machine: start it with raidsuite svc start Sentrel\n"},
      {"Cachedev", "", "To Install this service type Cachedev -install"},
      {"Cachedev", "--install", ""},
      {"Cachedev", "-instal", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    const rs::test::ToolRun r = program(c.program, c.args);
    EXPECT_EQ(r.code, 0) << r.out;  // 124: it ran on as the service
    EXPECT_TRUE(contains(r.out, c.says)) << r.out;
    EXPECT_FALSE(contains(r.out, "[debug")) << r.out;
    EXPECT_TRUE(service_pids().empty()) << tool("svc list").out;
  }
  const rs::test::ToolRun boot = tool("svc boot");
  EXPECT_EQ(boot.code, 0) << boot.out;
  for (const char* service : kServices) {
    EXPECT_TRUE(contains(boot.out, std::string(service) + ": RUNNING")) << boot.out;
  }
  EXPECT_FALSE(contains(boot.out, "already")) << boot.out;
  EXPECT_EQ(tool("svc shutdown").code, 0);
}

TEST_F(MachineServices, ShutdownSaysThatNoCacheWasFlushedWhenCachedevWasNotRunning) {
  ASSERT_EQ(tool("svc boot").code, 0);
  ASSERT_EQ(tool("emu journal on").code, 0);
  const std::map<std::string, int> pids = service_pids();
  ASSERT_EQ(pids.size(), 4u) << tool("svc list").out;
  ASSERT_EQ(::kill(pids.at("Cachedevice"), SIGKILL), 0);
  ASSERT_TRUE(rs::test::eventually([&] { return service_pids().count("Cachedevice") == 0; }, std::chrono::seconds(60)));

  const rs::test::ToolRun shutdown = tool("svc shutdown");
  EXPECT_EQ(shutdown.code, 1) << shutdown.out;
  EXPECT_TRUE(contains(shutdown.out, "Cachedevice was not running, so no adapter cache was flushed")) << shutdown.out;
  EXPECT_FALSE(contains(tool("emu journal show").out, "Cachedev:"));
  // The rest of the shutdown went as ever.
  EXPECT_TRUE(service_pids().empty()) << tool("svc list").out;
}

// New adapters for a machine whose services run replace the adapters under them: said so.
TEST_F(MachineServices, EmuCreateSaysWhichRunningServicesHadTheirAdaptersReplaced) {
  rs::test::ToolRun create = tool("emu create --preset 8ld");
  EXPECT_EQ(create.code, 0) << create.out;
  EXPECT_FALSE(contains(create.out, "replaced while")) << create.out;
  ASSERT_EQ(tool("svc boot").code, 0);
  create = tool("emu create --preset both");
  EXPECT_EQ(create.code, 0) << create.out;
  EXPECT_TRUE(contains(create.out, "the adapters were replaced while services of this machine run "
                                   "(Cachedevice, RAID_SERVER, ROLL_KEEPER, Sentrel)"))
      << create.out;
  EXPECT_EQ(tool("svc shutdown").code, 0);
}

// The registry overwritten with noise (a disk fault, a stray copy): neither boot nor shutdown can
// read the service entries, and both say so; the shutdown still gives every service process the
// system shutdown (the adapters' caches are flushed) and ends it, as the power going would, and
// only then returns.
TEST_F(MachineServices, ADamagedRegistryIsReportedAndTheShutdownStillEndsTheServiceProcesses) {
  const std::string registry = root_ + "/System32/config/registry.txt";
  ASSERT_EQ(tool("svc boot").code, 0);
  ASSERT_EQ(tool("emu journal on").code, 0);
  const std::map<std::string, int> pids = service_pids();
  ASSERT_EQ(pids.size(), 4u) << tool("svc list").out;
  ASSERT_EQ(rs::test::run_shell("head -c 65536 /dev/urandom > '" + registry + "'").code, 0);

  const rs::test::ToolRun shutdown = tool("svc shutdown");
  EXPECT_EQ(shutdown.code, 1) << shutdown.out;
  EXPECT_TRUE(contains(shutdown.out, "the machine's registry " + registry + " is damaged")) << shutdown.out;
  for (const auto& [name, pid] : pids) {
    EXPECT_EQ(rs::sys::process_start_ticks(pid), 0u) << name << " still runs:\n" << shutdown.out;
  }
  EXPECT_FALSE(contains(shutdown.out, "without the system shutdown")) << shutdown.out;
  // Cachedev flushed both adapters: the flush and opcode 0xFE to each.
  std::string flushes;
  std::istringstream journal(rs::test::read_file(root_ + "/emulator/journal.log"));
  for (std::string line; std::getline(journal, line);) {
    if (contains(line, " Cachedev:")) flushes += line.substr(line.find(" port=")) + "\n";
  }
  for (const char* command : {" port=0 op=0x0a", " port=0 op=0xfe", " port=1 op=0x0a", " port=1 op=0xfe"}) {
    EXPECT_TRUE(contains(flushes, command)) << command << "\n" << flushes;
  }

  const rs::test::ToolRun boot = tool("svc boot");
  EXPECT_EQ(boot.code, 1) << boot.out;
  EXPECT_TRUE(contains(boot.out, "the machine's registry " + registry + " is damaged")) << boot.out;
  EXPECT_FALSE(scratch_.any_service_alive());
}

// A registry cut short or emptied (a disk fault, a copy broken off) lacks what machine init wrote:
// damaged as one full of noise, said by every command that reads it, and never overwritten.
TEST_F(MachineServices, ARegistryCutShortIsDamagedForListBootAndShutdown) {
  const std::string registry = root_ + "/System32/config/registry.txt";
  std::string whole;
  {
    std::ifstream in(registry);
    std::stringstream text;
    text << in.rdbuf();
    whole = text.str();
  }
  std::vector<std::size_t> line_ends;
  for (std::size_t at = whole.find('\n'); at != std::string::npos; at = whole.find('\n', at + 1)) line_ends.push_back(at + 1);
  const std::size_t identity = whole.find("[SYSTEM\\CurrentControlSet\\Services\\Tcpip]");
  ASSERT_NE(identity, std::string::npos) << whole;
  ASSERT_LT(whole.find("[SYSTEM\\CurrentControlSet\\Services\\Sentrel]"), identity) << whole;
  struct Case {
    const char* name;
    std::string text;
  };
  // The whole text less the line of one of the identity's values.
  const auto without = [&](const std::string& value) {
    const std::size_t at = whole.find("\"" + value + "\"", identity);
    if (at == std::string::npos) return std::string("no ") + value + " in " + whole;
    const std::size_t begin = whole.rfind('\n', at) + 1;
    return whole.substr(0, begin) + whole.substr(whole.find('\n', at) + 1);
  };
  const Case cases[] = {
      {"empty", ""},
      {"cut inside its comment line", whole.substr(0, 20)},
      {"cut at a line boundary halfway", whole.substr(0, line_ends[line_ends.size() / 2])},
      {"cut after the service keys", whole.substr(0, identity)},
      {"without the machine's address", without("IPAddress")},
      {"without the machine's host name", without("Hostname")},
  };
  const std::string init = "machine init " + root_ + " --host SVC";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(registry, std::ios::trunc) << c.text;
    for (const std::string& command : {std::string("svc list"), std::string("svc boot"), std::string("svc shutdown"),
                                       std::string("machine show"), init}) {
      const rs::test::ToolRun r = tool(command);
      EXPECT_EQ(r.code, 1) << command << ":\n" << r.out;
      EXPECT_TRUE(contains(r.out, "the machine's registry " + registry + " is damaged")) << command << ":\n" << r.out;
    }
    EXPECT_FALSE(scratch_.any_service_alive());
    std::ifstream in(registry);
    std::stringstream after;
    after << in.rdbuf();
    EXPECT_EQ(after.str(), c.text);
  }
  // What machine init says to do gets the machine back: the damaged file moved aside, init
  // again, the services installed again.
  const rs::test::ToolRun refused = tool(init);
  EXPECT_TRUE(contains(refused.out, "move it aside, run machine init again and install the services again")) << refused.out;
  std::filesystem::rename(registry, registry + ".damaged");
  ASSERT_EQ(tool(init + " --address " + address_).code, 0);
  ASSERT_EQ(tool("svc install").code, 0);
  ASSERT_EQ(tool("svc boot").code, 0);
  EXPECT_TRUE(contains(tool("svc list").out, "RAID_SERVER")) << tool("svc list").out;
}

// The machine's System32 links to the programs as built: when the build directory moves, the
// boot says of each service that its program is missing, where the link leads and that machine
// init links the programs again (nothing of how it "ended"); after machine init the machine
// boots.
TEST_F(MachineServices, AProgramWhoseLinkLeadsNowhereIsSaidMissingAndMachineInitLinksItAgain) {
  struct Case {
    const char* service;
    const char* program;  // its link in System32
  };
  const Case cases[] = {{"ROLL_KEEPER", "roll_keep"}, {"RAID_SERVER", "raidserver"}, {"Sentrel", "raidwatch"}};
  const std::string system32 = root_ + "/System32";
  const std::string moved = scratch_.path() + "/moved-build";
  for (const Case& c : cases) {
    std::filesystem::remove(system32 + "/" + c.program);
    std::filesystem::create_symlink(moved + "/" + c.program, system32 + "/" + c.program);
  }
  const rs::test::ToolRun boot = tool("svc boot");
  EXPECT_EQ(boot.code, 1) << boot.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    EXPECT_TRUE(contains(boot.out, std::string("raidsuite svc: start ") + c.service + ": the service's program " +
                                       system32 + "/" + c.program + " is missing (error 2): it links to " + moved + "/" +
                                       c.program + ", which is gone; raidsuite machine init " + root_ +
                                       " links the suite's programs into " + system32 + " again\n"))
        << boot.out;
  }
  EXPECT_FALSE(contains(boot.out, "ended as it started")) << boot.out;
  EXPECT_FALSE(contains(boot.out, "was not found")) << boot.out;
  EXPECT_TRUE(contains(boot.out, "Cachedevice: RUNNING")) << boot.out;  // its program is where it was

  ASSERT_EQ(tool("machine init " + root_).code, 0);
  const rs::test::ToolRun again = tool("svc boot");
  EXPECT_EQ(again.code, 0) << again.out;
  for (const Case& c : cases) EXPECT_TRUE(contains(again.out, std::string(c.service) + ": RUNNING")) << again.out;
  EXPECT_EQ(tool("svc shutdown").code, 0);
}

// The shutdown tells each service it ends once, in the state it ended in.
TEST_F(MachineServices, ShutdownTellsEachServiceOnceInTheStateItEndedIn) {
  ASSERT_EQ(tool("svc boot").code, 0);
  const rs::test::ToolRun shutdown = tool("svc shutdown");
  EXPECT_EQ(shutdown.code, 0) << shutdown.out;
  for (const char* service : kServices) {
    const std::string name = std::string(service) + ": ";
    const std::size_t at = shutdown.out.find(name);
    ASSERT_NE(at, std::string::npos) << shutdown.out;
    EXPECT_EQ(shutdown.out.find(name, at + 1), std::string::npos) << shutdown.out;
    EXPECT_EQ(shutdown.out.substr(at + name.size(), 7), "STOPPED") << shutdown.out;
  }
}

// The services' processes take their time to leave (each reads a large registry as it ends):
// the shutdown returns once they have.
TEST_F(MachineServices, ShutdownReturnsOnceEveryServiceProcessHasEnded) {
  std::ofstream(root_ + "/System32/config/registry.txt", std::ios::app)
      << "[LargeValue]\n\"Text\"=sz:\"" << std::string(4'000'000, 'a') << "\"\n";
  ASSERT_EQ(tool("svc boot").code, 0);
  const std::map<std::string, int> pids = service_pids();
  ASSERT_EQ(pids.size(), 4u) << tool("svc list").out;

  const rs::test::ToolRun shutdown = tool("svc shutdown");
  EXPECT_EQ(shutdown.code, 0) << shutdown.out;
  for (const auto& [name, pid] : pids) {
    EXPECT_EQ(rs::sys::process_start_ticks(pid), 0u) << name << " still runs:\n" << shutdown.out;
  }
}

// Each stop control by signal stops its service, and every stop is recorded with the signal
// that asked for it, whichever program the service is.
TEST_F(MachineServices, EveryStopBySignalIsRecordedWithItsSignal) {
  ASSERT_EQ(tool("svc boot").code, 0);
  const std::map<std::string, int> pids = service_pids();
  ASSERT_EQ(pids.size(), 4u) << tool("svc list").out;
  const std::pair<const char*, int> stops[] = {
      {"RAID_SERVER", SIGTERM}, {"ROLL_KEEPER", SIGINT}, {"Sentrel", SIGHUP}, {"Cachedevice", SIGQUIT}};
  for (const auto& [service, signo] : stops) ASSERT_EQ(::kill(pids.at(service), signo), 0) << service;
  ASSERT_TRUE(rs::test::eventually([&] { return service_pids().empty(); }, std::chrono::seconds(30)))
      << tool("svc list").out;

  const std::string recorded = tool("events --source \"Service Control Manager\"").out;
  for (const auto& [service, signo] : stops) {
    const std::string line = std::string("Information  Service Control Manager  0x40001B7C  The ") + service +
                             " service entered the stopped state. It was asked to stop by signal " +
                             std::to_string(signo) + " (SIG" + ::sigabbrev_np(signo) + ").";
    EXPECT_TRUE(contains(recorded, line)) << line << "\n" << recorded;
  }
  EXPECT_FALSE(contains(recorded, "terminated")) << recorded;
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), 4) << recorded;
}

// The lines of a file that are exactly `line`.
int LinesEqualTo(const std::string& path, const std::string& line) {
  std::ifstream in(path);
  int n = 0;
  for (std::string l; std::getline(in, l);) n += l == line;
  return n;
}

// Each start of a service begins its output on a line of its own, also after a run that left
// its last line unended; the output log is made at the first start, and svc query names none
// before.
TEST_F(MachineServices, EachStartsOutputBeginsALineAndQueryNamesTheLogOnceThereIsOne) {
  const auto log_line = [&] {
    std::istringstream lines(tool("svc query Sentrel").out);
    for (std::string line; std::getline(lines, line);) {
      if (contains(line, "LOG_FILE")) return line;
    }
    return std::string();
  };
  EXPECT_TRUE(contains(log_line(), ": (none: the manager has not started the service yet)")) << log_line();
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(tool("svc boot").code, 0);
    ASSERT_EQ(tool("svc shutdown").code, 0);
  }
  // Both print their last line without a line end.
  EXPECT_EQ(LinesEqualTo(root_ + "/services/roll_keeper/output.log", "roll keeper is running."), 2);
  EXPECT_EQ(LinesEqualTo(root_ + "/services/cachedevice/output.log", " To Install this service type Cachedev -install"), 2);
  // The monitor prints nothing: its log is there all the same.
  const std::string sentrel_log = root_ + "/services/sentrel/output.log";
  EXPECT_TRUE(std::filesystem::exists(sentrel_log));
  EXPECT_TRUE(contains(log_line(), ": " + sentrel_log)) << log_line();
}

// One refused list request (operation 2) to the registration server at `server`, from `from`;
// false when it was not answered.
bool RefusedListRequest(const std::string& server, const std::string& from) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in local{}, remote{};
  local.sin_family = remote.sin_family = AF_INET;
  remote.sin_port = htons(1048);
  const bool answered = ::inet_pton(AF_INET, from.c_str(), &local.sin_addr) == 1 &&
                        ::inet_pton(AF_INET, server.c_str(), &remote.sin_addr) == 1 &&
                        ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                        ::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
                        ::send(s, "\x02\x00\x00", 3, MSG_NOSIGNAL) == 3 && [&] {
                          unsigned char reply[2];
                          return rs::test::read_exactly(s, reply, sizeof reply);
                        }();
  ::close(s);
  return answered;
}

// A flood of one request at the registration server (two Error records each) from four
// addresses leaves the log's other records: a failed drive that the monitor recorded, the RAID
// server's start, a service killed by signal 9.
TEST_F(MachineServices, AFloodOfOneRequestLeavesTheOtherRecordsOfTheLog) {
  // The monitor's first pass reports a drive that failed before it started.
  ASSERT_EQ(tool("emu fail 0 1 --adapter 0").code, 0);
  const std::string kFailedDrive = "Adapter 0 Channel 0 Target 1:";
  ASSERT_EQ(tool("svc boot").code, 0);
  const auto logged = [&](const std::string& text) { return contains(tool("events").out, text); };
  EXPECT_TRUE(rs::test::eventually([&] { return logged("RAID_SERV Service Booted"); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));
  EXPECT_TRUE(rs::test::eventually([&] { return logged(kFailedDrive); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));
  const std::string killed = "The Sentrel service terminated unexpectedly. It was ended by signal 9 (SIGKILL).";
  ASSERT_EQ(::kill(service_pids().at("Sentrel"), SIGKILL), 0);
  EXPECT_TRUE(rs::test::eventually([&] { return logged(killed); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));

  const std::string server = rs::test::test_address("services.AFloodOfOneRequestLeavesTheOtherRecordsOfTheLog").text();
  const rs::test::TestAddressBlock flooders = rs::test::test_address_block("services.flooders");
  constexpr int kEach = 1500;
  std::vector<int> answered(static_cast<std::size_t>(flooders.count));
  std::vector<std::thread> threads;
  for (int f = 0; f < flooders.count; ++f) {
    threads.emplace_back([&, f] {
      for (int i = 0; i < kEach; ++i) answered[static_cast<std::size_t>(f)] += RefusedListRequest(server, flooders.at(f).text());
    });
  }
  for (std::thread& t : threads) t.join();
  // A flood big enough to move the log aside twice without the cut, should a few go unanswered.
  EXPECT_GE(std::accumulate(answered.begin(), answered.end(), 0), flooders.count * kEach * 95 / 100);

  const std::string log = tool("events").out;
  EXPECT_TRUE(contains(log, "RAID_SERV Service Booted"));
  EXPECT_TRUE(contains(log, kFailedDrive));
  EXPECT_TRUE(contains(log, killed));
  EXPECT_EQ(tool("svc shutdown").code, 0);
}

// Started with a low soft limit of descriptors, every service raises it to the hard limit, so
// that its clients can have as many connections as the machine allows.
TEST_F(MachineServices, EveryServiceTakesAsManyDescriptorsAsTheSystemAllows) {
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max < 512) GTEST_SKIP() << "a hard limit too low to tell a raised limit from";
  const rlimit low{256, own.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const int booted = tool("svc boot").code;
  ::setrlimit(RLIMIT_NOFILE, &own);
  ASSERT_EQ(booted, 0);
  const std::map<std::string, int> pids = service_pids();
  ASSERT_EQ(pids.size(), std::size(kServices)) << tool("svc list").out;
  for (const auto& [name, pid] : pids) {
    rlimit limit{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0) << name;
    EXPECT_EQ(limit.rlim_cur, own.rlim_max) << name;
  }
  EXPECT_EQ(tool("svc shutdown").code, 0);
}

// The parent of a process, from /proc.
int parent_of(int pid) {
  std::istringstream stat(rs::test::read_file("/proc/" + std::to_string(pid) + "/stat"));
  std::string text = stat.str();
  std::istringstream after(text.substr(text.rfind(')') + 1));
  std::string state;
  int parent = 0;
  after >> state >> parent;
  return parent;
}

// The watcher of a service killed: the list says so, and the service's own end later is still
// recorded, once, by the look that finds it.
TEST_F(MachineServices, AServiceWhoseWatcherWasKilledIsListedAndItsEndStillRecorded) {
  ASSERT_EQ(tool("svc boot").code, 0);
  const std::map<std::string, int> pids = service_pids();
  ASSERT_EQ(pids.size(), 4u) << tool("svc list").out;
  const int server = pids.at("RAID_SERVER");
  const int watcher = parent_of(server);
  ASSERT_GT(watcher, 1);
  EXPECT_FALSE(contains(tool("svc list").out, "watcher")) << tool("svc list").out;

  ASSERT_EQ(::kill(watcher, SIGKILL), 0);
  ASSERT_TRUE(rs::test::eventually([&] { return contains(tool("svc list").out, "RAID server (its watcher has gone)"); },
                                   std::chrono::seconds(60)))
      << tool("svc list").out;
  const std::string listed = tool("svc list").out;
  EXPECT_EQ(count_of(listed, "(its watcher has gone)"), 1u) << listed;
  EXPECT_TRUE(contains(listed, "A service whose watcher has gone keeps no output.log")) << listed;
  EXPECT_TRUE(contains(tool("svc query RAID_SERVER").out, "RUNNING (its watcher has gone)\n"));
  EXPECT_EQ(service_pids().at("RAID_SERVER"), server);

  ASSERT_EQ(::kill(server, SIGKILL), 0);
  ASSERT_TRUE(rs::test::eventually([&] { return service_pids().count("RAID_SERVER") == 0; }, std::chrono::seconds(60)));
  EXPECT_TRUE(contains(tool("svc query RAID_SERVER").out, "WIN32_EXIT_CODE    : 1067"));
  const std::string recorded = tool("events --source \"Service Control Manager\"").out;
  EXPECT_EQ(count_of(recorded, "The RAID_SERVER service terminated unexpectedly. Its watcher had gone, so how it "
                               "ended is not known."),
            1u)
      << recorded;
  EXPECT_EQ(count_of(recorded, "terminated unexpectedly"), 1u) << recorded;
  EXPECT_EQ(tool("svc shutdown").code, 0);
}

// A signal a service has no use for leaves it running; one that ends it anyway is recorded.
TEST_F(MachineServices, StraySignalsLeaveTheServicesRunningAndAKilledOneIsRecorded) {
  ASSERT_EQ(tool("svc boot").code, 0);
  const std::map<std::string, int> pids = service_pids();
  ASSERT_EQ(pids.size(), 4u) << tool("svc list").out;
  for (int signo : {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGIO, SIGRTMIN, SIGRTMAX}) {
    for (const auto& [name, pid] : pids) ASSERT_EQ(::kill(pid, signo), 0) << name;
  }
  // Signals are taken at once; give a service that would end time to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(service_pids(), pids) << tool("svc list").out;
  for (const auto& [name, pid] : pids) {
    EXPECT_NE(rs::sys::process_start_ticks(pid), 0u) << name;
  }
  EXPECT_FALSE(contains(tool("events --source \"Service Control Manager\"").out, "terminated"));

  ASSERT_EQ(::kill(pids.at("ROLL_KEEPER"), SIGKILL), 0);
  EXPECT_TRUE(rs::test::eventually(
      [&] {
        return contains(tool("events --source \"Service Control Manager\"").out,
                        "The ROLL_KEEPER service terminated unexpectedly. It was ended by signal 9 (SIGKILL).");
      },
      std::chrono::seconds(60), std::chrono::milliseconds(100)));
  EXPECT_EQ(service_pids().count("ROLL_KEEPER"), 0u);
  // The machine's shutdown ends the others as they report: nothing more ended unexpectedly.
  EXPECT_EQ(tool("svc shutdown").code, 0);
  const std::string recorded = tool("events --source \"Service Control Manager\"").out;
  EXPECT_EQ(count_of(recorded, "terminated unexpectedly"), 1u) << recorded;
}

// Whatever stands at a running service's lock (nothing, a FIFO, a directory, a loop of links, a
// huge file), the manager finds the service by the process its status record names: it is
// listed with its process, a start runs no second copy, and a stop ends it.
TEST_F(MachineServices, AServiceIsFoundAndStoppedWhateverStandsAtItsLock) {
  ASSERT_EQ(tool("svc boot").code, 0);
  const std::string lock = root_ + "/services/raid_server/lock";
  std::vector<std::string> kinds = {"Removed"};
  for (const rs::test::OddFile kind : rs::test::kOddFiles) kinds.push_back(rs::test::odd_file_name(kind));
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    SCOPED_TRACE(kinds[k]);
    const int pid = service_pids().at("RAID_SERVER");
    std::filesystem::remove(lock);
    if (k > 0) {
      ASSERT_TRUE(rs::test::place_odd_file(lock, rs::test::kOddFiles[k - 1]));
    }

    EXPECT_EQ(service_pids().at("RAID_SERVER"), pid) << tool("svc list").out;
    const rs::test::ToolRun start = tool("svc start RAID_SERVER");
    EXPECT_EQ(start.code, 1) << start.out;
    EXPECT_TRUE(contains(start.out, "the service is already running (error 1056)")) << start.out;
    EXPECT_EQ(service_pids().at("RAID_SERVER"), pid) << tool("svc list").out;
    const rs::test::ToolRun boot = tool("svc boot");
    EXPECT_EQ(boot.code, 0) << boot.out;
    EXPECT_TRUE(contains(boot.out, "RAID_SERVER: already RUNNING\n")) << boot.out;

    const rs::test::ToolRun stop = tool("svc stop RAID_SERVER");
    EXPECT_EQ(stop.code, 0) << stop.out;
    EXPECT_TRUE(contains(stop.out, "RAID_SERVER: STOPPED\n")) << stop.out;
    EXPECT_TRUE(rs::test::eventually([&] { return rs::sys::process_start_ticks(pid) == 0; }, std::chrono::seconds(60)));
    ASSERT_EQ(tool("svc start RAID_SERVER").code, 0);
  }
  // Shut down with nothing at the lock: the shutdown ends the service all the same.
  std::filesystem::remove(lock);
  const int pid = service_pids().at("RAID_SERVER");
  EXPECT_EQ(tool("svc shutdown").code, 0);
  EXPECT_EQ(rs::sys::process_start_ticks(pid), 0u);
  const std::string recorded = tool("events --source \"Service Control Manager\"").out;
  EXPECT_FALSE(contains(recorded, "terminated unexpectedly")) << recorded;
}

// A process of the user's own that runs no service, ended and reaped with the test.
class OtherProcess {
 public:
  OtherProcess() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~OtherProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  pid_t pid() const { return pid_; }
  bool running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// A running service's status record naming another process of the same user (edited, or its
// pid since taken by another program), the service holding its lock or its lock removed: the
// manager lists the service with its own process, a boot leaves it running, a start runs no
// second copy and the shutdown ends the service, never the other process. Each look at such a
// record says so and has it written again.
TEST_F(MachineServices, AStatusRecordNamingAnotherProcessNeverTurnsTheManagerOnIt) {
  struct Row {
    const char* name;
    bool lock_removed;
  };
  const Row rows[] = {{"lock held", false}, {"lock removed", true}};
  const std::string dir = root_ + "/services/raid_server";
  OtherProcess other;
  ASSERT_GT(other.pid(), 0);
  // The record as it is, but naming the other process; put in place whole, as a record is.
  const auto name_other = [&] {
    std::string record = rs::test::read_file(dir + "/status");
    record.replace(0, record.find('\n'), "pid " + std::to_string(other.pid()));
    std::ofstream(dir + "/status.edit") << record;
    std::filesystem::rename(dir + "/status.edit", dir + "/status");
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(tool("svc boot").code, 0);
    const int server = service_pids().at("RAID_SERVER");
    if (row.lock_removed) std::filesystem::remove(dir + "/lock");

    name_other();
    const std::string listed = tool("svc list").out;
    EXPECT_TRUE(contains(listed, "RAID_SERVER          RUNNING ")) << listed;
    EXPECT_FALSE(contains(listed, "not listening")) << listed;
    EXPECT_EQ(service_pids().at("RAID_SERVER"), server) << listed;
    const std::optional<rs::service::detail::StatusRecord> rewritten = rs::service::detail::read_status_record(dir);
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_EQ(rewritten->pid, static_cast<DWORD>(server));

    name_other();
    const rs::test::ToolRun boot = tool("svc boot");
    EXPECT_EQ(boot.code, 0) << boot.out;
    EXPECT_TRUE(contains(boot.out, "RAID_SERVER: already RUNNING\n")) << boot.out;
    EXPECT_FALSE(contains(boot.out, "started again")) << boot.out;

    name_other();
    const rs::test::ToolRun start = tool("svc start RAID_SERVER");
    EXPECT_EQ(start.code, 1) << start.out;
    EXPECT_TRUE(contains(start.out, "the service is already running (error 1056)")) << start.out;
    EXPECT_EQ(service_pids().at("RAID_SERVER"), server) << tool("svc list").out;

    name_other();
    const rs::test::ToolRun shutdown = tool("svc shutdown");
    EXPECT_EQ(shutdown.code, 0) << shutdown.out;
    EXPECT_EQ(rs::sys::process_start_ticks(server), 0u) << shutdown.out;
    ASSERT_TRUE(other.running()) << shutdown.out;
  }
  const std::string recorded = tool("events --source \"Service Control Manager\"").out;
  EXPECT_TRUE(contains(recorded, "The status record of the RAID_SERVER service named process " +
                                     std::to_string(other.pid()) + ", which does not run it; it names the service's process"))
      << recorded;
  EXPECT_FALSE(contains(recorded, "terminated unexpectedly")) << recorded;
}

// A directory in the place of a service's status record: the running service is listed with
// its state and process, stops as ever, and starts again; nothing is recorded as gone wrong.
TEST_F(MachineServices, AServiceWhoseStatusRecordIsADirectoryIsListedStoppedAndStartedAsEver) {
  ASSERT_EQ(tool("svc boot").code, 0);
  const std::string status = root_ + "/services/raid_server/status";
  // The service may write its record again between the removal and the directory: put again.
  const auto put_directory = [&] {
    EXPECT_TRUE(rs::test::eventually(
        [&] {
          std::error_code error;
          std::filesystem::remove_all(status, error);
          std::filesystem::create_directories(status + "/inside", error);
          return !error;
        },
        std::chrono::seconds(60)));
  };
  const int pid = service_pids().at("RAID_SERVER");
  put_directory();
  const std::string listed = tool("svc list").out;
  EXPECT_TRUE(contains(listed, "RAID_SERVER          RUNNING ")) << listed;
  EXPECT_EQ(service_pids().at("RAID_SERVER"), pid) << listed;

  put_directory();
  const rs::test::ToolRun stop = tool("svc stop RAID_SERVER");
  EXPECT_EQ(stop.code, 0) << stop.out;
  EXPECT_EQ(stop.out, "RAID_SERVER: STOPPED\n");
  EXPECT_TRUE(rs::test::eventually([&] { return rs::sys::process_start_ticks(pid) == 0; }, std::chrono::seconds(60)));
  // The watcher reads the record as the process ends: the directory goes there once it is done.
  const std::string service = rs::service::detail::service_dir(root_, "RAID_SERVER");
  EXPECT_TRUE(rs::test::eventually([&] { return !rs::service::detail::service_watcher_alive(service); },
                                   std::chrono::seconds(60)));

  put_directory();
  const rs::test::ToolRun start = tool("svc start RAID_SERVER");
  EXPECT_EQ(start.code, 0) << start.out;
  EXPECT_TRUE(contains(start.out, "RAID_SERVER: RUNNING\n")) << start.out;
  EXPECT_EQ(tool("svc shutdown").code, 0);
  const std::string recorded = tool("events --source \"Service Control Manager\"").out;
  EXPECT_FALSE(contains(recorded, "terminated unexpectedly")) << recorded;
}

// The registry with anything but a file it can read in its place (a FIFO, a directory, a loop
// of links, a link that leads nowhere, a file too large to be one): the shutdown says what
// stands there and still gives every service process the system shutdown (Cachedev flushes the
// adapters) and ends it, as docs/raidsuite.md promises for a registry that cannot be read; and nothing
// is unregistered under a name the machine does not have. Before, with a huge registry, the
// RAID server unregistered this host's name, which the registration server did not know.
TEST_F(MachineServices, ShutdownStillEndsEveryServiceWhenTheRegistryIsNoFile) {
  const std::string registry = root_ + "/System32/config/registry.txt";
  const std::string kept = root_ + "/registry.kept";
  std::filesystem::copy_file(registry, kept);
  for (const rs::test::OddFile kind : rs::test::kOddFiles) {
    SCOPED_TRACE(rs::test::odd_file_name(kind));
    ASSERT_EQ(tool("svc boot").code, 0);
    ASSERT_EQ(tool("emu journal clear").code, 0);
    ASSERT_EQ(tool("emu journal on").code, 0);
    const std::map<std::string, int> pids = service_pids();
    ASSERT_EQ(pids.size(), 4u) << tool("svc list").out;
    std::filesystem::remove(registry);
    ASSERT_TRUE(rs::test::place_odd_file(registry, kind));

    const rs::test::ToolRun shutdown = tool("svc shutdown");
    EXPECT_EQ(shutdown.code, 1) << shutdown.out;
    EXPECT_TRUE(contains(shutdown.out, "cannot be read: " + rs::test::odd_file_words(kind))) << shutdown.out;
    EXPECT_TRUE(contains(shutdown.out, "Each service process gets the system shutdown")) << shutdown.out;
    for (const auto& [name, pid] : pids) {
      EXPECT_EQ(rs::sys::process_start_ticks(pid), 0u) << name << " still runs:\n" << shutdown.out;
    }
    EXPECT_FALSE(contains(shutdown.out, "without the system shutdown")) << shutdown.out;
    const std::string journal = rs::test::read_file(root_ + "/emulator/journal.log");
    EXPECT_TRUE(contains(journal, " Cachedev:") && contains(journal, "op=0xfe")) << journal;
    for (const rs::test::LogRecord& r : rs::test::application_log(root_)) {
      EXPECT_FALSE(r.source == "ROLL_KEEPER" && contains(r.text, "Deregistration Failed")) << r.text;
    }

    std::filesystem::remove_all(registry);
    std::filesystem::copy_file(kept, registry);
  }
}

// The event log with something in its place that takes no record (a FIFO, a directory, a
// loop of links, a link that leads nowhere): svc boot and svc list say beside each running
// service that its records are lost, naming the log and what stands there; a service says it
// once in its own output, and again only after a record was written meanwhile. Before, a
// failed drive left no word anywhere.
TEST_F(MachineServices, EventRecordsThatCannotBeWrittenAreSaidOnceAndBesideTheServices) {
  ASSERT_EQ(tool("machine init " + root_ + " --clock-scale 20").code, 0);  // a monitor visit each half second
  const std::string log = root_ + "/System32/winevt/Application.log";
  const std::string lost = "event records lost: the event log " + log + " cannot be written: ";
  const std::string aside = "; move it aside: the services write a new one\n";
  std::filesystem::create_directories(std::filesystem::path(log).parent_path());
  std::filesystem::remove(log);
  ASSERT_TRUE(std::filesystem::create_directory(log));
  const rs::test::ToolRun boot = tool("svc boot");
  EXPECT_EQ(boot.code, 0) << boot.out;
  for (const char* service : kServices) {
    EXPECT_TRUE(contains(boot.out, std::string(service) + ": " + lost + "it is a directory" + aside)) << boot.out;
  }
  for (const rs::test::OddFile kind : {rs::test::OddFile::kFifo, rs::test::OddFile::kDirectory,
                                       rs::test::OddFile::kLinkLoop, rs::test::OddFile::kDanglingLink}) {
    SCOPED_TRACE(rs::test::odd_file_name(kind));
    std::filesystem::remove_all(log);
    ASSERT_TRUE(rs::test::place_odd_file(log, kind));
    const rs::test::ToolRun list = tool("svc list");
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_EQ(count_of(list.out, " (event records lost)\n"), 4u) << list.out;
    EXPECT_TRUE(contains(list.out, "\nEvent records lost: the event log " + log + " cannot be written: " +
                                       rs::test::odd_file_words(kind) + aside))
        << list.out;
  }
  // The monitor's records of a failed drive and of every visit are lost: said once.
  const std::string output = rs::service::service_log_file(root_, "Sentrel");
  const std::string said = "raidwatch: event records cannot be written to the event log " + log + ": ";
  ASSERT_EQ(tool("emu journal on").code, 0);
  ASSERT_EQ(tool("emu fail 0 1").code, 0);
  const auto commands = [&] { return count_of(rs::test::read_file(root_ + "/emulator/journal.log"), " raidwatch:"); };
  const std::size_t before = commands();
  ASSERT_TRUE(rs::test::eventually([&] { return commands() > before + 40; }, std::chrono::seconds(60))) << "no visits";
  EXPECT_EQ(count_of(rs::test::read_file(output), said), 1u) << rs::test::read_file(output);
  EXPECT_TRUE(contains(rs::test::read_file(output), said + "it is a directory;")) << rs::test::read_file(output);
  // A record written again, and then lost again: said again.
  std::filesystem::remove(log);
  ASSERT_TRUE(rs::test::eventually([&] { return contains(rs::test::read_file(log), "Sentrel.Log"); }, std::chrono::seconds(60)));
  std::filesystem::remove(log);
  ASSERT_TRUE(rs::test::place_odd_file(log, rs::test::OddFile::kFifo));
  ASSERT_TRUE(rs::test::eventually([&] { return count_of(rs::test::read_file(output), said) == 2; }, std::chrono::seconds(60)))
      << rs::test::read_file(output);
  EXPECT_TRUE(contains(rs::test::read_file(output), said + rs::test::odd_file_words(rs::test::OddFile::kFifo)));
  std::filesystem::remove(log);
  EXPECT_EQ(tool("svc shutdown").code, 0);
}

// The adapters' state file (emulator/machine.state) with anything but a state in its place:
// every service names it and what stands there in its Error record, svc boot shows the monitor
// that ends for want of adapters as ended (exit code 1), svc list shows it stopped, and the
// shutdown leaves no false failure at the registration server. Before, the monitor ended while
// svc boot said RUNNING and ended 0, and the RAID server and Cachedev said nothing.
TEST_F(MachineServices, AnAdapterStateThatCannotBeReadIsNamedByEveryServiceAndTheEndShown) {
  const std::string state = root_ + "/emulator/machine.state";
  const std::string kept = root_ + "/machine.state.kept";
  std::filesystem::copy_file(state, kept);
  for (const rs::test::OddFile kind : rs::test::kOddFiles) {
    SCOPED_TRACE(rs::test::odd_file_name(kind));
    std::filesystem::remove(state);
    ASSERT_TRUE(rs::test::place_odd_file(state, kind));
    const std::string said = "The adapters cannot be reached: cannot read " + state + ": " + rs::test::odd_file_words(kind);
    const std::size_t records_before = rs::test::application_log(root_).size();
    const rs::test::ToolRun boot = tool("svc boot");
    EXPECT_EQ(boot.code, 1) << boot.out;
    // Ended before or soon after it reported RUNNING, as the polling's start fell.
    EXPECT_TRUE(contains(boot.out, "raidsuite svc: Sentrel ended as it started: ") ||
                contains(boot.out, "raidsuite svc: Sentrel ended after it started: "))
        << boot.out;
    EXPECT_TRUE(contains(boot.out, said)) << boot.out;
    std::istringstream list(tool("svc list").out);
    for (std::string line; std::getline(list, line);) {
      if (line.rfind("Sentrel ", 0) == 0) {
        EXPECT_TRUE(contains(line, "STOPPED")) << line;
      }
    }
    std::set<std::string> sources;
    const std::vector<rs::test::LogRecord> records = rs::test::application_log(root_);
    for (std::size_t k = records_before; k < records.size(); ++k) {
      if (records[k].type == "Error" && contains(records[k].text, said)) sources.insert(records[k].source);
    }
    EXPECT_EQ(sources, (std::set<std::string>{"Cachedevice", "RAID_SERVER", "Sentrel.Log"}));
    tool("svc shutdown");
    for (const rs::test::LogRecord& r : rs::test::application_log(root_)) {
      EXPECT_FALSE(r.source == "ROLL_KEEPER" && contains(r.text, "UnRegister Server Failed")) << r.text;
    }
    std::filesystem::remove_all(state);
    std::filesystem::copy_file(kept, state);
  }
}

// An empty rollkeep.dat names no registration server: svc boot says so beside the RAID
// server's end, with the way to register nowhere (no rollkeep.dat at all), which then boots.
TEST_F(MachineServices, AnEmptyRollkeepDatIsSaidWithTheWayToRegisterNowhere) {
  const std::string rollkeep = root_ + "/System32/drivers/etc/rollkeep.dat";
  std::ofstream(rollkeep, std::ios::trunc).flush();
  const rs::test::ToolRun boot = tool("svc boot");
  EXPECT_EQ(boot.code, 1) << boot.out;
  EXPECT_TRUE(contains(boot.out, "RAID_SERVER ended as it started: Raid Server Alert / Message  : Registration failed "
                                 "(rollkeep.dat " + rollkeep +
                                     " names no registration server (it is empty): write the registration server's "
                                     "host in it (host:1048), or remove it to register nowhere)"))
      << boot.out;
  std::filesystem::remove(rollkeep);
  const rs::test::ToolRun again = tool("svc boot");
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_TRUE(contains(again.out, "RAID_SERVER: RUNNING")) << again.out;
  EXPECT_EQ(tool("svc shutdown").code, 0);
}

}  // namespace
