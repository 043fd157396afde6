// The README's set-up as an administrator follows it: scripts/setup-machine, whose steps are the
// README's own lines, on a temporary machine root with a fast clock. After some machine minutes
// of idle running the event log holds no Error record, a console logs in with full access,
// raidgui started from the machine's System32 keeps its log there, and the machine stops as the
// README's systemd unit stops it, with `svc shutdown`; it boots and shuts down again, Cachedev
// flushing every adapter at each shutdown, still without an Error record. The demo, which sets
// its machine up the same way, ends with the errors of the drive it fails alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/trc_opcodes.h"
#include "console/access/console_routes.h"
#include "console/access/request_queue.h"
#include "console/access/tcp_route.h"
#include "platform/service/manager.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/engine_login.h"
#include "tests/support/child_process.h"
#include "tests/support/event_log.h"
#include "tests/support/machine_root.h"
#include "tests/support/program_end.h"
#include "tests/support/test_addresses.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

const std::string kSource = RAIDSUITE_SOURCE_DIR;
const std::string kBin = RAIDSUITE_BIN_DIR;
constexpr char kHost[] = "SETUP";
constexpr char kPassword[] = "setup-secret";

// A line without its trailing comment and blanks.
std::string command_part(std::string line) {
  if (const std::size_t comment = line.find("  #"); comment != std::string::npos) line.resize(comment);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The script's steps between its two marks; the options it passes on to machine init dropped.
std::vector<std::string> script_steps() {
  std::vector<std::string> steps;
  bool inside = false;
  for (std::string line : file_lines(kSource + "/scripts/setup-machine")) {
    if (line == "# --- the README's steps") {
      inside = true;
    } else if (line == "# --- end of the README's steps") {
      break;
    } else if (inside) {
      if (const std::size_t passed = line.find(" \"$@\""); passed != std::string::npos) line.erase(passed, 5);
      steps.push_back(command_part(line));
    }
  }
  return steps;
}

// The commands of the README's first sh block under "## Setting up a machine".
std::vector<std::string> readme_block() {
  std::vector<std::string> block;
  enum { before, section, inside } where = before;
  for (const std::string& line : file_lines(kSource + "/README.md")) {
    if (where == before && line == "## Setting up a machine") where = section;
    else if (where == section && line == "```sh") where = inside;
    else if (where == inside && line == "```") break;
    else if (where == inside) block.push_back(command_part(line));
  }
  return block;
}

TEST(MachineSetup, TheScriptRunsTheReadmeStepsWordForWord) {
  const std::vector<std::string> steps = script_steps();
  const std::vector<std::string> block = readme_block();
  ASSERT_GE(steps.size(), 10u);
  ASSERT_GE(block.size(), steps.size());
  // The README's block is where the programs are, then exactly the script's steps.
  EXPECT_EQ(std::vector<std::string>(block.end() - static_cast<std::ptrdiff_t>(steps.size()), block.end()), steps);
}

std::string error_records(const std::string& root) {
  std::string errors;
  for (const rs::test::LogRecord& r : rs::test::application_log(root)) {
    if (r.type == "Error") errors += r.source + ": " + r.text + "\n";
  }
  return errors;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The adapter ports that Cachedev's cache shutdown (op 0xfe, after its flush) reached, as the
// emulator's journal tells.
std::set<int> cache_shutdown_ports(const std::string& root) {
  std::set<int> ports;
  std::istringstream journal(rs::test::read_file(root + "/emulator/journal.log"));
  for (std::string line; std::getline(journal, line);) {
    const std::size_t port = line.find(" port=");
    if (line.find(" Cachedev:") == std::string::npos || line.find(" op=0xfe ") == std::string::npos ||
        port == std::string::npos) {
      continue;
    }
    ports.insert(std::stoi(line.substr(port + 6)));
  }
  return ports;
}

TEST(MachineSetup, AnIdleMachineLogsNoErrorAndTheConsoleGetsFullAccess) {
  rs::test::MachineRoot scratch("setup");
  const std::string root = scratch.path() + "/m1";  // a fresh directory, as the README's /srv/m1
  const std::string address = rs::test::test_address("setup.SETUP").text();
  const rs::test::ToolRun setup = rs::test::run_shell("printf '%s\\n' '" + std::string(kPassword) + "' | " + kSource + "/scripts/setup-machine '" +
                            kBin + "' '" + root + "' " + kHost + " " + address + " --clock-scale 20");
  ASSERT_EQ(setup.code, 0) << setup.out;
  for (const char* service : {"ROLL_KEEPER", "RAID_SERVER", "Sentrel", "Cachedevice"}) {
    EXPECT_NE(setup.out.find(std::string(service) + ": RUNNING"), std::string::npos) << service << "\n" << setup.out;
  }

  // Idle until raidserver has renewed its registration twice: six machine minutes, in which
  // its registration client, the monitor's passes and its SMART checks all ran several times.
  const std::string keeper_log = rs::service::service_log_file(root, "ROLL_KEEPER");
  EXPECT_TRUE(rs::test::eventually(
      [&] { return count_of(rs::test::read_file(keeper_log), "is already registered") >= 2; },
      std::chrono::seconds(90), std::chrono::milliseconds(200)))
      << rs::test::read_file(keeper_log);
  EXPECT_EQ(error_records(root), "");

  // The console's login as the server list does it, with the password the set-up wrote.
  {
    rs::test::ScopedSystemRoot entered(root);
    enginetest::EngineEnvironment environment;
    ConsoleRoutes routes;
    RequestQueue queue;
    routes.SetLocal(false);
    const SOCKET s = TcpRoute::Connect(address.c_str(), RAIDSERVER_PORT);
    ASSERT_NE(s, INVALID_SOCKET);
    routes.tcp().Adopt(s);
    set_route_selector(&routes);
    EXPECT_EQ(enginetest::login_full_access(queue, kHost, kPassword), TRC_ST_OK);
  }

  // raidgui started from the machine's System32 (as PATH finds it there) writes RAID.LOG there.
  // Offscreen for this console alone: the demo after this test shows its console on X.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::optional<std::string> previous_platform = platform != nullptr ? std::optional<std::string>(platform) : std::nullopt;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  rs::test::Child console = rs::test::start_program(root + "/System32/raidgui", {"-server", kHost, "-password", kPassword},
                                                    root, root + "/raidgui.out", root + "/raidgui.err");
  if (previous_platform) {
    ::setenv("QT_QPA_PLATFORM", previous_platform->c_str(), 1);
  } else {
    ::unsetenv("QT_QPA_PLATFORM");
  }
  const std::string console_log = root + "/System32/RAID.LOG";
  EXPECT_TRUE(rs::test::eventually([&] { return rs::test::read_file(console_log).find("RAID console started") != std::string::npos; },
                                   std::chrono::seconds(30), std::chrono::milliseconds(100)))
      << console.errors();
  // The machine's shutdown ends the console as the end of its session: with its exit code.
  console.signal(SIGTERM);
  EXPECT_TRUE(rs::test::ended_cleanly(console.end(), 0));

  // The machine shuts down as the systemd unit stops it, boots and shuts down again, twice:
  // Cachedev flushes both adapters at every shutdown, every service runs after every boot, and
  // a shutdown leaves no process of the machine.
  const char* const services[] = {"ROLL_KEEPER", "RAID_SERVER", "Sentrel", "Cachedevice"};
  const std::set<int> both_adapters = {0, 1};
  ASSERT_EQ(rs::test::run_raidsuite(root, "emu journal on").code, 0);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("shutdown " + std::to_string(round));
    ASSERT_EQ(rs::test::run_raidsuite(root, "emu journal clear").code, 0);
    const rs::test::ToolRun shutdown = rs::test::run_raidsuite(root, "svc shutdown");
    EXPECT_EQ(shutdown.code, 0) << shutdown.out;
    EXPECT_EQ(cache_shutdown_ports(root), both_adapters) << rs::test::read_file(root + "/emulator/journal.log");
    EXPECT_FALSE(scratch.any_service_alive()) << shutdown.out;
    for (const char* service : services) {
      EXPECT_TRUE(rs::test::ended_cleanly(rs::test::service_end(root, service), std::nullopt)) << service;
    }
    if (round == 3) break;
    const rs::test::ToolRun boot = rs::test::run_raidsuite(root, "svc boot");
    EXPECT_EQ(boot.code, 0) << boot.out;
    for (const char* service : services) {
      EXPECT_NE(boot.out.find(std::string(service) + ": RUNNING"), std::string::npos) << service << "\n" << boot.out;
    }
  }
  EXPECT_EQ(error_records(root), "");
  scratch.end_services();
}

TEST(Demo, EndsShutDownWithTheFailedDrivesErrorsAlone) {
  rs::test::MachineRoot scratch("demo");
  const std::string root = scratch.path() + "/machine";
  // Without a display, so that the console runs on an X server of the demo's own. Its output
  // also goes to the test's own error output as it comes (fd 3, taken before the shell's
  // 2>&1), so that a demo that hangs shows where.
  const std::string code_file = scratch.path() + "/demo.code";
  const rs::test::ToolRun demo = rs::test::run_shell(
      "{ (env -u DISPLAY -u WAYLAND_DISPLAY DEMO_ROOT='" + root + "' DEMO_SHOTS='" + scratch.path() +
      "/shots' DEMO_ADDRESS=" + rs::test::test_address("demo.DEMO").text() + " " + kSource + "/scripts/demo '" +
      kBin + "/..' 2>&1; echo $? > '" + code_file + "') | tee /dev/fd/3; } 3>&2");
  ASSERT_EQ(rs::test::read_file(code_file), "0\n") << demo.out;
  EXPECT_NE(demo.out.find("raidgui is connected to DEMO with full access"), std::string::npos) << demo.out;
  EXPECT_EQ(demo.out.find("raidgui did not end by File, Exit"), std::string::npos) << demo.out;
  // The console's picture shows its windows drawn: none of them still black, as a window is
  // between being mapped and being drawn (a few black pixels are text).
  const rs::test::ToolRun black = rs::test::run_shell("convert '" + scratch.path() +
                                                      "/shots/main-window.png' -fill white +opaque black -format "
                                                      "'%[fx:round(100*(1-mean))]' info:");
  ASSERT_EQ(black.code, 0) << black.out;
  EXPECT_LT(std::stoi(black.out), 10) << "per cent of the picture black";
  // Whether a check consistency ran when the drive failed depends on when the monitor's pass
  // came; the demo says which.
  EXPECT_TRUE(demo.out.find("stopped when its drive failed") != std::string::npos ||
              demo.out.find("so none stopped") != std::string::npos)
      << demo.out;
  EXPECT_NE(rs::test::read_file(root + "/System32/RAID.LOG").find("RAID console started"), std::string::npos);

  // The drive the demo fails (adapter 0, channel 0, target 1) is the one reason for errors: its
  // own, and a check consistency of its logical drive that stopped with it.
  const std::string errors = error_records(root);
  EXPECT_NE(errors, "") << "the failed drive is reported";
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.find("Adapter 0 Channel 0 Target 1") != std::string::npos ||
                line.find("Adapter 0 LogDrv 0: Check Consistency FAILED.") != std::string::npos)
        << line;
  }
  // Shut down, as the README says: every service stopped, no process of the machine left.
  EXPECT_FALSE(scratch.any_service_alive()) << demo.out;
}

}  // namespace
