// Mistakes an administrator makes with machine roots, caught by the programs themselves: a root
// that does not exist or was never made a machine is refused by every program and command but
// machine init, which creates nothing there; a second machine at the address of a running one
// is refused; and a boot whose RAID server cannot listen (its address and port taken) says so.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/machine_check.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"
#include "tests/support/machine_root.h"
#include "tests/support/odd_file.h"
#include "tests/support/program_end.h"
#include "tests/support/program_process.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Whether something accepts a connection at the address and port.
bool accepts(const sockaddr_in& at) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
  if (fd >= 0) ::close(fd);
  return connected;
}

// A program of the build with SystemRoot set to root ("" leaves it unset).
rs::test::ToolRun run_on(const std::string& root, const std::string& program, const std::string& args) {
  const std::string env = root.empty() ? "env -u SystemRoot" : "env SystemRoot='" + root + "'";
  return rs::test::run_shell(env + " QT_QPA_PLATFORM=offscreen " + rs::test::program_path(program) + " " + args +
                             " </dev/null");
}

// A machine made at `root` with that host name and address, adapters of the emulator's preset,
// a rollkeep.dat of `rollkeep`, and its services installed.
void InstallMachine(const std::string& root, const std::string& host, const std::string& address,
                    const std::string& preset, const std::string& rollkeep) {
  ASSERT_EQ(run_on("", "raidsuite", "machine init " + root + " --host " + host + " --address " + address).code, 0);
  ASSERT_EQ(run_on(root, "raidsuite", "emu create --preset " + preset).code, 0);
  std::ofstream(root + "/System32/drivers/etc/rollkeep.dat") << rollkeep;
  ASSERT_EQ(run_on(root, "raidsuite", "svc install").code, 0);
}

struct Command {
  const char* program;
  const char* args;
  int code;  // the program's failure code
};

// Every program, and the front tool's commands that used to make a root of a mistyped one.
constexpr Command kCommands[] = {
    {"raidsuite", "svc list", 1},
    {"raidsuite", "svc boot", 1},
    {"raidsuite", "svc shutdown", 1},
    {"raidsuite", "events", 1},
    {"raidsuite", "reg query HKLM\\\\SOFTWARE", 1},
    {"raidsuite", "emu show", 1},
    {"raidsuite", "machine show", 1},
    {"raidsuite", "machine password", 1},
    {"watchadm", "-add", 1},
    {"Cachedev", "-install", 0},  // 0: its failure
    {"roll_call", "2 hostname", 1},
    {"roll_call", "1 hostname", 1},
    {"watchadm", "-SMART20", 1},
    {"raidemu", "show", 1},
    {"raidserver", "", 1},
    {"roll_keep", "", 1},
    {"raidwatch", "", 1},
    {"adminlock", "", 1},
    {"raidgui", "", 1},
};

TEST(MachineChecks, EveryProgramRefusesARootThatIsNoMachineAndCreatesNothing) {
  rs::test::MachineRoot scratch("checks");
  const std::string missing = scratch.path() + "/typo";
  const std::string bare = scratch.path() + "/bare";
  fs::create_directory(bare);
  for (const std::string& root : {missing, bare}) {
    for (const Command& c : kCommands) {
      SCOPED_TRACE(root + ": " + c.program + " " + c.args);
      const rs::test::ToolRun r = run_on(root, c.program, c.args);
      EXPECT_EQ(r.code, c.code) << r.out;
      EXPECT_TRUE(contains(r.out, "raidsuite machine init " + root)) << r.out;
      EXPECT_FALSE(contains(r.out, "SystemRoot is not set")) << r.out;
      if (root == missing) {
        EXPECT_FALSE(fs::exists(missing));
      } else {
        EXPECT_TRUE(fs::is_empty(bare));
      }
    }
  }
  EXPECT_TRUE(contains(run_on(missing, "raidsuite", "svc list").out, missing + " does not exist"));
  EXPECT_TRUE(contains(run_on(bare, "raidsuite", "svc list").out, bare + " is not a machine root"));
  // The root machine init made is one: the same commands find it.
  ASSERT_EQ(run_on("", "raidsuite", "machine init " + bare + " --address " + rs::test::test_address("checks.BARE").text()).code,
            0);
  EXPECT_EQ(run_on(bare, "raidsuite", "svc list").code, 0);
}

// The machine's registry, which every program reads, with something other than a file it can
// read in its place: a FIFO, a directory, a loop of links, a link that leads nowhere, or a file
// too large to be a registry (refused unread: it would hold each program for the time of
// reading gigabytes). Every program refuses it alike, naming it, what stands there and the way
// back; none takes this host's name or addresses for the machine's (roll_call registered this
// host's name, and watchadm -SMART20 ended 0, with a huge registry). Each ends within the
// guard (124 when it did not), without a fault.
TEST(MachineChecks, EveryProgramEndsWhateverStandsInTheRegistrysPlace) {
  rs::test::MachineRoot scratch("checks");
  for (const rs::test::OddFile kind : rs::test::kOddFiles) {
    const std::string root = scratch.path() + "/" + rs::test::odd_file_name(kind);
    ASSERT_EQ(run_on("", "raidsuite", "machine init " + root).code, 0);
    const std::string registry = rs::sys::registry_file_of(root);
    fs::remove(registry);
    ASSERT_TRUE(rs::test::place_odd_file(registry, kind));
    for (const Command& c : kCommands) {
      SCOPED_TRACE(rs::test::odd_file_name(kind) + ": " + c.program + " " + c.args);
      const rs::test::ToolRun r = rs::test::run_shell("env SystemRoot='" + root + "' QT_QPA_PLATFORM=offscreen timeout 60 " +
                                                      rs::test::program_path(c.program) + " " + c.args + " </dev/null");
      EXPECT_EQ(r.code, c.code) << r.out;
      EXPECT_TRUE(rs::test::ended_cleanly({true, std::nullopt, r.out}, std::nullopt));
      // What stands there, and how to put it right; it is a machine, its registry gone wrong.
      EXPECT_TRUE(contains(r.out, "the registry " + registry + " of the machine " + root + " cannot be read: " +
                                      rs::test::odd_file_words(kind)))
          << r.out;
      EXPECT_TRUE(contains(r.out, "Put back a copy of it kept from before")) << r.out;
      EXPECT_TRUE(contains(r.out, "raidsuite machine init " + root)) << r.out;
      EXPECT_FALSE(contains(r.out, "is not a machine root")) << r.out;
      // Only the shutdown, which goes on to end the services, says what it could not do next.
      if (std::string(c.args) != "svc shutdown") {
        EXPECT_FALSE(contains(r.out, "error 1016")) << r.out;
      }
    }
    // machine init, named as the way back, says the same instead of failing on it.
    const rs::test::ToolRun init = run_on("", "raidsuite", "machine init " + root);
    EXPECT_EQ(init.code, 1) << init.out;
    EXPECT_TRUE(contains(init.out, "cannot be read: " + rs::test::odd_file_words(kind))) << init.out;
    EXPECT_FALSE(contains(init.out, "error 1016")) << init.out;
    EXPECT_TRUE(rs::test::odd_file_still_there(registry, kind));
  }
}

// adminlock typed over ssh, where there is no display: a line of its own that names what serves
// instead, not the toolkit's abort; a platform chosen by hand still shows the dialog.
TEST(MachineChecks, AdminlockWithoutADisplaySaysSoAndAPlatformChosenByHandStillServes) {
  rs::test::MachineRoot machine("checks");
  const std::string on_machine = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM SystemRoot='" + machine.path() + "' ";
  const std::string adminlock = rs::test::program_path("adminlock");
  for (const std::string args : {"", "--help"}) {
    SCOPED_TRACE("adminlock " + args);
    const rs::test::ToolRun r = rs::test::run_shell(on_machine + adminlock + " " + args + " </dev/null");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "adminlock: no display")) << r.out;
    EXPECT_TRUE(contains(r.out, "`raidsuite machine password` sets the password without one")) << r.out;
    EXPECT_FALSE(contains(r.out, "platform plugin")) << r.out;
  }
  EXPECT_FALSE(fs::exists(machine.path() + "/System32/drivers/etc/raidpass.val"));
  // The dialog waits for its user: the program is still there when the time is up (124).
  for (const std::string& chosen : {"env QT_QPA_PLATFORM=offscreen " + adminlock, adminlock + " -platform offscreen"}) {
    SCOPED_TRACE(chosen);
    const rs::test::ToolRun r = rs::test::run_shell(on_machine + "timeout 2 " + chosen + " </dev/null");
    EXPECT_EQ(r.code, 124) << r.out;
    EXPECT_FALSE(contains(r.out, "no display")) << r.out;
  }
}

// The GUI programs, how each ends without a display, and what its line names to use instead.
struct GuiProgram {
  const char* name;
  int code;
  const char* instead;  // or ""
};
constexpr GuiProgram kGuiPrograms[] = {
    {"adminlock", 1, "`raidsuite machine password` sets the password without one"},
    {"raidgui", 0, ""},
};

// The one line the program says when it cannot open the display `tried`.
std::string no_display_line(const GuiProgram& program, const std::string& tried) {
  return std::string(program.name) + ": cannot open the display " + tried +
         (*program.instead != '\0' ? std::string("; ") + program.instead : std::string()) + "\n";
}

// A display that is set but not there (a broken ssh X forwarding, an X server that has gone, a
// WAYLAND_DISPLAY left from a desktop session that has ended): each GUI program says so in one
// line of its own that names the displays it tried, and ends with its failure code (raidgui
// with its start-up code), not with the toolkit's abort.
TEST(MachineChecks, AGuiProgramOnADisplayThatIsNotThereSaysSoInOneLine) {
  rs::test::MachineRoot machine("checks");
  // An X display number that no server holds: neither its lock file nor its socket is there.
  int free_number = 6000 + static_cast<int>(::getpid() % 1000);
  while (fs::exists("/tmp/.X" + std::to_string(free_number) + "-lock") ||
         fs::exists("/tmp/.X11-unix/X" + std::to_string(free_number))) {
    ++free_number;
  }
  const std::string no_x = ":" + std::to_string(free_number);
  const std::string remote_x = rs::test::test_address("checks.NO_DISPLAY").text() + ":0";
  // A Wayland socket name in a runtime directory where no compositor listens, and a socket
  // file of a compositor that has gone (nothing accepts on it).
  const std::string runtime = machine.path() + "/run";
  fs::create_directories(runtime);
  const std::string gone_socket = runtime + "/wayland-gone";
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(gone_socket.size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, gone_socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  struct Environment {
    std::string variables;  // for env(1)
    std::string tried;      // what the line says it could not open
  };
  const Environment environments[] = {
      {"-u WAYLAND_DISPLAY DISPLAY='" + no_x + "'", no_x + " (DISPLAY)"},
      {"-u WAYLAND_DISPLAY DISPLAY='" + remote_x + "'", remote_x + " (DISPLAY)"},
      {"-u DISPLAY XDG_RUNTIME_DIR='" + runtime + "' WAYLAND_DISPLAY=wayland-0", "wayland-0 (WAYLAND_DISPLAY)"},
      {"-u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-0", "wayland-0 (WAYLAND_DISPLAY)"},
      {"-u DISPLAY WAYLAND_DISPLAY='" + gone_socket + "'", gone_socket + " (WAYLAND_DISPLAY)"},
      {"DISPLAY='" + no_x + "' XDG_RUNTIME_DIR='" + runtime + "' WAYLAND_DISPLAY=wayland-gone",
       no_x + " (DISPLAY) or wayland-gone (WAYLAND_DISPLAY)"},
  };
  for (const Environment& environment : environments) {
    for (const GuiProgram& program : kGuiPrograms) {
      SCOPED_TRACE(std::string(program.name) + " with " + environment.variables);
      const rs::test::ToolRun r = rs::test::run_shell(
          "env -u QT_QPA_PLATFORM " + environment.variables + " SystemRoot='" + machine.path() + "' " +
          rs::test::program_path(program.name) + " </dev/null");
      EXPECT_EQ(r.code, program.code) << r.out;
      EXPECT_EQ(r.out, no_display_line(program, environment.tried));
    }
  }
  EXPECT_FALSE(fs::exists(machine.path() + "/System32/drivers/etc/raidpass.val"));
}

// The X display :number, a server that answers the first connection's setup as a server does
// (a display without screens) and closes every later connection at once: a display that goes
// away between a program's own check and its toolkit's connection.
class DisplayGoneAfterOneConnection {
 public:
  explicit DisplayGoneAfterOneConnection(int number) : path_("/tmp/.X11-unix/X" + std::to_string(number)) {
    fs::create_directories("/tmp/.X11-unix");
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    listening_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 8) == 0;
    if (listening_) serving_ = std::thread([this] { Serve(); });
  }
  ~DisplayGoneAfterOneConnection() {
    ::shutdown(listener_, SHUT_RDWR);  // ends the accept
    if (serving_.joinable()) serving_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
  }
  bool listening() const { return listening_; }

 private:
  void Serve() {
    for (bool first = true;; first = false) {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      if (first) AnswerSetup(peer);
      ::close(peer);
    }
  }
  // Reads the setup request (little-endian: its authorisation name and data, each padded to 4
  // bytes, follow its 12 bytes), answers success, and waits until the client has gone.
  static void AnswerSetup(int peer) {
    std::uint8_t head[12];
    if (!rs::test::read_exactly(peer, head, sizeof head)) return;
    const auto padded = [](std::size_t n) { return (n + 3) / 4 * 4; };
    std::vector<std::uint8_t> authorisation(padded(head[6] | head[7] << 8) + padded(head[8] | head[9] << 8));
    if (!authorisation.empty() && !rs::test::read_exactly(peer, authorisation.data(), authorisation.size())) return;
    // Success, protocol 11.0, and the 8 words of a server description without vendor, formats
    // or screens.
    std::uint8_t reply[8 + 32] = {1, 0, 11, 0, 0, 0, 8, 0};
    if (::send(peer, reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply)) return;
    std::uint8_t rest;
    while (::recv(peer, &rest, 1, 0) > 0) {
    }
  }

  std::string path_;
  int listener_ = -1;
  bool listening_ = false;
  std::thread serving_;
};

// The display goes away between a GUI program's check and the toolkit's own connection: the
// program says the same one line as when the check finds no display, and ends as then (adminlock
// with 1, raidgui with 0). Before, the toolkit aborted them (SIGABRT) with lines of its own.
TEST(MachineChecks, ADisplayThatGoesAwayAfterTheCheckIsSaidInTheSameOneLine) {
  rs::test::MachineRoot machine("checks");
  for (const GuiProgram& program : kGuiPrograms) {
    SCOPED_TRACE(program.name);
    int number = 7000 + static_cast<int>(::getpid() % 1000);
    while (fs::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
           fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
      ++number;
    }
    const DisplayGoneAfterOneConnection display(number);
    ASSERT_TRUE(display.listening());
    const std::string name = ":" + std::to_string(number);
    const rs::test::ToolRun r = rs::test::run_shell("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY='" + name +
                                                    "' SystemRoot='" + machine.path() + "' timeout 60 " +
                                                    rs::test::program_path(program.name) + " </dev/null");
    EXPECT_EQ(r.code, program.code) << r.out;
    EXPECT_EQ(r.out, no_display_line(program, name + " (DISPLAY)"));
  }
  EXPECT_FALSE(fs::exists(machine.path() + "/System32/drivers/etc/raidpass.val"));
}

TEST(MachineChecks, AnUnsetSystemRootNamesItsDefaultOnce) {
  if (rs::sys::is_machine_root(rs::sys::kDefaultMachineRoot)) GTEST_SKIP() << "this host has a machine at the default root";
  const bool existed = fs::exists(rs::sys::kDefaultMachineRoot);
  const rs::test::ToolRun r = run_on("", "raidsuite", "svc list");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(count_of(r.out, "SystemRoot is not set, so its default /var/lib/raidsuite was taken"), 1u) << r.out;
  EXPECT_TRUE(contains(r.out, "raidsuite machine init /var/lib/raidsuite")) << r.out;
  EXPECT_EQ(fs::exists(rs::sys::kDefaultMachineRoot), existed);
}

TEST(MachineChecks, MachineInitRefusesTheAddressOfARunningMachine) {
  rs::test::MachineRoot scratch("checks");
  const std::string m1 = scratch.path() + "/m1", s2 = scratch.path() + "/s2";
  const std::string address = rs::test::test_address("checks.SHARED").text();
  ASSERT_EQ(run_on("", "raidsuite", "machine init " + m1 + " --host M1 --address " + address).code, 0);
  ASSERT_EQ(run_on(m1, "raidsuite", "svc install ROLL_KEEPER").code, 0);
  const rs::test::ToolRun boot = run_on(m1, "raidsuite", "svc boot");
  ASSERT_EQ(boot.code, 0) << boot.out;
  const rs::test::ToolRun refused = run_on("", "raidsuite", "machine init " + s2 + " --host S2 --address " + address);
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_TRUE(contains(refused.out, "another machine on this host serves at " + address + " already (its port 1048 is taken)"))
      << refused.out;
  EXPECT_FALSE(fs::exists(s2));
  // The running machine's own address is no conflict: M1 made again keeps it.
  const rs::test::ToolRun again = run_on("", "raidsuite", "machine init " + m1 + " --host M1 --address " + address);
  EXPECT_EQ(again.code, 0) << again.out;

  EXPECT_EQ(run_on(m1, "raidsuite", "svc shutdown").code, 0);
  scratch.end_services();
}

// A machine without an address of its own serves at every address of the host: something
// listening on 1047 or 1048 at any of them (another machine at its own address) is in the way,
// as at an address of its own. Init refuses it and creates nothing; the machine takes an address
// of its own beside the other one, and all addresses once nothing else listens.
TEST(MachineChecks, MachineInitRefusesAllAddressesWhereAnotherMachineListens) {
  rs::test::MachineRoot scratch("checks");
  const std::string root = scratch.path() + "/m4";
  const std::string other = rs::test::test_address("checks.OTHER").text();
  // Nothing else listens on any address only in a network of the test's own: on an address
  // range of the shared one, other tests' servers may.
  const bool own_network = std::getenv(rs::test::kAddressRangeVariable) == nullptr;
  for (const std::uint16_t port : {1047, 1048}) {
    SCOPED_TRACE(port);
    const int listener = rs::test::listen_tcp(other, port, 4);
    ASSERT_GE(listener, 0);
    const rs::test::ToolRun refused = run_on("", "raidsuite", "machine init " + root + " --host M4");
    ::close(listener);
    EXPECT_EQ(refused.code, 1) << refused.out;
    EXPECT_TRUE(contains(refused.out, "something on this host listens on port " +
                                          (own_network ? std::to_string(port) + " " : std::string()))) << refused.out;
    EXPECT_TRUE(contains(refused.out, " already (another machine): a machine at all addresses serves on it")) << refused.out;
    EXPECT_FALSE(contains(refused.out, "is ready")) << refused.out;
    EXPECT_FALSE(fs::exists(root));
  }

  const int keeper = rs::test::listen_tcp(other, 1048, 4), server = rs::test::listen_tcp(other, 1047, 4);
  ASSERT_GE(keeper, 0);
  ASSERT_GE(server, 0);
  const std::string own = rs::test::test_address("checks.M4").text();
  const rs::test::ToolRun beside = run_on("", "raidsuite", "machine init " + root + " --host M4 --address " + own);
  EXPECT_EQ(beside.code, 0) << beside.out;
  EXPECT_TRUE(contains(beside.out, "is ready: M4 at " + own + ".")) << beside.out;
  ::close(keeper);
  ::close(server);
  if (!own_network) return;
  const std::string alone = scratch.path() + "/m5";
  const rs::test::ToolRun everywhere = run_on("", "raidsuite", "machine init " + alone + " --host M5");
  EXPECT_EQ(everywhere.code, 0) << everywhere.out;
  EXPECT_TRUE(contains(everywhere.out, "is ready: M5 at all addresses.")) << everywhere.out;
}

// A new address for a machine made before: refused while its services run (they serve and
// are registered at the old one); once it is shut down the address moves, its own line in its
// hosts file with it, each change said, and the machine boots at the new address and reaches its
// own registration server by its name.
TEST(MachineChecks, ANewAddressWaitsForTheShutdownAndTakesTheHostsLineAlong) {
  rs::test::MachineRoot scratch("checks");
  const std::string root = scratch.path() + "/m";
  const std::string hosts = root + "/System32/drivers/etc/hosts";
  const std::string old_address = rs::test::test_address("checks.RENAMED").text();
  const std::string new_address = rs::test::test_address("checks.RENAMED2").text();
  ASSERT_NO_FATAL_FAILURE(InstallMachine(root, "RENAMED", old_address, "8ld", "RENAMED\n"));
  ASSERT_EQ(run_on(root, "raidsuite", "svc boot").code, 0);
  const std::string init = "machine init " + root + " --host RENAMED --address " + new_address;

  const rs::test::ToolRun refused = run_on("", "raidsuite", init);
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_TRUE(contains(refused.out, "the machine's services run (RAID_SERVER, ROLL_KEEPER)")) << refused.out;
  EXPECT_TRUE(contains(run_on(root, "raidsuite", "machine show").out, "address:     " + old_address + "\n"));
  EXPECT_TRUE(contains(rs::test::read_file(hosts), old_address + "\tRENAMED\n"));

  ASSERT_EQ(run_on(root, "raidsuite", "svc shutdown").code, 0);
  const rs::test::ToolRun moved = run_on("", "raidsuite", init);
  EXPECT_EQ(moved.code, 0) << moved.out;
  EXPECT_TRUE(contains(moved.out, "Address " + old_address + " -> " + new_address + "\n")) << moved.out;
  EXPECT_TRUE(contains(moved.out, "Hosts file " + hosts + ": \"" + old_address + "\tRENAMED\" -> \"" + new_address +
                                      "\tRENAMED\"\n"))
      << moved.out;
  const std::string after = rs::test::read_file(hosts);
  EXPECT_TRUE(contains(after, "127.0.0.1\tlocalhost\n")) << after;
  EXPECT_TRUE(contains(after, new_address + "\tRENAMED\n")) << after;
  EXPECT_FALSE(contains(after, old_address)) << after;

  const rs::test::ToolRun boot = run_on(root, "raidsuite", "svc boot");
  EXPECT_EQ(boot.code, 0) << boot.out;
  EXPECT_EQ(run_on(root, "roll_call", "3 hostname").code, 0);
  EXPECT_TRUE(contains(rs::test::read_file(root + "/System32/drivers/etc/servlist.dat"), "RENAMED ("));
  EXPECT_FALSE(contains(run_on(root, "raidsuite", "events --source ROLL_CALL").out, "Error"));

  EXPECT_EQ(run_on(root, "raidsuite", "svc shutdown").code, 0);
  scratch.end_services();
}

// A machine that is its own registration server, renamed or moved while shut down: machine
// init takes the name in rollkeep.dat along (a name or an address, comments and the port
// kept), says so, and the next boot registers under the new name; a rollkeep.dat naming
// another server stays as it is.
TEST(MachineChecks, ANewHostNameOrAddressTakesTheMachinesOwnNameInRollkeepAlong) {
  rs::test::MachineRoot scratch("checks");
  const std::string root = scratch.path() + "/m";
  const std::string rollkeep = root + "/System32/drivers/etc/rollkeep.dat";
  const std::string old_address = rs::test::test_address("checks.REHOSTED").text();
  const std::string new_address = rs::test::test_address("checks.REHOSTED2").text();
  ASSERT_NO_FATAL_FAILURE(InstallMachine(root, "OLDNAME", old_address, "8ld", "# ours\noldname\n"));
  struct Step {
    std::string init;      // the options of machine init
    std::string before;    // rollkeep.dat before it
    std::string after;     // rollkeep.dat after it
    std::string said;      // what it says of rollkeep.dat, or ""
  };
  const Step steps[] = {
      {"--host NEWNAME", "# ours\noldname\n", "# ours\nNEWNAME\n", "oldname -> NEWNAME"},
      {"--address " + new_address, "  " + old_address + ":1048\n", "  " + new_address + ":1048\n",
       old_address + " -> " + new_address},
      {"--host OTHER", "ELSEWHERE\n", "ELSEWHERE\n", ""},
      {"--host NEWNAME", "OTHER\n", "NEWNAME\n", "OTHER -> NEWNAME"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.init);
    std::ofstream(rollkeep, std::ios::trunc) << step.before;
    const rs::test::ToolRun init = run_on("", "raidsuite", "machine init " + root + " " + step.init);
    EXPECT_EQ(init.code, 0) << init.out;
    EXPECT_EQ(rs::test::read_file(rollkeep), step.after);
    EXPECT_EQ(contains(init.out, "rollkeep.dat " + rollkeep + ": " + step.said + "\n"), !step.said.empty()) << init.out;
    EXPECT_EQ(contains(init.out, "rollkeep.dat"), !step.said.empty()) << init.out;
  }

  const rs::test::ToolRun boot = run_on(root, "raidsuite", "svc boot");
  EXPECT_EQ(boot.code, 0) << boot.out;
  EXPECT_EQ(run_on(root, "roll_call", "3 hostname").code, 0);
  EXPECT_TRUE(contains(rs::test::read_file(root + "/System32/drivers/etc/servlist.dat"), "NEWNAME ("));
  EXPECT_FALSE(contains(run_on(root, "raidsuite", "events --source ROLL_CALL").out, "Error"));
  EXPECT_EQ(run_on(root, "raidsuite", "svc shutdown").code, 0);
  scratch.end_services();
}

// An address that is not one of this host's: machine init refuses it and creates nothing; a
// machine whose address is changed to one afterwards (by hand, in its registry) boots at once
// and says that the address is not available here, not that it is taken. Binding to such an
// address fails on the host itself: nothing is sent off the machine.
TEST(MachineChecks, AnAddressThatIsNotThisHostsIsSaidAtInitAndAtBoot) {
  rs::test::MachineRoot scratch("checks");
  const std::string foreign = "10.1.2.3";
  const std::string refused_root = scratch.path() + "/far";
  const rs::test::ToolRun refused =
      run_on("", "raidsuite", "machine init " + refused_root + " --host FAR --address " + foreign);
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_TRUE(contains(refused.out, foreign + " is not an address of this host")) << refused.out;
  EXPECT_FALSE(fs::exists(refused_root));

  // No rollkeep.dat: the RAID server registers nowhere and connects to nothing.
  const std::string root = scratch.path() + "/m";
  ASSERT_EQ(run_on("", "raidsuite",
                   "machine init " + root + " --host MOVED --address " + rs::test::test_address("checks.MOVED").text())
                .code,
            0);
  ASSERT_EQ(run_on(root, "raidsuite", "emu create --preset 8ld").code, 0);
  ASSERT_EQ(run_on(root, "raidsuite", "svc install").code, 0);
  // reg add refuses what init refuses; the registry's file edited by hand takes it.
  const std::string identity = "'HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters'";
  const rs::test::ToolRun added = run_on(root, "raidsuite", "reg add " + identity + " /v IPAddress /d " + foreign + " /f");
  EXPECT_EQ(added.code, 1) << added.out;
  EXPECT_TRUE(contains(added.out, "ERROR: " + foreign + " is not an address of this host")) << added.out;
  EXPECT_TRUE(contains(added.out, "raidsuite machine init " + root)) << added.out;
  const std::string registry = root + "/System32/config/registry.txt";
  std::string text = rs::test::read_file(registry);
  const std::string value = "\"IPAddress\"=sz:\"" + rs::test::test_address("checks.MOVED").text() + "\"";
  const std::size_t at = text.find(value);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, value.size(), "\"IPAddress\"=sz:\"" + foreign + "\"");
  std::ofstream(registry, std::ios::trunc) << text;
  ASSERT_TRUE(contains(run_on(root, "raidsuite", "machine show").out, "address:     " + foreign + "\n"));

  const rs::test::ToolRun boot = run_on(root, "raidsuite", "svc boot");
  EXPECT_EQ(boot.code, 1) << boot.out;
  for (const std::string service : {"ROLL_KEEPER does not listen on its port 1048", "RAID_SERVER does not listen on its port 1047"}) {
    EXPECT_TRUE(contains(boot.out, service + " at " + foreign +
                                       ": the address is not one of this host's (error 10049, address not available)"))
        << boot.out;
  }
  EXPECT_FALSE(contains(boot.out, "taken")) << boot.out;
  // svc list's note names the same cause for each server, and what helps.
  const std::string listed = run_on(root, "raidsuite", "svc list").out;
  for (const std::string& server : {"ROLL_KEEPER at " + foreign + " port 1048", "RAID_SERVER at " + foreign + " port 1047"}) {
    EXPECT_TRUE(contains(listed, "\n  " + server +
                                     ": the address is not one of this host's (error 10049, address not available); "
                                     "svc boot cannot help: raidsuite svc shutdown, then raidsuite machine init " +
                                     root + " --address"))
        << listed;
  }
  EXPECT_FALSE(contains(listed, "taken")) << listed;
  // While the services run, the identity stays as it is, also through reg add.
  const rs::test::ToolRun renamed = run_on(root, "raidsuite", "reg add " + identity + " /v Hostname /d ELSEWHERE /f");
  EXPECT_EQ(renamed.code, 1) << renamed.out;
  EXPECT_TRUE(contains(renamed.out, "ERROR: the machine's services run (RAID_SERVER, ROLL_KEEPER)")) << renamed.out;
  EXPECT_TRUE(contains(run_on(root, "raidsuite", "machine show").out, "host name:   MOVED\n"));

  EXPECT_EQ(run_on(root, "raidsuite", "svc shutdown").code, 0);
  scratch.end_services();
}

TEST(MachineChecks, BootReportsARaidServerThatCannotListen) {
  rs::test::MachineRoot scratch("checks");
  const std::string root = scratch.path() + "/m";
  const std::string address = rs::test::test_address("checks.TAKEN").text();
  ASSERT_NO_FATAL_FAILURE(InstallMachine(root, "TAKEN", address, "both", "TAKEN\n"));

  // Another program listens at the machine's address on the RAID server's port.
  const int other = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(other, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(1047);
  ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &at.sin_addr), 1);
  ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(other, 4), 0);

  const rs::test::ToolRun boot = run_on(root, "raidsuite", "svc boot");
  EXPECT_EQ(boot.code, 1) << boot.out;
  EXPECT_TRUE(contains(boot.out, "RAID_SERVER does not listen on its port 1047 at " + address +
                                     ": another program or machine listens there (error 10048, address in use)"))
      << boot.out;
  EXPECT_FALSE(contains(boot.out, "ROLL_KEEPER does not listen")) << boot.out;
  // svc list and query mark the server that runs without listening, and it alone.
  const std::string listed = run_on(root, "raidsuite", "svc list").out;
  const auto line_of = [&](const std::string& name) {
    const std::size_t at = listed.find("\n" + name + " ");
    return at == std::string::npos ? std::string() : listed.substr(at + 1, listed.find('\n', at + 1) - at - 1);
  };
  EXPECT_TRUE(contains(line_of("RAID_SERVER"), " RUNNING ")) << listed;
  EXPECT_TRUE(contains(line_of("RAID_SERVER"), "(not listening on its port 1047)")) << listed;
  EXPECT_FALSE(contains(line_of("ROLL_KEEPER"), "not listening")) << listed;
  EXPECT_TRUE(contains(listed, "A server not listening on its port serves nobody:\n  RAID_SERVER at " + address +
                                   " port 1047: another program or machine listens there (error 10048, address in use); "
                                   "svc boot starts it again once the port is free"))
      << listed;
  EXPECT_TRUE(contains(run_on(root, "raidsuite", "svc query RAID_SERVER").out, "(not listening on its port 1047)"));
  ::close(other);
  // The other program has gone: the note says the port is free now.
  const std::string freed = run_on(root, "raidsuite", "svc list").out;
  EXPECT_TRUE(contains(freed, "\n  RAID_SERVER at " + address +
                                  " port 1047: the port was taken when it started and is free now; svc boot starts it "
                                  "again"))
      << freed;

  // The port is free again: the next boot starts the server that runs without its socket
  // again, and ends with 0 only once it listens.
  const rs::test::ToolRun again = run_on(root, "raidsuite", "svc boot");
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_TRUE(contains(again.out, "RAID_SERVER: RUNNING without listening on its port 1047: started again\n"
                                  "RAID_SERVER: STOPPED\nRAID_SERVER: RUNNING\n"))
      << again.out;
  EXPECT_TRUE(contains(again.out, "ROLL_KEEPER: already RUNNING")) << again.out;
  EXPECT_TRUE(accepts(at)) << "nothing listens on 1047";
  EXPECT_FALSE(contains(run_on(root, "raidsuite", "svc list").out, "not listening"));
  // The server that did not listen had left the list already: its stop unregisters nothing.
  const std::string events = run_on(root, "raidsuite", "events").out;
  EXPECT_FALSE(contains(events, "UnRegister Server Failed.")) << events;

  EXPECT_EQ(run_on(root, "raidsuite", "svc shutdown").code, 0);
  scratch.end_services();
}

// A rollkeep.dat naming a registration server that cannot be reached: the RAID server serves
// on unregistered (roll_call's Error record says why), and the boot, which still ends with 0
// since every server listens, says so in one line; a boot whose server registers says nothing.
TEST(MachineChecks, BootSaysInOneLineThatTheRaidServerCouldNotRegister) {
  rs::test::MachineRoot scratch("checks");
  const std::string root = scratch.path() + "/m";
  const std::string nowhere = rs::test::test_address("checks.NOWHERE").text();
  ASSERT_NO_FATAL_FAILURE(InstallMachine(root, "UNREGISTERED", rs::test::test_address("checks.UNREGISTERED").text(),
                                         "8ld", nowhere + "\n"));
  const rs::test::ToolRun boot = run_on(root, "raidsuite", "svc boot");
  EXPECT_EQ(boot.code, 0) << boot.out;
  EXPECT_TRUE(contains(boot.out, "RAID_SERVER: RUNNING\nRAID_SERVER runs unregistered: Registration failed: cannot reach "
                                 "Registration Server " + nowhere + ". (raidsuite events --source ROLL_CALL)\n"))
      << boot.out;
  EXPECT_EQ(count_of(boot.out, "unregistered"), 1u) << boot.out;

  // Its own registration server instead: the server registers, and the boot says nothing of it.
  std::ofstream(root + "/System32/drivers/etc/rollkeep.dat", std::ios::trunc) << "UNREGISTERED\n";
  ASSERT_EQ(run_on(root, "raidsuite", "svc stop RAID_SERVER").code, 0);
  const rs::test::ToolRun again = run_on(root, "raidsuite", "svc boot");
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_TRUE(contains(again.out, "RAID_SERVER: RUNNING\n")) << again.out;
  EXPECT_FALSE(contains(again.out, "unregistered")) << again.out;

  EXPECT_EQ(run_on(root, "raidsuite", "svc shutdown").code, 0);
  scratch.end_services();
}

// A RAID server that ends as it starts is not taken for one whose address is taken: the boot
// gives the reason the server logged.
TEST(MachineChecks, BootGivesTheReasonOfARaidServerThatEnded) {
  rs::test::MachineRoot scratch("checks");
  const std::string root = scratch.path() + "/m";
  const std::string address = rs::test::test_address("checks.ENDED").text();
  ASSERT_NO_FATAL_FAILURE(InstallMachine(root, "ENDED", address, "8ld", ""));  // rollkeep.dat names no server

  const rs::test::ToolRun boot = run_on(root, "raidsuite", "svc boot");
  EXPECT_EQ(boot.code, 1) << boot.out;
  EXPECT_TRUE(contains(boot.out, "RAID_SERVER ended as it started: ")) << boot.out;
  EXPECT_TRUE(contains(boot.out, "Registration failed")) << boot.out;
  EXPECT_FALSE(contains(boot.out, "is the address taken")) << boot.out;

  EXPECT_EQ(run_on(root, "raidsuite", "svc shutdown").code, 0);
  scratch.end_services();
}

// The version of each server needs no machine.
TEST(MachineChecks, TheServersTellTheirVersionWithoutAMachine) {
  rs::test::MachineRoot scratch("checks");
  const std::string missing = scratch.path() + "/typo";
  const Command versions[] = {{"raidserver", "-ver", 0}, {"roll_keep", "-VER", 0}};
  for (const Command& c : versions) {
    SCOPED_TRACE(c.program);
    const rs::test::ToolRun r = run_on(missing, c.program, c.args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "Version # : ")) << r.out;
    EXPECT_FALSE(contains(r.out, "machine init")) << r.out;
  }
  EXPECT_FALSE(fs::exists(missing));
}

// A machine root typed relative to the current directory, as SystemRoot and as --root: the
// services run from it as from an absolute one, and their programs are found where they are.
TEST(MachineChecks, ARelativeRootServesAsAnAbsoluteOne) {
  rs::test::MachineRoot scratch("checks");
  const std::string address = rs::test::test_address("checks.RELATIVE").text();
  const std::string in_scratch = "cd '" + scratch.path() + "' && ";
  const auto tool = [&](const std::string& args) {
    return rs::test::run_shell(in_scratch + "env -u SystemRoot " + rs::test::program_path("raidsuite") + " " + args +
                               " </dev/null");
  };
  ASSERT_EQ(tool("machine init m2rel --host RELATIVE --address " + address).code, 0);
  ASSERT_EQ(tool("--root m2rel emu create --preset 8ld").code, 0);
  std::ofstream(scratch.path() + "/m2rel/System32/drivers/etc/rollkeep.dat") << "RELATIVE\n";
  ASSERT_EQ(tool("svc install --root m2rel").code, 0);
  const rs::test::ToolRun boot = tool("--root m2rel svc boot");
  EXPECT_EQ(boot.code, 0) << boot.out;
  EXPECT_TRUE(contains(boot.out, "RAID_SERVER: RUNNING\n")) << boot.out;
  EXPECT_FALSE(contains(boot.out, "missing")) << boot.out;
  const rs::test::ToolRun list =
      rs::test::run_shell(in_scratch + "SystemRoot=m2rel " + rs::test::program_path("raidsuite") + " svc list");
  EXPECT_TRUE(contains(list.out, "RAID_SERVER")) << list.out;
  EXPECT_FALSE(contains(list.out, "not listening")) << list.out;
  EXPECT_EQ(tool("--root m2rel svc shutdown").code, 0);
  scratch.end_services();
}

// A RAID server that reported RUNNING opens its port once it has registered: until it has had
// its start (here a registration server that takes the connection and never answers holds it
// for roll_call's 5 s), svc list says it is starting, not that its port was taken.
TEST(MachineChecks, ListSaysAServerIsStartingUntilItHasHadItsStart) {
  rs::test::MachineRoot scratch("checks");
  const std::string root = scratch.path() + "/m";
  const std::string mute = rs::test::test_address("checks.STARTING.mute").text();
  const int listener = rs::test::listen_tcp(mute, 1048, 4);
  ASSERT_GE(listener, 0);
  ASSERT_NO_FATAL_FAILURE(
      InstallMachine(root, "STARTING", rs::test::test_address("checks.STARTING").text(), "8ld", mute + "\n"));
  ASSERT_EQ(run_on(root, "raidsuite", "svc start RAID_SERVER").code, 0);
  const rs::test::ToolRun list = run_on(root, "raidsuite", "svc list");
  EXPECT_TRUE(contains(list.out, "(starting: not listening on its port 1047 yet)")) << list.out;
  EXPECT_FALSE(contains(list.out, "was taken")) << list.out;
  EXPECT_FALSE(contains(list.out, "serves nobody")) << list.out;
  // Once it has had its start it listens.
  EXPECT_TRUE(rs::test::eventually([&] { return !contains(run_on(root, "raidsuite", "svc list").out, "listening"); },
                                   std::chrono::seconds(60)));
  ::close(listener);
  EXPECT_EQ(run_on(root, "raidsuite", "svc shutdown").code, 0);
  scratch.end_services();
}

}  // namespace
