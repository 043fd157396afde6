// A temporary machine root for a test: a fresh directory, the emulator's command line on it,
// and the services still running below it ended before it goes.
#pragma once

#include <string>
#include <vector>

#include "tests/support/scoped_variable.h"

namespace rs::test {

class MachineRoot {
 public:
  // A new machine "<temp>/<prefix>-XXXXXX" (its registry written); throws std::runtime_error
  // when none can be made.
  explicit MachineRoot(const std::string& prefix);
  // Removes the directory and everything in it.
  ~MachineRoot();
  MachineRoot(const MachineRoot&) = delete;
  MachineRoot& operator=(const MachineRoot&) = delete;

  const std::string& path() const { return path_; }
  // Makes this root the one of the test process (SystemRoot).
  void enter() const;
  // raidemu's command line on this root, in the test process: its exit code, its standard
  // output in *output.
  int emu(const std::vector<std::string>& args, std::string* output = nullptr) const;
  // raidemu create with `adapters` adapters, each that of a one-adapter preset ("40ld",
  // "8ld"): machines of growing size for the benchmarks. Its exit code.
  int create_adapters(const std::string& preset, int adapters) const;

  // Every service directory below the root (deeper roots of a test included).
  std::vector<std::string> service_dirs() const;
  bool any_service_alive() const;
  // Kills (SIGKILL) the service processes still running below the root.
  void kill_services() const;
  // Kills them and waits up to five seconds until they are gone: a service that has just
  // stopped may still be leaving and must not find its root gone.
  void end_services() const;

 private:
  std::string path_;
};

// Makes a root the one of the test process (SystemRoot) for its lifetime; the previous one,
// or none, afterwards.
class ScopedSystemRoot : public ScopedVariable {
 public:
  explicit ScopedSystemRoot(const std::string& root) : ScopedVariable("SystemRoot", root) {}
};

}  // namespace rs::test
