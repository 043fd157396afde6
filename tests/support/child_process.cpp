/*
 * Starts test programs as child processes and owns each one through a Child. start_program and
 * start_service_program both call start_with. It copies the test's environment with SystemRoot set
 * to the given root and adds the service launch entry for service programs. It then forks, points
 * stdin at /dev/null, stdout at a file and stderr at a second file when one is named, and execs.
 * The parent waits on a close-on-exec pipe, so by the time a Child is returned the forked copy has
 * become the program or ended. Child kills and reaps its process when destroyed or overwritten,
 * and wait and end collect the exit status and the captured output.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/service/launch_env.h"
#include "tests/support/program_process.h"
#include "tests/support/waits.h"

// The test's own environment, which start_with copies for each child.
extern char** environ;

namespace rs::test {

// The moved-from Child gets pid -1, so only one object will kill and reap the process.
Child::Child(Child&& other) noexcept
    : pid_(other.pid_), out_file_(std::move(other.out_file_)), err_file_(std::move(other.err_file_)) {
  other.pid_ = -1;
}

// Any process this object already owns is killed and reaped before it takes over the other's.
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill_and_reap();
    pid_ = other.pid_;
    out_file_ = std::move(other.out_file_);
    err_file_ = std::move(other.err_file_);
    other.pid_ = -1;
  }
  return *this;
}

Child::~Child() { kill_and_reap(); }

// SIGKILL then a blocking waitpid, so the process is gone and leaves no zombie; pid -1 (moved from
// or already reaped) skips both.
void Child::kill_and_reap() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

// Polls with WNOHANG every 10 ms until the process ends or the deadline passes. An exit gives its
// status; a signal gives 128 plus its number, so SIGKILL (9) gives 137. The deadline is checked
// after a poll, so a zero timeout still polls once.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Once reaped the pid is forgotten, so the destructor cannot signal a process that reuses
      // it.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // On timeout pid_ is kept, so the process can still be waited for, signalled or killed later.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Child::signal(int sig) const {
  if (pid_ > 0) ::kill(pid_, sig);
}

std::string Child::output() const { return read_file(out_file_); }
// With no error file the child wrote to the test's own stderr, so there is nothing to read.
std::string Child::errors() const { return err_file_.empty() ? "" : read_file(err_file_); }

// Gathers output even on timeout; ended tells the two cases apart, and output holds stdout
// followed by stderr.
ProgramEnd Child::end(std::chrono::milliseconds timeout) {
  ProgramEnd end;
  end.code = wait(timeout);
  end.ended = end.code.has_value();
  end.output = output() + errors();
  return end;
}

// Builds the NAME=service environment entry, with the name taken from kEnvServiceName.
std::string service_launch_entry(const std::string& service) {
  return std::string(rs::service::detail::kEnvServiceName) + "=" + service;
}

namespace {

// Builds the environment and argument arrays before fork, so the child only redirects and execs.
Child start_with(const std::string& program, const std::vector<std::string>& args, const std::string& root,
                 const std::string& out_file, const std::string& err_file, const std::string& extra_env) {
  const std::string path = program_path(program);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("SystemRoot=", 0) != 0) env_strings.emplace_back(*e);
  env_strings.push_back("SystemRoot=" + root);
  if (!extra_env.empty()) env_strings.push_back(extra_env);
  std::vector<char*> envp;
  // These pointers point into env_strings and argv_strings, which live until this function
  // returns, past the execve.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Closed in the child by its exec (or its end): until then the child holds copies of the
  // test's descriptors, listening sockets among them, and is not yet the program.
  int exec_done[2];
  if (::pipe2(exec_done, O_CLOEXEC) != 0) throw std::runtime_error("cannot start " + path);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(exec_done[0]);
    ::close(exec_done[1]);
    throw std::runtime_error("cannot start " + path);
  }
  if (pid == 0) {
    // The program must not outlive a test process that is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd =
        err_file.empty() ? 2 : ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If a redirection cannot be opened, or execve below returns, the child ends with 127, which
    // wait reports.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(127);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(exec_done[1]);
  // read returns 0 once the write end closes, by exec or by _exit; EINTR retries.
  char none;
  while (::read(exec_done[0], &none, 1) < 0 && errno == EINTR) {
  }
  ::close(exec_done[0]);
  return Child(pid, out_file, err_file);
}

}  // namespace

Child start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::string& root, const std::string& out_file,
                    const std::string& err_file) {
  return start_with(program, args, root, out_file, err_file, "");
}

Child start_service_program(const std::string& service, const std::string& program,
                            const std::vector<std::string>& args, const std::string& root,
                            const std::string& out_file, const std::string& err_file) {
  return start_with(program, args, root, out_file, err_file, service_launch_entry(service));
}

}  // namespace rs::test
