// A machine for the engine's integration tests: a temporary machine root with emulated
// adapters, its own host name and loopback address, and the real raidserver.
#pragma once

#include <string>
#include <vector>

#include "console/access/console_routes.h"
#include "console/access/request_queue.h"
#include "tests/support/machine_root.h"
#include "tests/support/program_process.h"
#include "tests/support/test_addresses.h"

namespace enginetest {

class EngineMachine {
 public:
  // `preset`: an emulator preset ("8ld", "40ld", "both").
  EngineMachine(const std::string& host_name, rs::test::TestAddress address,
                const std::string& preset);
  EngineMachine(const EngineMachine&) = delete;
  EngineMachine& operator=(const EngineMachine&) = delete;

  const std::string& address() const { return address_; }
  const std::string& host_name() const { return host_; }
  const std::string& root() const { return root_.path(); }

  // Makes this machine's root the one of the test process (SystemRoot).
  void Enter() const;
  int Emu(const std::vector<std::string>& args) const;
  // Starts raidserver and waits until it accepts connections.
  void Start();
  // Opens a full-access session on the queue as the server list does: the administrator
  // password set and checked, over raidserver (started here) when tcp, else on the local
  // route. False when a step fails.
  bool Login(ConsoleRoutes& routes, RequestQueue& queue, bool tcp);
  // Ends raidserver at once (SIGKILL), as a crash or a pulled cable would.
  void Kill();
  // Sends raidserver the signal (SIGSTOP: a server that keeps its connections but answers
  // nothing; SIGCONT) without waiting for anything.
  void Signal(int signal) const;

 private:
  rs::test::MachineRoot root_{"engine-test"};
  std::string host_;
  std::string address_;
  rs::test::ProgramProcess server_;
};

}  // namespace enginetest
