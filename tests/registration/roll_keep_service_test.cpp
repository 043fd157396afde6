// roll_keep under the machine's service manager: start, pause and continue, stop, and a
// second instance started through another service entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "platform/system/burst_cut.h"
#include "platform/system/eventlog.h"
#include "platform/system/registry.h"
#include "tests/registration/registration_machine.h"
#include "tests/support/program_end.h"
#include "tests/support/service_calls.h"
#include "tests/support/test_addresses.h"

namespace regtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kImage = std::string(RAIDSUITE_BIN_DIR) + "/roll_keep";

// A machine with roll_keep installed as a service entry of its manager.
struct ServiceMachine {
  Machine machine;

  ServiceMachine(const std::string& address, double scale) : machine("keeper", address, scale) {
    EXPECT_FALSE(accepting(address)) << "another server holds " << address;
    install("ROLL_KEEPER");
  }
  ~ServiceMachine() {
    // Stop whatever still runs, so no service process outlives its root.
    for (const char* name : {"ROLL_KEEPER", "ROLL_KEEPER_B"}) control(name, SERVICE_CONTROL_STOP);
    eventually([&] { return state("ROLL_KEEPER") == SERVICE_STOPPED; }, std::chrono::seconds(10));
  }

  void install(const char* name) const {
    machine.as_current([&] { ASSERT_TRUE(rs::test::create_service(name, kImage)); });
  }

  bool start(const char* name) const {
    bool started = false;
    machine.as_current([&] { started = rs::test::start_service(name); });
    return started;
  }

  // The state the service reports after the control (0 when the control failed).
  DWORD control(const char* name, DWORD code) const {
    DWORD state = 0;
    machine.as_current([&] { state = rs::test::control_service(name, code); });
    return state;
  }

  DWORD state(const char* name) const {
    DWORD state = 0;
    machine.as_current([&] { state = rs::test::service_status(name).dwCurrentState; });
    return state;
  }

  std::vector<std::string> event_texts() const {
    std::vector<std::string> out;
    for (const auto& e : machine.events_of("ROLL_KEEPER")) out.push_back(e.text);
    return out;
  }
};

// A stop is answered with the latest status: stop-pending as the handler reports it, or
// stopped when the service main, woken by the handler's stop event, was quicker still.
bool stop_answered(DWORD state) { return state == SERVICE_STOP_PENDING || state == SERVICE_STOPPED; }

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(RollKeepService, PauseHoldsTheSweepUntilContinue) {
  // Scale 240: sweeps every 0.5 s, a keep-alive name expires 1.5 s after its renewal, and
  // the sweep comes back 0.75 s after a continue.
  ServiceMachine host(rs::test::test_address("roll_keep_service.pause").text(), 240);
  ASSERT_TRUE(host.start("ROLL_KEEPER"));
  const std::string& at = host.machine.address();
  ASSERT_TRUE(eventually([&] { return accepting(at); }));

  ASSERT_EQ(host.control("ROLL_KEEPER", SERVICE_CONTROL_PAUSE), SERVICE_PAUSED);
  EXPECT_EQ(host.control("ROLL_KEEPER", SERVICE_CONTROL_PAUSE), SERVICE_PAUSED);
  EXPECT_EQ(host.control("ROLL_KEEPER", SERVICE_CONTROL_INTERROGATE), SERVICE_PAUSED);
  // Requests are served while paused, and nothing expires.
  ASSERT_EQ(request(at, 4, 7, "SLEEPER"), (Bytes{0, 0}));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // 720 s of machine time
  EXPECT_TRUE(has(list_names(at), "SLEEPER"));

  ASSERT_EQ(host.control("ROLL_KEEPER", SERVICE_CONTROL_CONTINUE), SERVICE_RUNNING);
  EXPECT_TRUE(eventually([&] { return !has(list_names(at), "SLEEPER"); }));
  EXPECT_TRUE(has(host.event_texts(),
                  "Connection timeout: RAIDServer: SLEEPER has been unregistered."));

  EXPECT_TRUE(stop_answered(host.control("ROLL_KEEPER", SERVICE_CONTROL_STOP)));
  EXPECT_TRUE(eventually([&] { return host.state("ROLL_KEEPER") == SERVICE_STOPPED; }));
  EXPECT_TRUE(eventually([&] { return !accepting(at); }));
  EXPECT_TRUE(rs::test::ended_cleanly(rs::test::service_end(host.machine.root(), "ROLL_KEEPER"), std::nullopt));
}

TEST(RollKeepService, StopWhilePausedEndsTheServiceAndTheList) {
  ServiceMachine host(rs::test::test_address("roll_keep_service.stop_paused").text(), 20);
  ASSERT_TRUE(host.start("ROLL_KEEPER"));
  const std::string& at = host.machine.address();
  ASSERT_TRUE(eventually([&] { return accepting(at); }));
  ASSERT_EQ(request(at, 1, 4, "KEPT"), (Bytes{0, 0}));
  ASSERT_EQ(host.control("ROLL_KEEPER", SERVICE_CONTROL_PAUSE), SERVICE_PAUSED);
  EXPECT_TRUE(stop_answered(host.control("ROLL_KEEPER", SERVICE_CONTROL_STOP)));
  ASSERT_TRUE(eventually([&] { return host.state("ROLL_KEEPER") == SERVICE_STOPPED; }));
  ASSERT_TRUE(eventually([&] { return !accepting(at); }));
  EXPECT_TRUE(rs::test::ended_cleanly(rs::test::service_end(host.machine.root(), "ROLL_KEEPER"), std::nullopt));

  // A new start begins with an empty list.
  ASSERT_TRUE(host.start("ROLL_KEEPER"));
  ASSERT_TRUE(eventually([&] { return accepting(at); }));
  EXPECT_TRUE(list_names(at).empty());
  const std::string log = host.machine.root() + "/services/roll_keeper/output.log";
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(output.find("roll keeper is running.\nRegistration    : NumServers = 1, ServerName = KEPT"),
            std::string::npos)
      << output;
}

TEST(RollKeepService, SecondInstanceThroughAnotherEntryIsRefused) {
  ServiceMachine host(rs::test::test_address("roll_keep_service.second_instance").text(), 20);
  ASSERT_TRUE(host.start("ROLL_KEEPER"));
  const std::string& at = host.machine.address();
  ASSERT_TRUE(eventually([&] { return accepting(at); }));
  host.install("ROLL_KEEPER_B");
  host.start("ROLL_KEEPER_B");
  EXPECT_TRUE(eventually([&] {
    return has(host.event_texts(), "Registration server is already running.");
  }));
  EXPECT_TRUE(eventually([&] { return host.state("ROLL_KEEPER_B") == SERVICE_STOPPED; }));
  // It ends the process while it runs, as its program says: the manager records that.
  EXPECT_TRUE(eventually([&] {
    for (const Event& e : host.machine.events_of("Service Control Manager")) {
      if (e.text == "The ROLL_KEEPER_B service terminated unexpectedly. It ended with exit code 1.") return true;
    }
    return false;
  }));
  EXPECT_EQ(host.state("ROLL_KEEPER"), SERVICE_RUNNING);
  EXPECT_EQ(request(at, 1, 1, "A"), (Bytes{0, 0}));
  // The source entry names the program as its message file.
  host.machine.as_current([] {
    rs::sys::RegKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE,
                       "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ROLL_KEEPER"),
              ERROR_SUCCESS);
    EXPECT_EQ(key.get_string("EventMessageFile"), kImage);
    EXPECT_EQ(key.get_dword("TypesSupported"), 7u);
  });
}

// A flood of one request, refused and logged as two Errors each time, is cut: a few of each
// record are kept, the log is not moved aside, the records from before stay, and once the
// burst is over one record says how many were left out.
TEST(RollKeepService, AFloodOfOneRequestIsCutAndTheLogSaysHowManyWereLeftOut) {
  // At 20 times real time a burst's 10 s window passes in half a second.
  ServiceMachine host(rs::test::test_address("roll_keep_service.flood").text(), 20);
  ASSERT_TRUE(host.start("ROLL_KEEPER"));
  const std::string& at = host.machine.address();
  ASSERT_TRUE(eventually([&] { return accepting(at); }));
  std::string log;
  host.machine.as_current([&] { log = rs::sys::event_log_file(); });

  constexpr int kFlood = 6000;
  for (int sent = 0; sent < kFlood; ++sent) ASSERT_EQ(request(at, 2, 0), (Bytes{0xFF, 0}));
  ASSERT_EQ(request(at, 1, 6, "NEWEST"), (Bytes{0, 0}));
  EXPECT_FALSE(std::filesystem::exists(rs::sys::older_event_log_file(log)));
  const auto count = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::count(texts.begin(), texts.end(), text);
  };
  const std::vector<std::string> texts = host.event_texts();
  EXPECT_EQ(count(texts, "ROLL_KEEP Service Started."), 1);
  EXPECT_EQ(count(texts, "Register Server Successful."), 1);
  const auto kept = count(texts, "Server List can not be found");
  EXPECT_GE(kept, rs::sys::kBurstRecordsKept);
  EXPECT_LT(kept, kFlood / 10);

  // The next of the same record after a burst's window: first the note on that burst. Once
  // the flood's last burst has its note, every request is kept or counted.
  const std::regex note(R"(Server List can not be found \((\d+) similar records were left out\))");
  // The records kept of the flood's request, and those the notes say were left out.
  const auto accounted_in = [&](const std::vector<std::string>& records) {
    std::int64_t accounted = count(records, "Server List can not be found");
    for (const std::string& text : records) {
      std::smatch m;
      if (std::regex_match(text, m, note)) accounted += std::stoll(m[1]);
    }
    return accounted;
  };
  int sent = kFlood;
  std::int64_t accounted = 0;
  const bool all_accounted = eventually([&] {
    EXPECT_EQ(request(at, 2, 0), (Bytes{0xFF, 0}));
    ++sent;
    accounted = accounted_in(host.event_texts());
    return accounted == sent;
  });
  EXPECT_TRUE(all_accounted) << accounted << " of " << sent << " requests kept or counted";

  // A burst still open as the service stops is noted as it ends.
  for (int i = 0; i < 3 * rs::sys::kBurstRecordsKept; ++i, ++sent) ASSERT_EQ(request(at, 2, 0), (Bytes{0xFF, 0}));
  EXPECT_TRUE(stop_answered(host.control("ROLL_KEEPER", SERVICE_CONTROL_STOP)));
  ASSERT_TRUE(eventually([&] { return host.state("ROLL_KEEPER") == SERVICE_STOPPED; }));
  EXPECT_TRUE(rs::test::ended_cleanly(rs::test::service_end(host.machine.root(), "ROLL_KEEPER"), std::nullopt));
  EXPECT_EQ(accounted_in(host.event_texts()), sent);
}

}  // namespace
}  // namespace regtest
