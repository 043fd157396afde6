// raidgui on a real X server reaching a server through the registration server's host: the
// console's machine knows only that host (its gateway), whose raidserver relays the session to
// the server it picks. The gateway ends a connection left idle; the console opens it again.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "adapter/password_file.h"
#include "platform/system/clock.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

// Whether a connection of this network to address:port has been ended by that peer and not
// yet closed here (CLOSE_WAIT in /proc/net/tcp).
bool EndedByPeer(const std::string& address, std::uint16_t port) {
  in_addr binary{};
  if (::inet_pton(AF_INET, address.c_str(), &binary) != 1) return false;
  char remote[16];
  std::snprintf(remote, sizeof remote, "%08X:%04X", binary.s_addr, port);
  std::istringstream table(rs::test::read_file("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, peer, state;
    fields >> slot >> local >> peer >> state;
    if (peer == remote && state == "08") return true;
  }
  return false;
}

class GatewayOnXTest : public MainWindowOnXTest {
 protected:
  // The servers' clocks run ten times as fast: the gateway ends an idle connection after 61
  // of its one-second ticks, 6 s here.
  static constexpr double kClockScale = 10;

  // A server machine: its clock scale, the two servers in its hosts file, rollkeep.dat naming
  // the gateway, the administrator password; registered with the gateway's registration
  // server, then its raidserver started.
  void Prepare(enginetest::EngineMachine& server) {
    server.Enter();
    ASSERT_TRUE(rs::sys::set_clock_scale(kClockScale));
    const std::string etc = server.root() + "/System32/drivers/etc";
    std::ofstream(etc + "/hosts") << gateway.address() << " GWONE\n" << behind.address() << " GWTWO\n";
    std::ofstream(etc + "/rollkeep.dat") << "GWONE:1048\n";
    ASSERT_EQ(write_admin_password_to(etc + "/raidpass.val", kPassword), RaidpassWrite::ok);
  }
  static void Register(enginetest::EngineMachine& server) {
    Child roll_call = rs::test::start_program("roll_call", {"1", "hostname"}, server.root(), server.root() + "/rc", "");
    ASSERT_EQ(roll_call.wait(), 0);
  }

  enginetest::EngineMachine gateway{"GWONE", rs::test::test_address("raidgui.gateway.one"), "8ld"};
  enginetest::EngineMachine behind{"GWTWO", rs::test::test_address("raidgui.gateway.two"), "40ld"};
};

TEST_F(GatewayOnXTest, AServerBehindTheGatewayOpensAfterTheGatewayEndedTheIdleConnection) {
  ASSERT_NO_FATAL_FAILURE(Prepare(gateway));
  ASSERT_NO_FATAL_FAILURE(Prepare(behind));
  Child keeper = rs::test::start_service_program("ROLL_KEEPER", "roll_keep", {}, gateway.root(),
                                                 gateway.root() + "/keeper.out", gateway.root() + "/keeper.err");
  ASSERT_TRUE(rs::test::eventually([&] { return rs::test::accepting(gateway.address(), 1048); }, std::chrono::seconds(60)));
  // GWTWO registered first: the selection offers it first.
  ASSERT_NO_FATAL_FAILURE(Register(behind));
  ASSERT_NO_FATAL_FAILURE(Register(gateway));
  behind.Start();
  gateway.Start();
  // The console's machine knows the gateway alone.
  std::ofstream(root.path() + "/System32/drivers/etc/hosts") << gateway.address() << " GWONE\n";
  std::ofstream(root.path() + "/System32/drivers/etc/rollkeep.dat") << "GWONE:1048\n";

  Child console = Start({});
  const std::string selection = display.wait_window("Select a Server", console.pid());
  ASSERT_FALSE(selection.empty()) << console.errors();
  // The user waits in the selection: the gateway ends the connection the console made at start.
  ASSERT_TRUE(rs::test::eventually([&] { return EndedByPeer(gateway.address(), 1047); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(200)))
      << "the gateway keeps the idle connection";
  display.click(selection, 336 + 95, 139);  // the password field
  display.type(selection, kPassword);
  ASSERT_TRUE(ClickAway(selection, 309, 303));  // OK
  const std::string main = display.wait_window(kMainTitle, console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(main.empty()) << console.errors();
  Park(main);
  ASSERT_TRUE(TreesFilled(main)) << "GWTWO was not opened through the gateway";
  Shot("raidgui_through_gateway", main);
  ExitFromMenu(console, main, 0);
  keeper.signal(SIGTERM);
  EXPECT_TRUE(keeper.wait().has_value());
}

}  // namespace
