// Every command a client can send on TCP port 1047, each parameter and length at the edges of
// its range, from a view-only and from a full-access session at once: raidserver answers each
// frame or ends that one connection, and keeps serving everyone.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/adapter_call.h"
#include "adapter/trc.h"
#include "raidserver/transport_cmds.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/waits.h"

namespace srvtest {
namespace {

constexpr std::int32_t kEdges[] = {0, -1, 255, 256, 4096, 0x7fffffff, INT32_MIN};
constexpr std::uint32_t kLimit = TRC_MAX_FRAME_DATA;
constexpr std::int64_t kClosed = -2;  // Reply::status when the connection ended

// An adapter of each class with drives, enclosures and host disks behind them, so that the
// commands reach every kind of device.
constexpr char kMachine[] =
    "adapter class=40 channels=2 format-seconds=1\n"
    "disk 0 0 size=64M\ndisk 0 1 size=64M\ndisk 0 2 size=64M\n"
    "disk 1 0 size=64M\ndisk 1 1 size=64M\ndisk 1 2 size=64M\n"
    "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"
    "device 0 8 type=processor\ndevice 1 4 type=saf-te\ndevice 1 5 type=conner\n"
    "adapter class=8 channels=2 span-format=8 format-seconds=1\n"
    "disk 0 0 size=64M\ndisk 0 1 size=64M\ndisk 1 0 size=64M\ndisk 1 15 size=64M\n"
    "ld raid=1 drives=0:0,0:1\nld raid=0 drives=1:0,1:15\n"
    "device 0 2 type=cr6\n"
    "hostdisk foreign\nhostdisk 0 0\nhostdisk 0 1 dynamic\nhostdisk 1 0\n";

struct EdgeCase {
  std::uint8_t adapter = 0;
  std::uint8_t slot = 0;
  std::uint8_t mode = 0;
  std::int32_t p1 = 0, p2 = 0, p3 = 0;
  std::uint32_t maxdata = kLimit;
  std::uint32_t datasz = 0;
  std::uint8_t fill = 0xFF;  // no terminator anywhere in the data

  std::string Describe(std::uint8_t opcode) const {
    return "opcode " + std::to_string(opcode) + " adapter " + std::to_string(adapter) + " slot " +
           std::to_string(slot) + " mode " + std::to_string(mode) + " p " + std::to_string(p1) +
           " " + std::to_string(p2) + " " + std::to_string(p3) + " maxdata " +
           std::to_string(maxdata) + " datasz " + std::to_string(datasz) + " fill " +
           std::to_string(fill);
  }
};

// The frames sent for each opcode: one parameter at a time at each edge, all three at once,
// the other bytes of the command word, and the lengths at 0, 1 and the frame's limit (one
// beyond it ends the connection).
std::vector<EdgeCase> EdgeCases() {
  std::vector<EdgeCase> cases;
  for (std::int32_t edge : kEdges) {
    for (int which = 0; which < 3; ++which) {
      if (edge == 0 && which > 0) continue;
      EdgeCase c;
      (which == 0 ? c.p1 : which == 1 ? c.p2 : c.p3) = edge;
      cases.push_back(c);
    }
    if (edge != 0) cases.push_back(EdgeCase{.p1 = edge, .p2 = edge, .p3 = edge});
  }
  cases.push_back(EdgeCase{.adapter = 1});
  cases.push_back(EdgeCase{.adapter = 2});
  cases.push_back(EdgeCase{.adapter = 255});
  cases.push_back(EdgeCase{.mode = TRC_CALL_MODE_SYNC});
  cases.push_back(EdgeCase{.slot = 255, .mode = 255});
  for (std::uint32_t maxdata : {0u, 1u, 0xFFFFFFFFu}) cases.push_back(EdgeCase{.maxdata = maxdata});
  cases.push_back(EdgeCase{.datasz = 1});
  cases.push_back(EdgeCase{.datasz = kLimit});
  cases.push_back(EdgeCase{.datasz = kLimit, .fill = 0});
  cases.push_back(EdgeCase{.maxdata = 0, .datasz = kLimit});
  cases.push_back(EdgeCase{.p1 = -1, .p2 = -1, .p3 = -1, .maxdata = 1, .datasz = 1});
  cases.push_back(EdgeCase{.datasz = kLimit + 1});
  return cases;
}

// The commands the server answers without looking at any session: one of the two clients
// sends them.
bool NeedsNoSession(std::uint8_t opcode) {
  return opcode == RS_SERVER_LIST_PART || opcode == RS_ADAPTER_COUNTS || opcode == RS_SERVER_LIST;
}

// The server lists start roll_call for nearly every frame: they get the parameters they read
// (param1, param2) at each edge and the lengths at the limit, and no more.
std::vector<EdgeCase> ServerListCases() {
  std::vector<EdgeCase> cases;
  for (std::int32_t edge : kEdges) {
    cases.push_back(EdgeCase{.p1 = edge});
    if (edge != 0) cases.push_back(EdgeCase{.p2 = edge});
  }
  cases.push_back(EdgeCase{.maxdata = 0, .datasz = kLimit});
  cases.push_back(EdgeCase{.datasz = kLimit + 1});
  return cases;
}

// The opcodes in the order sent: the password check last, so that its failures (which the
// server makes the address wait for) come after every command that needs the password.
std::vector<std::uint8_t> Opcodes(bool with_sessionless) {
  std::vector<std::uint8_t> opcodes;
  for (int op = 0; op < 256; ++op) {
    const auto opcode = static_cast<std::uint8_t>(op);
    if (opcode != TRC_CHECK_PASSWORD && (with_sessionless || !NeedsNoSession(opcode))) {
      opcodes.push_back(opcode);
    }
  }
  opcodes.push_back(TRC_CHECK_PASSWORD);
  return opcodes;
}

// One client that holds a session of its kind and sends the cases; it opens the session again
// (on a new connection when the server ended the old one) whenever a keep-alive finds it gone.
class EdgeSender {
 public:
  EdgeSender(const TestMachine& machine, std::int32_t access, rs::test::TestAddress from)
      : machine_(machine), access_(access), from_(from) {}

  void Run() {
    for (std::uint8_t opcode : Opcodes(access_ == TRC_ACCESS_VIEW_ONLY)) {
      const bool server_list = opcode == RS_SERVER_LIST_PART || opcode == RS_SERVER_LIST;
      for (const EdgeCase& c : server_list ? ServerListCases() : EdgeCases()) {
        if (!EnsureSession(opcode)) return;
        Send(opcode, c);
        if (!faults_.empty()) return;
      }
    }
  }

  const std::vector<std::string>& faults() const { return faults_; }
  int frames() const { return frames_; }

 private:
  bool EnsureSession(std::uint8_t opcode) {
    if (client_ != nullptr) {
      const Reply alive = client_->Call(TRC_KEEP_ALIVE, slot_);
      if (alive.status == TRC_ST_OK) return true;
      if (alive.status == kClosed) client_.reset();
    }
    // A closed connection's session ends when the server has let the connection go.
    const bool opened = rs::test::eventually(
        [&] {
          if (client_ == nullptr) client_ = std::make_unique<Client>(machine_.address(), from_);
          const Reply open = client_->Open(machine_.host_name(), access_);
          if (open.status == kClosed) client_.reset();
          if (open.status != TRC_ST_OK) return false;
          slot_ = access_ == TRC_ACCESS_VIEW_ONLY ? static_cast<std::int32_t>(open.word()) : 0;
          return true;
        },
        std::chrono::seconds(60));
    if (!opened) faults_.push_back("no session could be opened before opcode " + std::to_string(opcode));
    // The password check comes last: every command before it is sent with the password.
    if (opened && access_ != TRC_ACCESS_VIEW_ONLY && client_->CheckPassword("secret").status != TRC_ST_OK &&
        opcode != TRC_CHECK_PASSWORD) {
      faults_.push_back("the password was refused before opcode " + std::to_string(opcode));
    }
    return opened && faults_.empty();
  }

  void Send(std::uint8_t opcode, const EdgeCase& c) {
    ++frames_;
    const std::uint32_t cmd = TrcCommandWord(opcode, c.adapter, c.slot, c.mode);
    // Data beyond the frame's limit is not sent: the server ends the connection at the header.
    const std::size_t carried = c.datasz <= kLimit ? c.datasz : 0;
    const std::vector<std::uint8_t> frame =
        Frame(cmd, c.p1, c.p2, c.p3, c.maxdata, std::vector<std::uint8_t>(carried, c.fill), c.datasz);
    const Reply reply = client_->SendRaw(frame) ? client_->ReadReply() : Reply{};
    if (reply.status != kClosed) {
      if (reply.data.size() > kLimit) faults_.push_back(c.Describe(opcode) + ": a reply beyond the limit");
      return;
    }
    client_.reset();
    // Ending the connection is an answer; ending the server is not.
    Client fresh(machine_.address());
    if (fresh.Call(TRC_GET_VERSION, 0, 0, 0, 4).status == kClosed) {
      faults_.push_back(c.Describe(opcode) + ": raidserver stopped serving");
    }
  }

  const TestMachine& machine_;
  const std::int32_t access_;
  const rs::test::TestAddress from_;
  std::unique_ptr<Client> client_;
  std::int32_t slot_ = 0;
  std::vector<std::string> faults_;
  int frames_ = 0;
};

TEST(RaidserverFrames, EveryOpcodeAtTheEdgesFromBothKindsOfSessionLeavesRaidserverServing) {
  TestMachine machine("EDGES", rs::test::test_address("raidserver.EDGES"), "");
  const std::string topology = machine.root() + "/edges.topology";
  std::ofstream(topology) << kMachine;
  ASSERT_EQ(machine.Emu({"create", "--topology", topology}), 0);
  machine.SetPassword("secret");
  // The pauses that failed password checks earn pass quickly; the senders keep their
  // sessions alive before every frame.
  machine.SetClockScale(100);
  machine.Start();

  EdgeSender viewer(machine, TRC_ACCESS_VIEW_ONLY, rs::test::test_address("raidserver.edges.viewer"));
  EdgeSender admin(machine, TRC_ACCESS_FULL, rs::test::test_address("raidserver.edges.admin"));
  std::thread viewing([&] { viewer.Run(); });
  admin.Run();
  viewing.join();
  for (const std::string& fault : viewer.faults()) ADD_FAILURE() << "view-only: " << fault;
  for (const std::string& fault : admin.faults()) ADD_FAILURE() << "full access: " << fault;
  EXPECT_GT(viewer.frames(), 256 * 30);
  EXPECT_GT(admin.frames(), 253 * 30);

  // A new console is served as before, and raidserver ends cleanly when stopped.
  Client fresh(machine.address());
  const Reply open = fresh.Open("EDGES", TRC_ACCESS_VIEW_ONLY);
  EXPECT_EQ(open.status, TRC_ST_OK);
  EXPECT_EQ(fresh.Call(TRC_GET_VERSION, 0, 0, 0, 4).word(), 300u);
  machine.Stop();
}

}  // namespace
}  // namespace srvtest
