// Reading the frames of TCP port 1047: split and joined frames, frames carrying data with
// maxdata 0, and
// frames that end only their own connection.
#include <gtest/gtest.h>

#include "adapter/trc.h"
#include "tests/raidserver/server_fixture.h"

namespace srvtest {
namespace {

constexpr std::uint32_t kAdapterCounts = 247;

TEST(RaidserverFrames, FramesSplitAcrossManyReadsAndJoinedInOneSend) {
  TestMachine machine("FRAMES", rs::test::test_address("raidserver.FRAMES"), "8ld");
  machine.Start();
  Client client(machine.address());
  ASSERT_TRUE(client.connected());

  // A session open sent one byte at a time.
  const std::vector<std::uint8_t> open = Frame(TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, 0, 0, 4,
                                               Text("frames"), 7);
  ASSERT_TRUE(client.SendRaw(open, 1));
  const Reply opened = client.ReadReply();
  EXPECT_EQ(opened.status, TRC_ST_OK);
  EXPECT_EQ(opened.word(), 1u);

  // Two frames in one send: two replies in order.
  std::vector<std::uint8_t> two = Frame(kAdapterCounts, 0, 0, 0, 2, {}, 0);
  const std::vector<std::uint8_t> version = Frame(TRC_GET_VERSION, 0, 0, 0, 4, {}, 0);
  two.insert(two.end(), version.begin(), version.end());
  ASSERT_TRUE(client.SendRaw(two));
  const Reply counts = client.ReadReply();
  EXPECT_EQ(counts.status, TRC_ST_OK);
  EXPECT_EQ(counts.data, (std::vector<std::uint8_t>{1, 0}));
  const Reply layer = client.ReadReply();
  EXPECT_EQ(layer.status, TRC_ST_OK);
  EXPECT_EQ(layer.word(), 300u);

  // With maxdata 0 the announced data is still part of its frame: the frame that follows in
  // the same send is answered as the next request, and nothing else is.
  std::vector<std::uint8_t> carrying = Frame(kAdapterCounts, 0, 0, 0, 0, version, 24);
  carrying.insert(carrying.end(), version.begin(), version.end());
  ASSERT_TRUE(client.SendRaw(carrying));
  EXPECT_EQ(client.ReadReply().data.size(), 2u);
  const Reply next = client.ReadReply();
  EXPECT_EQ(next.status, TRC_ST_OK);
  EXPECT_EQ(next.word(), 300u);
  EXPECT_EQ(client.Call(TRC_GET_VERSION, 0, 0, 0, 4).word(), 300u) << "the stream is in step";
}

TEST(RaidserverFrames, OversizedAndTruncatedFramesEndOnlyTheirConnection) {
  TestMachine machine("FRAMES2", rs::test::test_address("raidserver.FRAMES2"), "8ld");
  machine.Start();
  Client healthy(machine.address());
  ASSERT_EQ(healthy.Open("FRAMES2", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);

  {
    Client oversized(machine.address());
    ASSERT_TRUE(oversized.SendRaw(Frame(kAdapterCounts, 0, 0, 0, 61441, {}, 61441)));
    EXPECT_TRUE(oversized.ClosedByServer()) << "no reply, the connection ends";
  }
  {
    Client truncated(machine.address());
    ASSERT_TRUE(truncated.SendRaw(Frame(kAdapterCounts, 0, 0, 0, 100,
                                        std::vector<std::uint8_t>(50, 0xEE), 100)));
  }
  {
    // The largest frame is accepted.
    Client largest(machine.address());
    const Reply reply = largest.Call(kAdapterCounts, 0, 0, 0, 61440,
                                     std::vector<std::uint8_t>(61440, 0x5A));
    EXPECT_EQ(reply.status, TRC_ST_OK);
    EXPECT_EQ(reply.data.size(), 2u);
  }
  const Reply version = healthy.Call(TRC_GET_VERSION, 0, 0, 0, 4);
  EXPECT_EQ(version.status, TRC_ST_OK);
  EXPECT_EQ(version.word(), 300u);
}

}  // namespace
}  // namespace srvtest
