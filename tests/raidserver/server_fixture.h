// Test machines for raidserver: a temporary machine root with emulated adapters, its own
// loopback address and host name, and the real raidserver program running on it; and a
// client that speaks the frames of TCP port 1047.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/machine_root.h"
#include "tests/support/program_process.h"
#include "tests/support/test_addresses.h"

namespace srvtest {

// A client's source address: <net>.<host> of the test's address range; the net is 6 unless the test program chose
// its own.
std::string LoopbackAddress(int host);
void UseLoopbackNet(int net);

class TestMachine {
 public:
  // A fresh root with the machine's host name and address; `preset` names the emulator
  // preset ("8ld", "40ld", "both"), or "" for a machine without adapters.
  TestMachine(const std::string& host_name, rs::test::TestAddress address, const std::string& preset);
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::string& root() const { return root_.path(); }
  const std::string& address() const { return address_; }
  const std::string& host_name() const { return host_; }

  // Makes this machine's root the one of the test process (SystemRoot).
  void Enter() const;
  // raidemu's command line on this machine; returns its exit code.
  int Emu(const std::vector<std::string>& args, std::string* output = nullptr) const;
  // Replaces the adapters with `adapters` of a one-adapter preset; raidemu's exit code.
  int CreateAdapters(const std::string& preset, int adapters) const;
  // A name in this machine's hosts file.
  void AddHost(const std::string& name, const std::string& address) const;
  // Writes raidpass.val with the password as its full-access entry.
  void SetPassword(const std::string& password) const;
  void SetClockScale(double scale) const;
  std::string ReadSharedFile(const std::string& name) const;
  void WriteSharedFile(const std::string& name, const std::string& text) const;
  // The emulator journal, one line per mailbox command.
  std::vector<std::string> Journal() const;

  // Starts raidserver and waits until it accepts connections.
  void Start();
  // SIGTERM and wait.
  void Stop();
  // raidserver's process id once started.
  pid_t server_pid() const { return server_.pid(); }

 private:
  rs::test::MachineRoot root_{"raidserver-test"};
  std::string host_;
  std::string address_;
  rs::test::ProgramProcess server_;
};

struct Reply {
  std::int64_t status = -2;  // -2: no reply (connection closed)
  std::vector<std::uint8_t> data;
  std::uint32_t word(std::size_t offset = 0) const;
};

class Client {
 public:
  // Connects to the server on TCP 1047, leaving from LoopbackAddress(source_host) when given.
  explicit Client(const std::string& server_address, int source_host = 0);
  // Connects leaving from an address of the test address table.
  Client(const std::string& server_address, rs::test::TestAddress source);
  // Speaks over a socket already connected (one end of a socket pair), which it takes over.
  explicit Client(int connected_socket);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return fd_ >= 0; }
  Reply Call(std::uint32_t cmd, std::int32_t p1 = 0, std::int32_t p2 = 0, std::int32_t p3 = 0,
             std::uint32_t maxdata = 0, const std::vector<std::uint8_t>& data = {});
  // Sends raw bytes, in pieces of `piece` bytes with a pause between them.
  bool SendRaw(const std::vector<std::uint8_t>& bytes, std::size_t piece = 0);
  Reply ReadReply();
  // True when the server closed the connection (a read gives end of file).
  bool ClosedByServer();

  // Session helpers.
  Reply Open(const std::string& host, std::int32_t access_mode);
  Reply CheckPassword(const std::string& password, std::int32_t entry = 0);

 private:
  // Connects from `source_address` ("": the system's choice).
  void Connect(const std::string& server_address, const std::string& source_address);

  int fd_ = -1;
};

std::vector<std::uint8_t> Frame(std::uint32_t cmd, std::int32_t p1, std::int32_t p2,
                                std::int32_t p3, std::uint32_t maxdata,
                                const std::vector<std::uint8_t>& data,
                                std::uint32_t datasz_field);
std::vector<std::uint8_t> Text(const std::string& text);  // with its terminator

}  // namespace srvtest
