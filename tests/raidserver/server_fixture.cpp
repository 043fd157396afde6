/*
 * Implements the test machine and the client that speaks raidserver's frames. TestMachine ties a
 * temporary machine root to a host name, an address and an emulator preset. Its methods that touch
 * the hosts file, password, clock, shared files or the server first call Enter, because the
 * process has only one current root. Client opens a TCP socket, optionally bound to a chosen
 * source address, and exchanges frames: Frame packs an AdapterCallHeader followed by data, Call
 * sends it, and ReadReply reads the fixed reply words and then exactly datasz bytes. Open and
 * CheckPassword build their frames on top of Call.
 */
#include "tests/raidserver/server_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "adapter/password_file.h"
#include "adapter/trc.h"
#include "emulator/machine_store.h"
#include "platform/system/clock.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "tests/support/program_end.h"
#include "tests/support/socket_io.h"

namespace srvtest {

namespace {

// Port used both by Start and by every client connect; clients bind source port 0, so the system
// picks their own port.
constexpr std::uint16_t kPort = 1047;

// Converts the port to network byte order and parses the address text as IPv4 dotted form.
sockaddr_in SocketAddress(const std::string& address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

}  // namespace

namespace {
// Read on every LoopbackAddress call, so a UseLoopbackNet change affects only clients built after
// it.
int g_loopback_net = 6;
}  // namespace

// For example, host 41 on the default net yields the text of TestAddress{6, 41}. The relay test
// looks for that text in the target's log.
std::string LoopbackAddress(int host) {
  return rs::test::TestAddress{g_loopback_net, host}.text();
}

void UseLoopbackNet(int net) { g_loopback_net = net; }

// Enter comes first because both the machine identity and raidemu's create act on the current
// root. An empty preset skips create. A nonzero exit throws, so no test runs on a half-built
// machine.
TestMachine::TestMachine(const std::string& host_name, rs::test::TestAddress address,
                         const std::string& preset)
    : host_(host_name), address_(address.text()) {
  Enter();
  rs::sys::set_machine_identity(host_, address_);
  if (!preset.empty() && Emu({"create", "--preset", preset}) != 0) {
    throw std::runtime_error("raidemu create " + preset);
  }
}

void TestMachine::Enter() const { root_.enter(); }

int TestMachine::Emu(const std::vector<std::string>& args, std::string* output) const {
  return root_.emu(args, output);
}

int TestMachine::CreateAdapters(const std::string& preset, int adapters) const {
  return root_.create_adapters(preset, adapters);
}

void TestMachine::AddHost(const std::string& name, const std::string& address) const {
  Enter();
  // Appends an "address name" line; adding the same name again appends a second line rather than
  // replacing the first.
  std::ofstream(rs::sys::hosts_file(), std::ios::app) << address << " " << name << "\n";
}

void TestMachine::SetPassword(const std::string& password) const {
  Enter();
  write_admin_password(password.c_str());
}

void TestMachine::SetClockScale(double scale) const {
  Enter();
  rs::sys::set_clock_scale(scale);
}

std::string TestMachine::ReadSharedFile(const std::string& name) const {
  Enter();
  std::ifstream in(rs::sys::shared_file(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void TestMachine::WriteSharedFile(const std::string& name, const std::string& text) const {
  Enter();
  std::ofstream(rs::sys::shared_file(name), std::ios::binary | std::ios::trunc) << text;
}

// Does not call Enter: the journal path comes from root_.path() directly, so this reads this
// machine's journal whatever root is current.
std::vector<std::string> TestMachine::Journal() const {
  std::ifstream in(rs::emu::MachineStore(root_.path()).journal_path());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void TestMachine::Start() {
  Enter();
  // Entering first makes the server start inside this machine's root; it listens on address_ at
  // kPort.
  server_.start_service("RAID_SERVER", "raidserver", address_, kPort);
}

// Expects exit code 0 after SIGTERM; a failure is recorded as a non-fatal expectation.
void TestMachine::Stop() { EXPECT_TRUE(rs::test::ended_cleanly(server_.stop(SIGTERM), 0)); }

// Copies four bytes in host byte order; when fewer than four remain past offset, returns 0 (two
// bytes of data at offset 0 give 0).
std::uint32_t Reply::word(std::size_t offset) const {
  std::uint32_t value = 0;
  if (offset + 4 <= data.size()) std::memcpy(&value, data.data() + offset, 4);
  return value;
}

Client::Client(const std::string& server_address, int source_host) {
  // A source_host of 0 means no bind, so the system chooses the source address.
  Connect(server_address, source_host != 0 ? LoopbackAddress(source_host) : "");
}

Client::Client(const std::string& server_address, rs::test::TestAddress source) {
  Connect(server_address, source.text());
}

void Client::Connect(const std::string& server_address, const std::string& source_address) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding before connect makes the server see the chosen source address, which per-address
  // limits and log lines depend on.
  if (!source_address.empty()) {
    const sockaddr_in local = SocketAddress(source_address, 0);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
  }
  // The 10-second receive timeout makes ReadReply give up with status -2 instead of hanging on a
  // silent server.
  timeval timeout{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const sockaddr_in a = SocketAddress(server_address, kPort);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    // With fd_ at -1, connected() is false, and a later Call fails its send and returns Reply{}
    // with status -2.
    fd_ = -1;
  }
}

Client::Client(int connected_socket) : fd_(connected_socket) {
  timeval timeout{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

Client::~Client() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::uint8_t> Frame(std::uint32_t cmd, std::int32_t p1, std::int32_t p2,
                                std::int32_t p3, std::uint32_t maxdata,
                                const std::vector<std::uint8_t>& data,
                                std::uint32_t datasz_field) {
  // datasz_field is separate from data.size() so a frame can declare a size other than the bytes
  // it carries; Call passes the real size. The signed parameters keep their bit pattern, so -1 is
  // sent as 0xFFFFFFFF.
  AdapterCallHeader header{cmd,
                           static_cast<std::uint32_t>(p1),
                           static_cast<std::uint32_t>(p2),
                           static_cast<std::uint32_t>(p3),
                           maxdata,
                           datasz_field};
  std::vector<std::uint8_t> bytes(sizeof header + data.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  if (!data.empty()) std::memcpy(bytes.data() + sizeof header, data.data(), data.size());
  return bytes;
}

std::vector<std::uint8_t> Text(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // The terminator is part of the data, so "LOOP" goes as five bytes.
  bytes.push_back(0);
  return bytes;
}

bool Client::SendRaw(const std::vector<std::uint8_t>& bytes, std::size_t piece) {
  // A piece of 0 sends everything in one piece. Otherwise 30 bytes in pieces of 8 go as 8, 8, 8
  // and 6, each followed by a 1 ms pause.
  if (piece == 0) piece = bytes.size();
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    // MSG_NOSIGNAL makes sending to a closed peer return an error instead of raising SIGPIPE. Any
    // short send reports false.
    if (::send(fd_, bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return false;
    if (n < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

Reply Client::ReadReply() {
  Reply reply;
  AdapterCallReply words{};
  // If either read fails (timeout or close), status stays -2, so a truncated reply counts as no
  // reply even though data may already be resized.
  if (!rs::test::read_exactly(fd_, &words, sizeof words)) return reply;
  reply.data.resize(words.datasz);
  if (!rs::test::read_exactly(fd_, reply.data.data(), words.datasz)) return reply;
  // The status word is reinterpreted as signed, so 0xFFFFFFFF becomes -1, the wrong-password
  // answer the tests expect.
  reply.status = static_cast<std::int32_t>(words.status);
  return reply;
}

bool Client::ClosedByServer() {
  std::uint8_t byte;
  // Only an orderly close makes recv return 0. A received byte (which is consumed) or a timeout
  // gives false.
  return ::recv(fd_, &byte, 1, 0) == 0;
}

Reply Client::Call(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                   std::uint32_t maxdata, const std::vector<std::uint8_t>& data) {
  if (!SendRaw(Frame(cmd, p1, p2, p3, maxdata, data, static_cast<std::uint32_t>(data.size())))) {
    return Reply{};
  }
  return ReadReply();
}

// maxdata 4 leaves room for the reply word that the tests read as the session slot.
Reply Client::Open(const std::string& host, std::int32_t access_mode) {
  return Call(TRC_OPEN_SESSION, access_mode, 0, 0, 4, Text(host));
}

Reply Client::CheckPassword(const std::string& password, std::int32_t entry) {
  // The record is zero-filled and each copy stops one byte short, so both fields stay terminated.
  // The password is scrambled before sending, and entry goes as p1.
  PasswordRecord record{};
  std::strncpy(record.user, PASSWORD_USER_NAME, sizeof record.user - 1);
  std::strncpy(record.password, password.c_str(), sizeof record.password - 1);
  scramble_password(record.password);
  std::vector<std::uint8_t> data(sizeof record);
  std::memcpy(data.data(), &record, sizeof record);
  return Call(TRC_CHECK_PASSWORD, entry, 0, 0, sizeof record, data);
}

}  // namespace srvtest
