// Waiting for the test's own raidserver to listen: a listener of another process on the
// machine's address is not taken for it, and a program that ends before it listens fails the
// wait with what it printed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "tests/raidserver/server_fixture.h"

namespace srvtest {
namespace {

// A socket of the test process listening on address:port; closed at the end.
struct Stranger {
  Stranger(const std::string& address, std::uint16_t port) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    listening = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0;
  }
  ~Stranger() { ::close(fd); }
  int fd;
  bool listening = false;
};

std::string StartError(const std::function<void()>& start) {
  try {
    start();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(RaidserverStart, TheWaitIsForTheTestsOwnServer) {
  TestMachine machine("STRANGER", rs::test::test_address("raidserver.STRANGER"), "8ld");
  {
    // raidserver cannot bind where the stranger listens; the stranger does not stand in for it.
    Stranger stranger(machine.address(), 1047);
    ASSERT_TRUE(stranger.listening);
    const std::string error = StartError([&] { machine.Start(); });
    EXPECT_NE(error.find("raidserver does not listen on " + machine.address()), std::string::npos) << error;
  }
  // A program that ends at once is not waited for.
  rs::test::ProgramProcess ended;
  const std::string error = StartError([&] { ended.start_listening("/bin/false", machine.address(), 1047); });
  EXPECT_NE(error.find("/bin/false ended (1) before it listened on " + machine.address()), std::string::npos) << error;
}

}  // namespace
}  // namespace srvtest
