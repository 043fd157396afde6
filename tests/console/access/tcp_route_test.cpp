// The TCP route against a scripted peer on loopback: exact frames, bounded answers, a
// dropped connection, and a refused oversized request.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "adapter/trc.h"
#include "console/access/front_door.h"
#include "console/access/tcp_route.h"
#include "platform/system/clock.h"
#include "tests/support/machine_root.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"

namespace enginetest {
namespace {

// The address is resolved once, from the test address table.
const std::string kAddress = rs::test::test_address("route.tcp_peer").text();

// One request as the peer received it: the header, then exactly header.datasz payload bytes.
struct Frame {
  AdapterCallHeader header{};
  std::vector<std::uint8_t> data;
};

// A peer on an ephemeral port that accepts one connection and runs a script on it.
class ScriptedPeer {
 public:
  // Binding to port 0 gives an ephemeral port, and listen happens before the constructor returns,
  // so a connect can follow at once. The thread accepts one connection, runs the script, then
  // closes it.
  explicit ScriptedPeer(std::function<void(ScriptedPeer&)> script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress.c_str(), &a.sin_addr);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t length = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script] {
      fd_ = ::accept(listener_, nullptr, nullptr);
      script(*this);
      ::close(fd_);
    });
  }
  // join waits for the script to finish. Scripts that loop on Read end only when the route closes
  // its side, which is why the tests call route.Close() before the peer goes out of scope.
  ~ScriptedPeer() {
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

  // Returns false on end of stream or a short read, which ends each script's loop.
  bool Read(Frame* frame) {
    if (!rs::test::read_exactly(fd_, &frame->header, sizeof frame->header)) return false;
    frame->data.resize(frame->header.datasz);
    return rs::test::read_exactly(fd_, frame->data.data(), frame->data.size());
  }
  // announced overrides the length in the reply header, so a reply can claim more bytes than it
  // sends. SIZE_MAX means the real size. MSG_NOSIGNAL turns a send to a closed socket into an
  // error instead of SIGPIPE.
  void Answer(std::uint32_t status, const std::vector<std::uint8_t>& data,
              std::size_t announced = SIZE_MAX) {
    const AdapterCallReply reply{status, static_cast<std::uint32_t>(
                                             announced == SIZE_MAX ? data.size() : announced)};
    ::send(fd_, &reply, sizeof reply, MSG_NOSIGNAL);
    if (!data.empty()) ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
  }
  std::vector<Frame> frames;

 private:
  int listener_ = -1;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

class TcpRouteTest : public testing::Test {
 protected:
  TcpRouteTest() { root_.enter(); }
  // The ASSERT aborts only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void ConnectTo(const ScriptedPeer& peer) {
    const SOCKET s = TcpRoute::Connect(kAddress.c_str(), peer.port());
    ASSERT_NE(s, INVALID_SOCKET);
    route.Adopt(s);
  }
  // param1 to param3 are always 1, 2 and 3. datasz is in and out: the request length goes in, and
  // the length the route reports comes back.
  int Call(std::uint32_t cmd, std::uint32_t maxdata, std::vector<std::uint8_t>& buffer,
           std::uint32_t* datasz) {
    AdapterCall call{cmd, 1, 2, 3, maxdata, *datasz, buffer.data()};
    const int status = route.SocketCall(call);
    *datasz = call.datasz;
    return status;
  }
  rs::test::MachineRoot root_{"engine-tcp"};
  TcpRoute route;
};

TEST_F(TcpRouteTest, FramesAreExactAndAnswersAreBoundedAndKeptInStep) {
  ScriptedPeer peer([](ScriptedPeer& p) {
    Frame f;
    while (p.Read(&f)) {
      p.frames.push_back(f);
      switch (p.frames.size()) {
        case 1: p.Answer(0, {}); break;                                  // no data
        // The reply carries 40 bytes but only 16 are kept. The route must drain the other 24, or
        // the third reply would be read out of step.
        case 2: p.Answer(3, std::vector<std::uint8_t>(40, 0xEE)); break;  // more than the room
        // The third call sends 8 request bytes with maxdata 1, and all 8 answered bytes come back.
        case 3: p.Answer(0, {1, 2, 3, 4, 5, 6, 7, 8}); break;            // 8 back for maxdata 1
        default: p.Answer(0xFFFFFFFFu, {}); break;                       // a refused password
      }
    }
  });
  ConnectTo(peer);
  std::vector<std::uint8_t> buffer(64, 0);
  std::uint32_t datasz = 0;
  EXPECT_EQ(Call(TrcCommandWord(TRC_KEEP_ALIVE, 2), 0, buffer, &datasz), 0);
  EXPECT_EQ(datasz, 0u);

  datasz = 0;
  EXPECT_EQ(Call(TRC_PRODUCT_INFO, 16, buffer, &datasz), 3) << "firmware statuses keep data";
  EXPECT_EQ(datasz, 16u);
  EXPECT_EQ(buffer[15], 0xEE);
  EXPECT_EQ(buffer[16], 0) << "nothing past the caller's room";

  buffer.assign(64, 0xAB);
  datasz = 8;
  EXPECT_EQ(Call(TRC_VIRTUAL_SIZE_MAP, 1, buffer, &datasz), 0) << "the next reply is in step";
  EXPECT_EQ(datasz, 8u);
  EXPECT_EQ(buffer[7], 8);

  datasz = 0;
  // The 0xFFFFFFFF status arrives as -1 through the int return.
  EXPECT_EQ(Call(TRC_CHECK_PASSWORD, 0, buffer, &datasz), -1);
  route.Close();
  EXPECT_EQ(peer.frames.size(), 4u);  // each frame was recorded before its answer went out
}

// The keep-alive frame must be a header with no payload. 30696 bytes is the largest accepted
// request, and 30697 is refused before anything is sent, so the peer sees only two frames.
TEST_F(TcpRouteTest, HeaderOnlyForNoDataAndSevenValuesInOrder) {
  ScriptedPeer peer([](ScriptedPeer& p) {
    Frame f;
    while (p.Read(&f)) {
      p.frames.push_back(f);
      p.Answer(0, {});
    }
    EXPECT_EQ(p.frames.size(), 2u);
    EXPECT_EQ(p.frames[0].header.cmd, TrcCommandWord(TRC_KEEP_ALIVE, 2));
    EXPECT_EQ(p.frames[0].header.param1, 1u);
    EXPECT_EQ(p.frames[0].header.param3, 3u);
    EXPECT_EQ(p.frames[0].header.maxdata, 0u);
    EXPECT_TRUE(p.frames[0].data.empty());
    EXPECT_EQ(p.frames[1].header.datasz, 30696u);
    EXPECT_EQ(p.frames[1].data.size(), 30696u);
  });
  ConnectTo(peer);
  std::vector<std::uint8_t> buffer(30697, 0x5A);
  std::uint32_t datasz = 0;
  EXPECT_EQ(Call(TrcCommandWord(TRC_KEEP_ALIVE, 2), 0, buffer, &datasz), 0);
  datasz = 30696;
  EXPECT_EQ(Call(TRC_WRITE_CONFIG2, 0, buffer, &datasz), 0) << "the largest request fits";
  datasz = 30697;
  EXPECT_EQ(Call(TRC_WRITE_CONFIG2, 0, buffer, &datasz), TRC_ST_FAILED) << "one byte more is refused";
  EXPECT_EQ(datasz, 0u);
  EXPECT_TRUE(route.HasSocket()) << "a refused request leaves the connection alone";
  route.Close();
}

// The peer announces 100 bytes, sends 10, and closes. The partly read stream can never be read in
// step again.
TEST_F(TcpRouteTest, ConnectionLostMidReplyFailsThisCallAndEveryLaterOne) {
  ScriptedPeer peer([](ScriptedPeer& p) {
    Frame f;
    if (!p.Read(&f)) return;
    // Announces 100 bytes, sends 10, and goes away.
    p.Answer(0, std::vector<std::uint8_t>(10, 1), 100);
  });
  ConnectTo(peer);
  std::vector<std::uint8_t> buffer(128, 0);
  std::uint32_t datasz = 0;
  EXPECT_EQ(Call(TRC_PRODUCT_INFO, 100, buffer, &datasz), TRC_ST_FAILED);
  EXPECT_EQ(datasz, 0u);
  EXPECT_TRUE(route.HasSocket()) << "the session's calls stay on this route";
  datasz = 5;
  EXPECT_EQ(Call(TRC_GET_VERSION, 4, buffer, &datasz), TRC_ST_FAILED)
      << "a broken stream is closed, not read out of step";
  EXPECT_EQ(datasz, 0u);
  route.Close();
  EXPECT_FALSE(route.HasSocket());
  datasz = 5;
  EXPECT_EQ(Call(TRC_GET_VERSION, 4, buffer, &datasz), TRC_ST_FAILED);
  // Without a socket, the call fails before datasz is touched, so it keeps 5.
  EXPECT_EQ(datasz, 5u) << "without a connection the length is left as it was";
}

// A server that keeps its connection but answers nothing (stopped, or the network gone) is
// given up after the call time-out of the machine's time (here 0.1 s: 180 s at a clock scale
// of 1800), and the connection then counts as lost. Without the bound the call would wait for
// the peer's answer a minute later. From the notice time on (about 1 ms here) the wait is shown
// while it lasts, and its end is told once.
std::vector<bool> waits_shown;
// Records each wait notice in the order it is shown, so the test can check that the start comes
// first and the single end comes last.
void RecordWait(bool waiting) { waits_shown.push_back(waiting); }

TEST_F(TcpRouteTest, AServerThatStopsAnsweringIsGivenUpAfterTheCallTimeOut) {
  waits_shown.clear();
  set_call_wait_show(RecordWait);
  ASSERT_TRUE(rs::sys::set_clock_scale(REMOTE_CALL_TIMEOUT_SECONDS * 10));
  std::mutex lock;
  std::condition_variable changed;
  bool given_up = false;
  // The peer holds the request unanswered. wait_for returns false only if 60 s pass without
  // given_up, so once the test sets given_up and notifies, the peer returns without answering.
  ScriptedPeer peer([&](ScriptedPeer& p) {
    Frame f;
    if (!p.Read(&f)) return;
    std::unique_lock<std::mutex> held(lock);
    if (!changed.wait_for(held, std::chrono::seconds(60), [&] { return given_up; })) p.Answer(0, {});
  });
  ConnectTo(peer);
  std::vector<std::uint8_t> buffer(8, 0);
  std::uint32_t datasz = 0;
  EXPECT_EQ(Call(TRC_GET_VERSION, 4, buffer, &datasz), TRC_ST_FAILED);
  EXPECT_EQ(datasz, 0u);
  {
    std::lock_guard<std::mutex> held(lock);
    given_up = true;
  }
  changed.notify_all();
  ASSERT_FALSE(waits_shown.empty());
  EXPECT_TRUE(waits_shown.front());
  EXPECT_EQ(std::count(waits_shown.begin(), waits_shown.end(), false), 1);
  EXPECT_FALSE(waits_shown.back()) << "the end of the wait is told last";
  // The route gave up on the silent peer, so it now counts the connection as lost.
  EXPECT_TRUE(route.Broken());
  const std::size_t shown = waits_shown.size();
  EXPECT_EQ(Call(TRC_GET_VERSION, 4, buffer, &datasz), TRC_ST_FAILED) << "the connection counts as lost";
  EXPECT_EQ(waits_shown.size(), shown) << "a call that fails at once shows no wait";
  set_call_wait_show(nullptr);
}

TEST_F(TcpRouteTest, ConnectFailsForUnknownHostsAndClosedPorts) {
  // The .invalid top-level domain is reserved and never resolves.
  EXPECT_EQ(TcpRoute::Connect("no-such-host.invalid", RAIDSERVER_PORT), INVALID_SOCKET);
  // Port 9 on the refused test address has no listener, so the connection is refused.
  EXPECT_EQ(TcpRoute::Connect(rs::test::test_address("route.tcp_refused").text().c_str(), 9), INVALID_SOCKET);
}

}  // namespace
}  // namespace enginetest
