// Test machines for raidwatch: a temporary machine root with emulated adapters and a fast
// clock, the service entry "Sentrel" for the real raidwatch program, its schedule key, and
// the events it wrote to the Application log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/service/manager.h"
#include "tests/support/machine_root.h"
#include "tests/support/monitor_schedule.h"

namespace watchtest {

struct LoggedEvent {
  std::string source;
  std::string type;
  std::uint32_t id = 0;
  std::string message;
  int code() const { return static_cast<int>(id & 0xFFFF); }
};

using Schedule = rs::test::MonitorSchedule;

class WatchMachine {
 public:
  // `preset` names an emulator preset; `topology` (when not empty) is a topology file's text
  // used instead. The root's clock runs `scale` times faster.
  WatchMachine(const std::string& preset, const std::string& topology = "", double scale = 50);
  ~WatchMachine();
  WatchMachine(const WatchMachine&) = delete;
  WatchMachine& operator=(const WatchMachine&) = delete;

  const std::string& root() const { return root_.path(); }
  double scale() const { return scale_; }
  void Enter() const;
  // raidemu's command line on this machine; its exit code.
  int Emu(const std::vector<std::string>& args) const;
  void WriteSchedule(const Schedule& schedule) const;

  // Creates the service entry and starts raidwatch. With `as_installed` the entry is the one
  // watchadm writes ("%SystemRoot%\system32\raidwatch.exe", linked as machine init does),
  // else the build's program.
  bool Start(bool as_installed = false);
  // Starts the service of an earlier Start() again.
  bool StartAgain();
  SERVICE_STATUS Query() const;
  // ControlService's error (0 on success), the status it answered in *out.
  DWORD Control(DWORD code, SERVICE_STATUS* out = nullptr) const;
  bool Reaches(DWORD state, int ms = 20000) const;
  bool ProcessAlive() const;
  // The service process's id once started.
  DWORD Pid() const { return pid_; }
  // How the service process ended (waits for it): no fault in its output.
  ::testing::AssertionResult EndedCleanly() const;

  std::vector<LoggedEvent> Events() const;
  // Waits until an event of `code` whose message contains `text` is logged; its index in
  // Events(), or -1 after `ms`.
  int WaitFor(int code, const std::string& text, int ms = 60000) const;
  // Index of the first such event at or after `from`, or -1.
  int Find(int code, const std::string& text, int from = 0) const;
  int Count(int code, const std::string& text = "") const;
  // Waits for the first pass of adapter `adapter` (its charge-cycle report).
  bool WaitFirstPass(int adapter) const;
  std::string Dump() const;

 private:
  rs::test::MachineRoot root_{"raidwatch-test"};
  rs::service::ScHandle scm_;
  rs::service::ScHandle service_;
  DWORD pid_ = 0;
  double scale_;
};

}  // namespace watchtest
