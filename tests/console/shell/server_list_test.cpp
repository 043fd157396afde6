// The server list and the login against real programs: raidserver over TCP, a server of the
// ONC RPC route, the registration server's list, a second console holding full access, and a
// drive failure reaching the main window through the main loop.
#include <cstring>
#include <fstream>
#include <memory>

#include "adapter/password_file.h"
#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/notify_queue.h"
#include "console/access/ntrc/local_exec.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/main_loop.h"
#include "console/ui/server_list.h"
#include "console/ui/shell_engine_services.h"
#include "platform/system/machine.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/access/rpc_test_server.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace {

using enginetest::EngineMachine;

// The administrator password written into each server's raidpass.val and given at a correct login;
// the wrong-password cases pass "wrong" against it.
constexpr char kPassword[] = "Secret-42";

// The console's own machine: a root with emulated adapters and a hosts file naming the
// servers of the test.
class ServerListTest : public ShellTest {
 protected:
  // The engine's globals are reset before the services are installed, so each test starts with no
  // session or list left by the one before.
  ServerListTest() {
    reset_engine_globals();
    set_engine_services(&services);
    console.enter();
    // The console's identity is what the local list names: the local test expects the entry
    // "CONSOLE(LOCAL)".
    rs::sys::set_machine_identity("CONSOLE", rs::test::test_address("server_list.CONSOLE").text());
    ::setenv("PATH", (std::string(RAIDSUITE_BIN_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
    // The requests go to this fixture's queue unless a test points them elsewhere, as the
    // drive-failure test does with its main window's queue.
    TheRequestQueue = &queue;
  }
  // Tests create TheServerList with new. It is deleted and every global pointer cleared, so the
  // next test meets none of them.
  ~ServerListTest() override {
    delete TheServerList;
    TheServerList = nullptr;
    TheRequestQueue = nullptr;
    // The RPC opener set in the RPC test captures that test's locals by reference. It is cleared
    // here so that no later list calls it after they are gone.
    ServerList::set_rpc_opener(nullptr);
    CloseLocalLayer();
    set_engine_services(nullptr);
  }

  // A raidserver machine whose raidpass.val holds kPassword, known to the console by name.
  std::unique_ptr<EngineMachine> Server(const std::string& name) {
    // Each server gets its own test address, derived from "engine." and its name, and an emulator
    // preset.
    auto machine = std::make_unique<EngineMachine>(name, rs::test::test_address("engine." + name), "8ld");
    EXPECT_EQ(write_admin_password_to(machine->root() + "/System32/drivers/etc/raidpass.val", kPassword),
              RaidpassWrite::ok);
    machine->Start();
    // The console's root is entered again once the server runs, so the login that follows works on
    // the console's machine.
    console.enter();
    AddHost(machine->address(), name);
    return machine;
  }
  // Appended rather than rewritten, so a test can name several servers in one hosts file.
  void AddHost(const std::string& address, const std::string& name) {
    std::ofstream(console.path() + "/System32/drivers/etc/hosts", std::ios::app) << address << " " << name << "\n";
  }
  // The list is made on the first open with that name; later opens in the same test reuse it, and
  // the destructor deletes it.
  bool Open(const char* name, const char* password) {
    if (TheServerList == nullptr) TheServerList = new ServerList(name);
    return TheServerList->OpenByName(name, password, nullptr);
  }

  ShellEngineServices services;
  rs::test::MachineRoot console{"shell-console"};
  RequestQueue queue;
};

// Checks a TCP login with the right password, then a wrong one that ends in Cancel.
TEST_F(ServerListTest, TcpLoginTakesTheRightPasswordAndAsksAgainForAWrongOne) {
  auto server = Server("LOGINTCP");
  ASSERT_TRUE(Open("LOGINTCP", kPassword));
  EXPECT_TRUE(TheServerList->HasSocket());
  EXPECT_EQ(SessionOpen, 1);
  EXPECT_STREQ(TheServerList->Current()->name, "LOGINTCP");
  EXPECT_TRUE(windows->fronts.empty()) << "no password window";
  ASSERT_TRUE(TheServerList->Close());

  // A wrong password: the password window names the server; OK on an empty field is refused
  // again, Cancel ends the login with the session closed.
  backend.QueueInput(kit::KitEvent(777));
  backend.QueueInput(kit::KitEvent(14001));
  backend.QueueInput(kit::KitEvent(777));
  backend.QueueInput(kit::KitEvent(14002));
  // A lower-case name still finds the server entered in upper case, and the prompts show the
  // listed name.
  EXPECT_FALSE(Open("logintcp", "wrong")) << "names match ignoring case";
  EXPECT_EQ(windows->fronts, (std::vector<std::string>{"PASSWD_WINDOW", "PASSWD_WINDOW"}));
  EXPECT_EQ(windows->prompts, (std::vector<std::string>{"LOGINTCP", "LOGINTCP"}));
  EXPECT_EQ(TheServerList->Current(), nullptr);
  EXPECT_EQ(SessionOpen, 0);
  EXPECT_EQ(windows->First(), nullptr);
  EXPECT_TRUE(Boxes().empty());
}

// Checks a login carried over ONC RPC when the name leads to no TCP raidserver.
TEST_F(ServerListTest, RpcLoginWhenNoTcpServerAnswers) {
  // The RPC server carries each call to this machine's own adapter layer, which checks the
  // password against this root's raidpass.val.
  ASSERT_EQ(write_admin_password(kPassword), RaidpassWrite::ok);
  ASSERT_EQ(console.emu({"create", "--preset", "8ld"}), 0);
  const std::string rpc_address = rs::test::test_address("server_list.RPCHOST").text();
  enginetest::RemoteExecServer rpc(rpc_address, [](const enginetest::RemoteExecCall& call) {
    // The buffer holds the larger of maxdata and datasz, plus four bytes, with the request copied
    // to its front. For example, maxdata 100 and datasz 12 give 104 bytes. exec_cmd then sets
    // datasz to the answer's length, and the buffer is cut to that.
    std::vector<std::uint8_t> data(std::max<std::uint32_t>(call.maxdata, call.datasz) + 4);
    std::copy(call.data.begin(), call.data.end(), data.begin());
    std::uint32_t datasz = call.datasz;
    enginetest::RemoteExecAnswer answer;
    answer.status = exec_cmd(static_cast<std::uint32_t>(call.cmd), call.param1, call.param2, call.param3,
                             static_cast<std::uint32_t>(call.maxdata), &datasz, data.data());
    data.resize(datasz);
    answer.data = data;
    answer.maxdata = call.maxdata;
    return answer;
  });
  ASSERT_TRUE(rpc.ok());
  AddHost(rpc_address, "RPCHOST");
  std::vector<std::string> opened;
  // The opener records each name it is asked to open and connects to the RPC server's UDP port.
  ServerList::set_rpc_opener([&](const char* name) {
    opened.push_back(name);
    return pv_open_transport(rpc_address.c_str(), 0, 0, rpc.udp_port());
  });

  ASSERT_TRUE(Open("RPCHOST", kPassword));
  EXPECT_FALSE(TheServerList->HasSocket()) << "the calls go over RPC";
  EXPECT_EQ(opened, std::vector<std::string>{"RPCHOST"});
  ASSERT_TRUE(TheServerList->Close());

  // A single queued event answers the one password window that the wrong password brings.
  backend.QueueInput(kit::KitEvent(14002));
  EXPECT_FALSE(Open("RPCHOST", "wrong"));
  EXPECT_EQ(TheServerList->Current(), nullptr);
  int checks = 0;
  // There are two password checks over RPC: the right login and the wrong one.
  for (const enginetest::RemoteExecCall& call : rpc.Calls()) checks += TrcOpcode(call.cmd) == TRC_CHECK_PASSWORD;
  EXPECT_EQ(checks, 2);
}

// Checks that a console is offered view-only access while another client holds full access.
TEST_F(ServerListTest, ViewOnlyWhenAnotherConsoleHoldsFullAccess) {
  auto server = Server("VIEWSRV");
  // Another console's full-access session.
  const int other = rs::test::connect_tcp(server->address(), 1047);
  ASSERT_GE(other, 0);
  const char name[] = "VIEWSRV";
  AdapterCallHeader header{TrcCommandWord(TRC_OPEN_SESSION, 0), TRC_ACCESS_FULL, 0, 0, sizeof name, sizeof name};
  ASSERT_EQ(::send(other, &header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
  ASSERT_EQ(::send(other, name, sizeof name, 0), static_cast<ssize_t>(sizeof name));
  // The reply is read as a status followed by the length of what follows. The rest is read out so
  // that the next reply starts at its own header.
  std::uint32_t reply[2] = {};
  ASSERT_TRUE(rs::test::read_exactly(other, reply, sizeof reply));
  ASSERT_EQ(reply[0], 0u);
  std::vector<std::uint8_t> rest(reply[1]);
  ASSERT_TRUE(rs::test::read_exactly(other, rest.data(), rest.size()));
  // Its password checked: full access opened without one would be taken over by a console
  // that passes the check.
  PasswordRecord record{};
  // The record is zero-filled and the copy stops one byte short, so the password always ends in a
  // zero byte before it is scrambled.
  std::strncpy(record.password, kPassword, sizeof record.password - 1);
  scramble_password(record.password);
  AdapterCallHeader check{TrcCommandWord(TRC_CHECK_PASSWORD, 0), 0, 0, 0, 0, sizeof record};
  ASSERT_EQ(::send(other, &check, sizeof check, 0), static_cast<ssize_t>(sizeof check));
  ASSERT_EQ(::send(other, &record, sizeof record, 0), static_cast<ssize_t>(sizeof record));
  ASSERT_TRUE(rs::test::read_exactly(other, reply, sizeof reply));
  ASSERT_EQ(reply[0], 0u);

  // The user accepts view-only access; no password is asked, not even a wrong one.
  backend.services.messageAnswers.push_back(kit::MessageAnswer::Yes);
  ASSERT_TRUE(Open("VIEWSRV", "wrong"));
  EXPECT_EQ(AccessMode, TRC_ACCESS_VIEW_ONLY);
  ASSERT_EQ(backend.services.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.services.messageBoxes[0].buttons, kit::MessageButtons::YesNo);
  EXPECT_TRUE(windows->fronts.empty());
  ::close(other);
}

// Checks the list built from a registration server, and what happens when the current server
// leaves that list.
TEST_F(ServerListTest, TheRegistrationServerListsThreeMachinesAndDropsOneThatLeaves) {
  // The registration server and three RAID server machines that registered with it; ALPHA
  // runs its raidserver.
  rs::test::MachineRoot keeper{"shell-keeper"};
  // This is static so that the lambdas below can use it without a capture list.
  static const std::string keeper_address = rs::test::test_address("server_list.keeper").text();
  rs::test::Child keeper_process;
  {
    // The identity is set only while the keeper's root is current; the scope restores the previous
    // root afterwards.
    rs::test::ScopedSystemRoot scoped(keeper.path());
    rs::sys::set_machine_identity("keeper", keeper_address);
  }
  keeper_process = rs::test::start_service_program("ROLL_KEEPER", "roll_keep", {}, keeper.path(), keeper.path() + "/out", keeper.path() + "/err");
  // Waits until the registration server accepts connections, so the registrations below do not
  // race its start.
  ASSERT_TRUE(rs::test::eventually([] { return rs::test::accepting(keeper_address, 1048); }, std::chrono::seconds(60)));
  auto point_at_keeper = [](const std::string& root) {
    std::ofstream(root + "/System32/drivers/etc/hosts") << keeper_address << " keeper\n";
    std::ofstream(root + "/System32/drivers/etc/rollkeep.dat") << "# the registration server\n\tkeeper:1048\n";
  };
  // Runs roll_call on that machine's root and gives back how it ended. "1" registers the host and
  // "0" takes it off the list.
  auto roll_call = [](const std::string& root, const char* operation) {
    rs::test::Child child = rs::test::start_program("roll_call", {operation, "hostname"}, root, root + "/out", "");
    return child.wait();
  };
  EngineMachine alpha("ALPHA", rs::test::test_address("engine.server_list.ALPHA"), "8ld");
  ASSERT_EQ(write_admin_password_to(alpha.root() + "/System32/drivers/etc/raidpass.val", kPassword),
            RaidpassWrite::ok);
  point_at_keeper(alpha.root());
  ASSERT_EQ(roll_call(alpha.root(), "1"), 0);
  alpha.Start();
  // BRAVO and CHARLIE only register; they run no raidserver, so they are listed but never opened.
  std::vector<std::unique_ptr<rs::test::MachineRoot>> others;
  for (const char* host : {"BRAVO", "CHARLIE"}) {
    others.push_back(std::make_unique<rs::test::MachineRoot>("shell-server"));
    {
      rs::test::ScopedSystemRoot scoped(others.back()->path());
      rs::sys::set_machine_identity(host, rs::test::test_address(std::string("server_list.") + host).text());
    }
    point_at_keeper(others.back()->path());
    ASSERT_EQ(roll_call(others.back()->path(), "1"), 0);
  }
  console.enter();
  point_at_keeper(console.path());
  AddHost(alpha.address(), "ALPHA");

  // With no name, the list is taken from the registration server.
  TheServerList = new ServerList(nullptr);
  ASSERT_TRUE(TheServerList->IsAvailable());
  EXPECT_FALSE(TheServerList->IsLocal());
  std::vector<std::string> names;
  // The entries end at one with an empty name, and each entry's index is its position. The names
  // are sorted afterwards because the test does not rely on the order in which the server gives
  // them.
  for (const ServerEntry* e = TheServerList->Entries(); e->name[0] != '\0'; ++e) {
    names.push_back(e->name);
    EXPECT_STREQ(e->logo, "NT") << e->name;
    EXPECT_EQ(e->index, static_cast<int>(names.size()) - 1);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));

  // ALPHA stays current while it is listed; once it has left the list its session ends.
  ASSERT_TRUE(TheServerList->OpenByName("ALPHA", kPassword, nullptr));
  EXPECT_TRUE(TheServerList->Refresh());
  ASSERT_NE(TheServerList->Current(), nullptr);
  EXPECT_STREQ(TheServerList->Current()->name, "ALPHA");
  ASSERT_EQ(roll_call(alpha.root(), "0"), 0);
  // The console's root is made current again after roll_call ran on ALPHA's root.
  console.enter();
  // Once ALPHA has left, Refresh fails and ends its session, leaving no current server.
  EXPECT_FALSE(TheServerList->Refresh());
  EXPECT_EQ(TheServerList->Current(), nullptr);
  EXPECT_FALSE(TheServerList->IsAvailable());
  EXPECT_EQ(SessionOpen, 0);
  keeper_process.signal(SIGTERM);
  EXPECT_TRUE(keeper_process.wait().has_value());
}

// With no rollkeep.dat in the console's root, the list holds only this machine, opened through the
// local adapter layer.
TEST_F(ServerListTest, WithoutARegistrationServerThisMachineIsOpenedLocally) {
  ASSERT_EQ(write_admin_password(kPassword), RaidpassWrite::ok);
  ASSERT_EQ(console.emu({"create", "--preset", "8ld"}), 0);
  TheServerList = new ServerList(nullptr);
  ASSERT_TRUE(TheServerList->IsLocal());
  ASSERT_EQ(TheServerList->Count(), 1);
  EXPECT_STREQ(TheServerList->Entries()[0].name, "CONSOLE(LOCAL)");
  EXPECT_STREQ(TheServerList->Entries()[0].logo, "NT");

  ASSERT_TRUE(TheServerList->Open(0, kPassword, nullptr));
  EXPECT_EQ(SessionOpen, 1);
  ASSERT_TRUE(TheServerList->Close());
  // A wrong password: the password window; Cancel closes the local session.
  backend.QueueInput(kit::KitEvent(777));
  backend.QueueInput(kit::KitEvent(14002));
  EXPECT_FALSE(TheServerList->Open(0, "wrong", nullptr));
  EXPECT_EQ(windows->fronts, std::vector<std::string>{"PASSWD_WINDOW"});
  EXPECT_EQ(SessionOpen, 0);
  EXPECT_EQ(TheServerList->Current(), nullptr);
}

// The main window of these tests notes what the main loop hands it.
struct RecordingMain : MainRaidWindow {
  // The window is given a one-entry, zero-filled ServerEntry array.
  RecordingMain() : MainRaidWindow(MAIN_WINDOW_NAME, new ServerEntry[1]()) {}
  void RefreshView(int type) override { refreshes.push_back(type); }
  int Event(const kit::KitEvent& event) override {
    // Only events of type 0 that carry a code or a value are recorded, so empty events are not
    // mistaken for a delivered change.
    if (event.type == 0 && (event.rawCode != 0 || event.value != 0)) delivered.push_back({event.rawCode, event.value});
    return MainRaidWindow::Event(event);
  }
  std::vector<int> refreshes;
  std::vector<std::pair<int, int>> delivered;
};

// Checks that a drive failure on the server reaches the main window through the main loop's timer
// ticks.
TEST_F(ServerListTest, AFailedDriveReachesTheMainWindowAtTheNextTick) {
  auto server = Server("NOTIFY");
  auto main = std::make_unique<RecordingMain>();
  // The main window's queue replaces the fixture's, so the queue the ticks run is the one whose
  // polls produce notifications.
  TheRequestQueue = &main->Queue();
  windows->Add(main.get());
  windows->SetMainWindow(main.get());
  ASSERT_TRUE(Open("NOTIFY", kPassword));
  // Priming gives the server a snapshot to compare against; without it the failure could not show
  // as a change.
  PollState = POLL_PRIME;
  main->Queue().run_requests();  // primes the server's snapshot
  PollState = POLL_IDLE;

  // Drive 1 of channel 0 is failed, which matches the pair {0, 1} expected as delivered.
  ASSERT_EQ(server->Emu({"fail", "0", "1"}), 0);
  const kit::KitEvent tick = kit::RawEvent(main->Handle(), kit::WM_TIMER, MAIN_TIMER_ID);
  // Every fourth tick runs the queue and its change poll; the tick after that run hands the
  // change to the main window.
  bool seen = false;
  // Forty ticks allow ten runs of the queue at one run every fourth tick.
  for (int i = 0; i < 40 && !seen; ++i) {
    main_loop_pass(*windows, *main, tick);
    seen = !main->delivered.empty();
    // A notification found waiting must be delivered, exactly once, by the very next tick.
    if (!seen && notify_queue() != nullptr && !notify_queue()->empty()) {
      main_loop_pass(*windows, *main, tick);
      ASSERT_EQ(main->delivered.size(), 1u) << "a waiting notification is delivered at the next tick";
      seen = true;
    }
  }
  ASSERT_TRUE(seen);
  EXPECT_EQ(main->delivered[0], (std::pair<int, int>{0, 1}));
  EXPECT_EQ(main->refreshes, std::vector<int>{2});
  EXPECT_EQ(PollState, POLL_IDLE);
  windows->Subtract(main.get());
  // The list is deleted while the main window still exists; the fixture's destructor then finds
  // nullptr and deletes nothing.
  delete TheServerList;
  TheServerList = nullptr;
}

}  // namespace
