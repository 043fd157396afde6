// Sessions and access rules through the real server: 157 and 158, the password check,
// refusals that never reach the firmware, and the idle time-out.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "adapter/session_table.h"
#include "adapter/trc.h"
#include "platform/system/kernel_object.h"
#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/waits.h"

namespace srvtest {
namespace {

constexpr std::uint32_t kPasswordRefused = 0xFFFFFFFF;
constexpr std::uint8_t kStartRebuild = 0x08;
constexpr std::uint8_t kGetRebuildRate = 0x23;
constexpr std::uint8_t kSetRebuildRate = 0x24;
constexpr std::uint32_t kReadLog = 252;
constexpr std::int32_t kRelayedOpen = 255;  // param2 of a session open a relay sends

bool JournalHasOpcode(const TestMachine& machine, std::uint8_t opcode) {
  char needle[16];
  std::snprintf(needle, sizeof needle, "op=0x%02x", opcode);
  const std::vector<std::string> lines = machine.Journal();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

// "RAID_ALL_ACCESS" as a console in local mode holds it; empty when it exists already.
rs::sys::UniqueHandle TakeLocalFullAccess(const TestMachine& machine) {
  machine.Enter();
  rs::sys::UniqueHandle handle(CreateSemaphore(nullptr, 0, 1, "RAID_ALL_ACCESS"));
  if (GetLastError() == ERROR_ALREADY_EXISTS) handle.reset();
  return handle;
}

TEST(RaidserverSessions, FullAccessTakenAndNoViewOnlySlotLeft) {
  TestMachine machine("SESS", rs::test::test_address("raidserver.SESS"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  Client full(machine.address());
  ASSERT_EQ(full.Open("sess", TRC_ACCESS_FULL).status, TRC_ST_OK);
  EXPECT_EQ(full.Open("SESS", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_FAILED)
      << "a connection holds one session";
  ASSERT_EQ(full.CheckPassword("secret").status, TRC_ST_OK);

  Client second(machine.address());
  EXPECT_EQ(second.Open("SESS", TRC_ACCESS_FULL_ALT).status, TRC_ST_FULL_ACCESS_TAKEN);

  std::vector<std::unique_ptr<Client>> viewers;
  for (std::uint32_t slot = 1; slot <= 63; ++slot) {
    viewers.push_back(std::make_unique<Client>(machine.address()));
    const Reply reply = viewers.back()->Open("SESS", TRC_ACCESS_VIEW_ONLY);
    ASSERT_EQ(reply.status, TRC_ST_OK);
    EXPECT_EQ(reply.word(), slot);
  }
  EXPECT_EQ(second.Open("SESS", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_NO_SESSION_SLOT);

  // A session belongs to its connection: another one cannot close or poll it.
  EXPECT_EQ(second.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_FAILED);
  EXPECT_EQ(second.Call(TRC_POLL_CHANGES, 5, 0, 0, 20).status, TRC_ST_FAILED);

  // A console in local mode that holds full access on the machine also refuses the open.
  ASSERT_EQ(full.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
  {
    rs::sys::UniqueHandle local = TakeLocalFullAccess(machine);
    ASSERT_TRUE(local);
    EXPECT_EQ(second.Open("SESS", TRC_ACCESS_FULL).status, TRC_ST_FULL_ACCESS_TAKEN);
  }
  EXPECT_EQ(second.Open("SESS", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(second.CheckPassword("secret").status, TRC_ST_OK);
  EXPECT_FALSE(TakeLocalFullAccess(machine)) << "the checked session now holds RAID_ALL_ACCESS";
}

// One address holding most view-only sessions keeps no other console out once all are taken: a
// view-only open from an address holding fewer takes the place of that address's session idle
// longest, which is closed (its keep-alive is refused as an ended session's), while that address
// gets no more. Relayed sessions count for their relay, the connection's peer, whatever console
// they name: naming the hog gives the relay no less, and the hog no more. The full-access
// session is no view-only place.
TEST(RaidserverSessions, OneAddressHoldingEveryViewOnlySessionMakesRoomForOthers) {
  TestMachine machine("VIEWERS", rs::test::test_address("raidserver.VIEWERS"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  const rs::test::TestAddress hog = rs::test::test_address("raidserver.VIEWERS.hog");
  const rs::test::TestAddress relay = rs::test::test_address("raidserver.VIEWERS.relay");
  const rs::test::TestAddress newcomer = rs::test::test_address("raidserver.VIEWERS.newcomer");
  const rs::test::TestAddress behind_relay = rs::test::test_address("raidserver.VIEWERS.behind_relay");
  const auto relayed_open = [&](Client& from, const rs::test::TestAddress& console) {
    return from.Call(TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, kRelayedOpen,
                     static_cast<std::int32_t>(::inet_addr(console.text().c_str())), 8, Text("VIEWERS"));
  };
  Client admin(machine.address());
  ASSERT_EQ(admin.Open("VIEWERS", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);

  // 40 sessions from the hog itself, 23 through a relay naming it.
  struct Viewer {
    std::unique_ptr<Client> client;
    std::uint32_t slot;
  };
  std::vector<Viewer> held;
  for (int i = 0; i < 63; ++i) {
    auto client = std::make_unique<Client>(machine.address(), i < 40 ? hog : relay);
    const Reply reply = i < 40 ? client->Open("VIEWERS", TRC_ACCESS_VIEW_ONLY) : relayed_open(*client, hog);
    ASSERT_EQ(reply.status, TRC_ST_OK) << i;
    held.push_back({std::move(client), reply.word()});
  }
  Client more_of_hog(machine.address(), hog);
  EXPECT_EQ(more_of_hog.Open("VIEWERS", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_NO_SESSION_SLOT);

  // The others get in, directly and through the relay whatever console it names, one place
  // each from the hog.
  Client first(machine.address(), newcomer);
  const Reply first_open = first.Open("VIEWERS", TRC_ACCESS_VIEW_ONLY);
  ASSERT_EQ(first_open.status, TRC_ST_OK);
  Client second(machine.address(), relay);
  const Reply second_open = relayed_open(second, behind_relay);
  ASSERT_EQ(second_open.status, TRC_ST_OK);
  Client third(machine.address(), relay);
  const Reply third_open = relayed_open(third, hog);
  ASSERT_EQ(third_open.status, TRC_ST_OK);
  std::vector<std::uint32_t> closed;
  for (std::size_t i = 0; i < held.size(); ++i) {
    Viewer& viewer = held[i];
    const std::int64_t status = viewer.client->Call(TRC_KEEP_ALIVE, static_cast<std::int32_t>(viewer.slot)).status;
    if (status != TRC_ST_OK) {
      EXPECT_EQ(status, TRC_ST_FAILED);
      EXPECT_LT(i, 40u) << "a session of the hog's";
      closed.push_back(viewer.slot);
    }
  }
  std::sort(closed.begin(), closed.end());
  std::vector<std::uint32_t> taken{first_open.word(), second_open.word(), third_open.word()};
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(closed, taken);
  const std::pair<Client*, Reply> newcomers[] = {{&first, first_open}, {&second, second_open}, {&third, third_open}};
  for (const auto& [client, open] : newcomers) {
    EXPECT_EQ(client->Call(TRC_KEEP_ALIVE, static_cast<std::int32_t>(open.word())).status, TRC_ST_OK);
  }
  EXPECT_EQ(admin.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK);
  // Still the address holding the most: it takes no place back.
  EXPECT_EQ(more_of_hog.Open("VIEWERS", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_NO_SESSION_SLOT);
}

// A relayed open's console shares out its peer's places alone: a peer that fills every view-only
// place with relayed opens, naming the victim or a new console for each, keeps no console out.
// The victim gets in, and in again after each close of its own, however often the peer refills
// the place put out; while the peer keeps its sessions busy, the victim's, idle longest,
// stays. The peer's next relayed open gets nothing naming the victim, and nothing or a place of
// its own naming a new console.
TEST(RaidserverSessions, RelayedOpensTakeNoViewOnlyPlaceInAnotherConsolesName) {
  TestMachine machine("FORGED", rs::test::test_address("raidserver.FORGED"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  const rs::test::TestAddress forger = rs::test::test_address("raidserver.FORGED.forger");
  const rs::test::TestAddress victim = rs::test::test_address("raidserver.FORGED.victim");
  Client admin(machine.address());
  ASSERT_EQ(admin.Open("FORGED", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);

  enum class Claim { victim, ever_new };
  for (const Claim claim : {Claim::victim, Claim::ever_new}) {
    SCOPED_TRACE(claim == Claim::victim ? "naming the victim" : "naming ever new consoles");
    std::uint32_t next_console = 0x0A070001;  // 10.7.0.1 on
    const auto claimed = [&] {
      return claim == Claim::victim ? ::inet_addr(victim.text().c_str()) : htonl(next_console++);
    };
    struct Held {
      std::unique_ptr<Client> client;
      std::int32_t slot;
    };
    std::vector<Held> forged;
    // A relayed view-only open from the forger on a new connection, kept when it got a place.
    const auto forge = [&] {
      auto client = std::make_unique<Client>(machine.address(), forger);
      const Reply reply = client->Call(TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, kRelayedOpen,
                                       static_cast<std::int32_t>(claimed()), 4, Text("FORGED"));
      if (reply.status == TRC_ST_OK) forged.push_back({std::move(client), static_cast<std::int32_t>(reply.word())});
      return reply.status;
    };
    for (int i = 0; i < 63; ++i) ASSERT_EQ(forge(), TRC_ST_OK) << i;

    Client console(machine.address(), victim);
    Reply open = console.Open("FORGED", TRC_ACCESS_VIEW_ONLY);
    ASSERT_EQ(open.status, TRC_ST_OK) << "the victim gets in";
    constexpr int kRounds = 20;
    int kept = 0, back_in = 0;
    for (int round = 0; round < kRounds; ++round) {
      // The forger's sessions busy, the place it lost given up.
      std::erase_if(forged, [](const Held& held) {
        return held.client->Call(TRC_KEEP_ALIVE, held.slot).status != TRC_ST_OK;
      });
      EXPECT_EQ(forged.size(), 62u);
      const std::int64_t more = forge();
      if (claim == Claim::victim || more != TRC_ST_OK) {
        EXPECT_EQ(more, TRC_ST_NO_SESSION_SLOT);
      }
      if (console.Call(TRC_KEEP_ALIVE, static_cast<std::int32_t>(open.word())).status == TRC_ST_OK) ++kept;
      // The victim closes; the forger refills the place at once; the victim opens again.
      console.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word()));
      EXPECT_EQ(forge(), TRC_ST_OK);
      open = console.Open("FORGED", TRC_ACCESS_VIEW_ONLY);
      if (open.status == TRC_ST_OK) ++back_in;
    }
    EXPECT_EQ(kept, kRounds);
    EXPECT_EQ(back_in, kRounds);
    EXPECT_EQ(admin.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK);
    console.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word()));
    for (const Held& held : forged) held.client->Call(TRC_CLOSE_SESSION, held.slot);
  }
}

// Every view-only session taken by one console at each of 63 addresses, each sending a
// keep-alive every 0.5 s of the machine's time and opening again at once when its session ended:
// a newcomer gets a place each time it comes, and keeps it past its first keep-alive (a console
// sends one every 2 s), 5 s later. The machine runs ten times as fast.
TEST(RaidserverSessions, ANewcomerBesideACrowdOfBusyAddressesKeepsItsPlacePastItsFirstKeepAlive) {
  constexpr double kScale = 10;
  const auto machine_time = [&](int ms) { return std::chrono::milliseconds(static_cast<int>(ms / kScale)); };
  TestMachine machine("BUSY", rs::test::test_address("raidserver.crowd.BUSY"), "8ld");
  machine.SetClockScale(kScale);
  machine.Start();
  const rs::test::TestAddressBlock crowd = rs::test::test_address_block("raidserver.crowd.viewers");
  std::atomic<bool> stop{false};
  std::atomic<int> holding{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < crowd.count; ++i) {
    threads.emplace_back([&, i] {
      Client client(machine.address(), crowd.at(i));
      std::int32_t slot = -1;
      bool held_once = false;
      while (!stop) {
        if (slot < 0 || client.Call(TRC_KEEP_ALIVE, slot).status != TRC_ST_OK) {
          const Reply open = client.Open("BUSY", TRC_ACCESS_VIEW_ONLY);
          slot = open.status == TRC_ST_OK ? static_cast<std::int32_t>(open.word()) : -1;
          if (slot >= 0 && !held_once) {
            held_once = true;
            ++holding;
          }
        }
        std::this_thread::sleep_for(machine_time(500));
      }
    });
  }
  const bool crowd_in = rs::test::eventually([&] { return holding == crowd.count; }, std::chrono::seconds(30));
  std::vector<std::int64_t> kept;
  Client newcomer(machine.address(), rs::test::test_address("raidserver.crowd.newcomer"));
  for (int attempt = 0; crowd_in && attempt < 3; ++attempt) {
    // The places the crowd took last are no longer new.
    std::this_thread::sleep_for(machine_time(15000));
    const Reply open = newcomer.Open("BUSY", TRC_ACCESS_VIEW_ONLY);
    if (open.status != TRC_ST_OK) {
      kept.push_back(open.status);
      continue;
    }
    std::this_thread::sleep_for(machine_time(5000));
    kept.push_back(newcomer.Call(TRC_KEEP_ALIVE, static_cast<std::int32_t>(open.word())).status);
    newcomer.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word()));
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(crowd_in);
  EXPECT_EQ(kept, std::vector<std::int64_t>(3, TRC_ST_OK));
  machine.Stop();
}

// Full access opened without its password checked keeps nobody out: a second full-access open
// gets a claim on it, which takes the session over once its own password check succeeds.
TEST(RaidserverSessions, UncheckedFullAccessIsTakenOverByAnOpenThatPassesTheCheck) {
  TestMachine machine("CLAIM", rs::test::test_address("raidserver.CLAIM"), "8ld");
  machine.SetClockScale(10);  // the pause of the failed check below takes 50 ms
  machine.SetPassword("secret");
  ASSERT_EQ(machine.Emu({"journal", "on"}), 0);
  machine.Start();

  Client holder(machine.address(), 61);
  ASSERT_EQ(holder.Open("CLAIM", TRC_ACCESS_FULL).status, TRC_ST_OK);
  Client claimant(machine.address(), 62);
  ASSERT_EQ(claimant.Open("CLAIM", TRC_ACCESS_FULL).status, TRC_ST_OK);
  EXPECT_EQ(claimant.Call(kGetRebuildRate, 0, 0, 0, 1).status, TRC_ST_OK) << "reading is allowed";
  EXPECT_EQ(claimant.Call(kSetRebuildRate, 0, 0, 0, 1, {50}).status, TRC_ST_FAILED);
  EXPECT_EQ(claimant.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_FAILED) << "the session is not its own yet";
  EXPECT_EQ(static_cast<std::uint32_t>(claimant.CheckPassword("wrong").status), kPasswordRefused);
  EXPECT_EQ(holder.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK) << "a wrong password takes nothing";

  ASSERT_EQ(claimant.CheckPassword("secret").status, TRC_ST_OK);
  EXPECT_EQ(claimant.Call(kSetRebuildRate, 0, 0, 0, 1, {50}).status, TRC_ST_OK);
  EXPECT_EQ(claimant.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK);
  EXPECT_EQ(holder.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_FAILED) << "taken over";
  EXPECT_EQ(holder.Call(kSetRebuildRate, 0, 0, 0, 1, {60}).status, TRC_ST_FAILED);
  EXPECT_EQ(holder.CheckPassword("secret").status, TRC_ST_FAILED) << "no session left to check";
  Client late(machine.address(), 63);
  EXPECT_EQ(late.Open("CLAIM", TRC_ACCESS_FULL).status, TRC_ST_FULL_ACCESS_TAKEN)
      << "checked full access is taken";

  // A claim's close frees nothing; a claim whose holder left opens the session itself.
  ASSERT_EQ(claimant.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
  Client first(machine.address(), 61);
  ASSERT_EQ(first.Open("CLAIM", TRC_ACCESS_FULL).status, TRC_ST_OK);
  Client second(machine.address(), 62);
  ASSERT_EQ(second.Open("CLAIM", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(second.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
  EXPECT_EQ(first.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK);
  Client third(machine.address(), 62);
  ASSERT_EQ(third.Open("CLAIM", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(first.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
  ASSERT_EQ(third.CheckPassword("secret").status, TRC_ST_OK);
  EXPECT_EQ(third.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK);
  EXPECT_EQ(third.Call(kSetRebuildRate, 0, 0, 0, 1, {70}).status, TRC_ST_OK);
  EXPECT_EQ(first.Open("CLAIM", TRC_ACCESS_FULL).status, TRC_ST_FULL_ACCESS_TAKEN);

  const std::vector<std::string> journal = machine.Journal();
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                          [](const std::string& l) { return l.find("op=0x24") != std::string::npos; }),
            2)
      << "only the two changes after a right password reached the firmware";
}

TEST(RaidserverSessions, PasswordChecks) {
  const std::string forty(40, 'k');
  // How raidpass.val is on the machine: written by the password tool (with `stored`), missing,
  // empty (0 bytes, as a password tool that took an empty password left it), or a directory.
  enum class File { written, missing, empty, directory };
  struct Case {
    File file;
    std::string stored;
    std::string sent;
    std::int32_t entry;
    std::uint32_t status;
  };
  const Case cases[] = {
      {File::written, "secret", "secret", 0, TRC_ST_OK},
      {File::written, "secret", "Secret", 0, kPasswordRefused},
      {File::written, "secret", "", 1, TRC_ST_OK},  // the password tool leaves the view-only entry empty
      {File::written, forty, forty, 0, TRC_ST_OK},
      {File::missing, "", "secret", 0, kPasswordRefused},
      {File::missing, "", "", 0, kPasswordRefused},
      {File::empty, "", "", 0, kPasswordRefused},  // no password set: no full access for anyone
      {File::directory, "", "", 0, kPasswordRefused},
      {File::directory, "", "secret", 0, kPasswordRefused},
  };
  TestMachine machine("PASS", rs::test::test_address("raidserver.PASS"), "8ld");
  machine.Start();
  const std::string file = machine.root() + "/System32/drivers/etc/raidpass.val";
  int source = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent + " against " + c.stored + " in file kind " + std::to_string(static_cast<int>(c.file)));
    std::filesystem::remove_all(file);
    if (c.file == File::written) machine.SetPassword(c.stored);
    if (c.file == File::empty) std::ofstream(file, std::ios::binary).flush();
    if (c.file == File::directory) std::filesystem::create_directory(file);
    // Each client from an address of its own: refusals earn pauses per address.
    Client client(machine.address(), source++);
    ASSERT_EQ(client.Open("PASS", TRC_ACCESS_FULL).status, TRC_ST_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(client.CheckPassword(c.sent, c.entry).status), c.status);
    client.Call(TRC_CLOSE_SESSION, 0);
  }
  EXPECT_NE(machine.ReadSharedFile("Log.dat").find("Authorization Failed from " + LoopbackAddress(41)),
            std::string::npos);
  // A file that cannot be used is said once, not at every check.
  const std::string events = rs::test::read_file(machine.root() + "/System32/winevt/Application.log");
  const std::string unusable = "raidpass.val is not a file: every password is refused";
  const std::size_t first = events.find(unusable);
  EXPECT_NE(first, std::string::npos) << events;
  EXPECT_EQ(events.find(unusable, first + 1), std::string::npos) << events;
  std::filesystem::remove_all(file);

  // The password record is checked only within its 64 bytes.
  Client unterminated(machine.address());
  ASSERT_EQ(unterminated.Open("PASS", TRC_ACCESS_FULL).status, TRC_ST_OK);
  std::vector<std::uint8_t> record(128, 'k');
  EXPECT_EQ(static_cast<std::uint32_t>(
                unterminated.Call(TRC_CHECK_PASSWORD, 0, 0, 0, 128, record).status),
            kPasswordRefused);
}

// Whatever makes raidpass.val unusable, the Error naming why comes once for each time it
// became so: every password is refused, and the administrator learns the reason. (A file
// without access cannot be made for root, which the tests run as.)
TEST(RaidserverSessions, AnUnusablePasswordFileIsSaidOnceEachTimeWithItsCause) {
  TestMachine machine("UNUSED", rs::test::test_address("raidserver.UNUSED"), "8ld");
  machine.Start();
  const std::string file = machine.root() + "/System32/drivers/etc/raidpass.val";
  auto times_said = [&](const std::string& said) {
    const std::string events = rs::test::read_file(machine.root() + "/System32/winevt/Application.log");
    int n = 0;
    for (std::size_t at = events.find(said); at != std::string::npos; at = events.find(said, at + 1)) ++n;
    return n;
  };
  struct Kind {
    const char* what;
    std::function<void()> make;
  };
  const Kind kinds[] = {
      {"is empty", [&] { std::ofstream(file, std::ios::binary).flush(); }},
      {"is a link to nothing", [&] { std::filesystem::create_symlink(file + ".gone", file); }},
      {"is a loop of links", [&] { std::filesystem::create_symlink(file, file); }},
      {"is not a file", [&] { std::filesystem::create_directory(file); }},
      // Gigabytes of zeros would pass for "no password set": refused without a word before.
      {"is too large", [&] {
         std::ofstream(file, std::ios::binary).flush();
         std::filesystem::resize_file(file, 2'000'000'000);
       }},
      {"is empty", [&] { std::ofstream(file, std::ios::binary).flush(); }},
  };
  int source = 60;
  std::map<std::string, int> expected;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove_all(file);
    machine.SetPassword("secret");
    Client good(machine.address(), source++);
    ASSERT_EQ(good.Open("UNUSED", TRC_ACCESS_FULL).status, TRC_ST_OK);
    ASSERT_EQ(good.CheckPassword("secret").status, TRC_ST_OK);
    good.Call(TRC_CLOSE_SESSION, 0);
    std::filesystem::remove_all(file);
    k.make();
    for (int attempt = 0; attempt < 2; ++attempt) {
      Client client(machine.address(), source++);
      ASSERT_EQ(client.Open("UNUSED", TRC_ACCESS_FULL).status, TRC_ST_OK);
      EXPECT_EQ(static_cast<std::uint32_t>(client.CheckPassword("secret").status), kPasswordRefused);
      client.Call(TRC_CLOSE_SESSION, 0);
    }
    ++expected[k.what];
    for (const auto& [what, times] : expected) {
      EXPECT_EQ(times_said(std::string("raidpass.val ") + what + ": every password is refused"), times) << what;
    }
  }
  EXPECT_EQ(times_said("raidpass.val cannot be read"), 0) << "no fault is said without its cause";
  std::filesystem::remove_all(file);
}

// A password check that cannot open raidpass.val because raidserver is out of descriptors is
// not carried out: answered 255, never as a wrong password, and the administrator gets in
// once descriptors are free again.
TEST(RaidserverSessions, APasswordFileThatCannotBeOpenedForWantOfDescriptorsIsNoWrongPassword) {
  TestMachine machine("NOFILE", rs::test::test_address("raidserver.NOFILE"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  Client admin(machine.address());
  ASSERT_EQ(admin.Open("NOFILE", TRC_ACCESS_FULL).status, TRC_ST_OK);
  rlimit limit{};
  ASSERT_EQ(::prlimit(machine.server_pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
  const rlimit none{0, limit.rlim_max};
  ASSERT_EQ(::prlimit(machine.server_pid(), RLIMIT_NOFILE, &none, nullptr), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(admin.CheckPassword("secret").status, TRC_ST_FAILED) << i;
  ASSERT_EQ(::prlimit(machine.server_pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
  EXPECT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
  EXPECT_EQ(machine.ReadSharedFile("Log.dat").find("Authorization Failed"), std::string::npos);
  admin.Call(TRC_CLOSE_SESSION, 0);
  machine.Stop();
}

TEST(RaidserverSessions, RefusedCommandsReachNoFirmware) {
  TestMachine machine("GATE", rs::test::test_address("raidserver.GATE"), "8ld");
  machine.SetPassword("secret");
  ASSERT_EQ(machine.Emu({"journal", "on"}), 0);
  machine.Start();

  Client viewer(machine.address());
  ASSERT_EQ(viewer.Open("GATE", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  EXPECT_EQ(viewer.CheckPassword("secret").status, TRC_ST_OK);  // entry 0, yet view only
  EXPECT_EQ(viewer.Call(kStartRebuild, 1, 0).status, TRC_ST_FAILED);
  EXPECT_EQ(viewer.Call(kSetRebuildRate, 0, 0, 0, 1, {50}).status, TRC_ST_FAILED);
  EXPECT_EQ(viewer.Call(kReadLog, 0, 0, 0, 1000).status, TRC_ST_FAILED);
  const Reply rate = viewer.Call(kGetRebuildRate, 0, 0, 0, 1);
  EXPECT_EQ(rate.status, TRC_ST_OK);
  EXPECT_EQ(rate.data.size(), 1u);

  Client admin(machine.address());
  ASSERT_EQ(admin.Open("GATE", TRC_ACCESS_FULL).status, TRC_ST_OK);
  EXPECT_EQ(admin.Call(kSetRebuildRate, 0, 0, 0, 1, {50}).status, TRC_ST_FAILED)
      << "full access changes nothing before its password check";
  EXPECT_EQ(admin.CheckPassword("wrong").status, static_cast<std::int32_t>(kPasswordRefused));
  EXPECT_EQ(admin.Call(kSetRebuildRate, 0, 0, 0, 1, {50}).status, TRC_ST_FAILED);

  EXPECT_FALSE(JournalHasOpcode(machine, kStartRebuild));
  EXPECT_FALSE(JournalHasOpcode(machine, kSetRebuildRate));

  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
  EXPECT_EQ(admin.Call(kSetRebuildRate, 0, 0, 0, 1, {50}).status, TRC_ST_OK);
  EXPECT_TRUE(JournalHasOpcode(machine, kSetRebuildRate));
  EXPECT_EQ(viewer.Call(kGetRebuildRate, 0, 0, 0, 1).data, std::vector<std::uint8_t>{50});
}

TEST(RaidserverSessions, IdleSessionEndsOnTheTickAndReleasesFullAccess) {
  TestMachine machine("IDLE", rs::test::test_address("raidserver.IDLE"), "8ld");
  machine.SetClockScale(100);  // 120 s of idle take 1.2 s
  machine.SetPassword("secret");
  machine.Start();
  Client client(machine.address());
  ASSERT_EQ(client.Open("IDLE", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(client.CheckPassword("secret").status, TRC_ST_OK);
  ASSERT_EQ(client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);

  // Requests that do not count as activity keep the connection, not the session.
  // However long a busy machine takes for the tick: the limit only ends a wait that would
  // never end.
  bool released = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!released && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.Call(TRC_GET_VERSION, 0, 0, 0, 4);
    released = static_cast<bool>(TakeLocalFullAccess(machine));
  }
  EXPECT_TRUE(released) << "an idle full-access session ends without any further request";
  EXPECT_EQ(client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20).status, TRC_ST_FAILED);
  EXPECT_EQ(client.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_FAILED);
}

TEST(RaidserverSessions, SilentConnectionIsDroppedWithItsSession) {
  TestMachine machine("QUIET", rs::test::test_address("raidserver.QUIET"), "8ld");
  machine.SetClockScale(25);  // 61 ticks of one second take 2.4 s, a session 4.8 s
  machine.Start();
  Client silent(machine.address());
  ASSERT_EQ(silent.Open("QUIET", TRC_ACCESS_VIEW_ONLY).word(), 1u);
  EXPECT_TRUE(silent.ClosedByServer());

  Client next(machine.address());
  EXPECT_EQ(next.Open("QUIET", TRC_ACCESS_VIEW_ONLY).word(), 1u)
      << "slot 1 ended with its connection";
}

// Retries the open on the same connection (a refused open leaves it without a session) until
// it is answered with status 0 or the time is up.
bool OpensEventually(Client& client, const std::string& host, std::int32_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (client.Open(host, mode).status == TRC_ST_OK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(RaidserverSessions, ClosedConnectionsEndTheirSessions) {
  TestMachine machine("DROP", rs::test::test_address("raidserver.DROP"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  {
    // 64 consoles that vanish without closing their sessions: every slot is taken.
    std::vector<std::unique_ptr<Client>> dropped;
    for (int i = 0; i < SESSION_COUNT; ++i) {
      dropped.push_back(std::make_unique<Client>(machine.address()));
      const std::int32_t mode = i == 0 ? TRC_ACCESS_FULL : TRC_ACCESS_VIEW_ONLY;
      ASSERT_EQ(dropped.back()->Open("DROP", mode).status, TRC_ST_OK);
    }
    Client refused(machine.address());
    ASSERT_EQ(refused.Open("DROP", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_NO_SESSION_SLOT);
  }
  // Within the server's next tick, long before the sessions' own 120 s idle end, every
  // slot and full access are free again, the semaphore included.
  Client full(machine.address());
  EXPECT_TRUE(OpensEventually(full, "DROP", TRC_ACCESS_FULL));
  std::vector<std::unique_ptr<Client>> viewers;
  for (int i = 1; i < SESSION_COUNT; ++i) {
    viewers.push_back(std::make_unique<Client>(machine.address()));
    ASSERT_TRUE(OpensEventually(*viewers.back(), "DROP", TRC_ACCESS_VIEW_ONLY)) << i;
  }
  ASSERT_EQ(full.CheckPassword("secret").status, TRC_ST_OK);
  ASSERT_FALSE(TakeLocalFullAccess(machine));
  ASSERT_EQ(full.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
  EXPECT_TRUE(TakeLocalFullAccess(machine)) << "the closed session freed RAID_ALL_ACCESS";
}

TEST(RaidserverSessions, FailedPasswordChecksSlowOnlyTheirAnswers) {
  TestMachine machine("GUESS", rs::test::test_address("raidserver.GUESS"), "8ld");
  machine.SetClockScale(50);  // machine pauses of 0.5, 1, 2, 4, 8 s take 10 to 160 ms
  machine.SetPassword("secret");
  machine.Start();
  Client guesser(machine.address());
  ASSERT_EQ(guesser.Open("GUESS", TRC_ACCESS_FULL).status, TRC_ST_OK);
  // Each answer is the one an unthrottled server gives; each comes no sooner than the pause
  // its failure count earns (doubling from 0.5 s, capped at 8 s of machine time).
  const std::int64_t pauses_ms[] = {500, 1000, 2000, 4000, 8000, 8000};
  for (std::int64_t pause : pauses_ms) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(static_cast<std::uint32_t>(guesser.CheckPassword("guess").status),
              kPasswordRefused);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), pause / 50) << "after a pause of " << pause << " ms";
  }
  EXPECT_EQ(guesser.CheckPassword("secret").status, TRC_ST_OK);
  EXPECT_EQ(guesser.Call(kGetRebuildRate, 0, 0, 0, 1).status, TRC_ST_OK);
  const std::string log = machine.ReadSharedFile("Log.dat");
  std::size_t failures = 0;
  for (std::size_t at = log.find("Authorization Failed"); at != std::string::npos;
       at = log.find("Authorization Failed", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(failures, std::size(pauses_ms));
}

}  // namespace
}  // namespace srvtest
