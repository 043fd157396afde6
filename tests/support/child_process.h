// A program of the build started as a child of the test on a given machine root, its output
// kept in files, so that a test can read what it printed and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_end.h"

namespace rs::test {

// A started program; killed (SIGKILL) and reaped when still running at destruction.
class Child {
 public:
  Child() = default;
  Child(pid_t pid, std::string out_file, std::string err_file)
      : pid_(pid), out_file_(std::move(out_file)), err_file_(std::move(err_file)) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  // The exit code (128 + signal when killed), or nullopt when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void signal(int sig) const;
  std::string output() const;
  std::string errors() const;
  // Waits for the end: the exit code and the output and errors together, for ended_cleanly.
  ProgramEnd end(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  // Kills the process, if any, and waits for it.
  void kill_and_reap();

  pid_t pid_ = -1;
  std::string out_file_;
  std::string err_file_;
};

// Starts a program of the build with SystemRoot set to `root` (the rest of the environment is
// the test's), standard input from /dev/null and standard output and error into the files;
// an empty err_file leaves standard error the test's own. The program does not outlive the
// test process.
Child start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::string& root, const std::string& out_file,
                    const std::string& err_file);

// The environment entry with which the service manager hands a service program the service it
// starts it for. A service program started without it ends at once, as one started by hand.
std::string service_launch_entry(const std::string& service);
// Starts a service program as the service manager starts it for `service`, otherwise as
// start_program does.
Child start_service_program(const std::string& service, const std::string& program,
                            const std::vector<std::string>& args, const std::string& root,
                            const std::string& out_file, const std::string& err_file);

}  // namespace rs::test
