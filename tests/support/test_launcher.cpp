// Runs one test program where it meets no other test's servers and no other suite's: in a
// network namespace of its own with only its loopback up (as root, or in a user namespace of
// its own where the machine allows those), or else on a loopback address range of its own
// (127.<range>.x.x) that a lock file claims for as long as the test and what it started run.
// The test's machine root (SystemRoot) is an empty directory of its own, removed when the test
// has ended: a test that makes no root of its own, or a program it starts without one, finds no
// machine and writes nowhere, never into the host's default root. So is its home (HOME and the
// XDG configuration, cache, data and runtime directories): what a program or a library keeps
// for its user (a file dialog's history) lands there, never in the tester's own home. Its
// working directory is a new empty one too: a file a program makes where it runs (the console's
// print file) is never shared with a test running beside it, nor left in the build tree.
// ctest starts every test through it: test_launcher <program> [arguments...]
//
// RAIDSUITE_TEST_NO_NAMESPACE=1 skips the namespace, so that the ranges can be tried where
// namespaces are allowed.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/test_addresses.h"

namespace {

bool write_text(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A user namespace in which the caller keeps its own ids and may set up the network namespace
// made with it: 1 when made, -1 when not allowed, 0 when made but its ids could not be mapped.
int own_user_and_network() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return -1;
  return write_text("/proc/self/setgroups", "deny") &&
         write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")
             ? 1
             : 0;
}

bool loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

enum class Network { own, shared, broken };

// A network namespace of the process's own with its loopback up; `broken` when the namespace
// was made but could not be set up (the shared network is left by then).
Network own_network() {
  const char* skip = std::getenv("RAIDSUITE_TEST_NO_NAMESPACE");
  if (skip != nullptr && std::strcmp(skip, "1") == 0) return Network::shared;
  if (::unshare(CLONE_NEWNET) != 0) {
    const int made = own_user_and_network();
    if (made < 0) return Network::shared;
    if (made == 0) return Network::broken;
  }
  return loopback_up() ? Network::own : Network::broken;
}

// Claims a free range with a lock that stays with the descriptor, which the test program and
// every program it starts inherit; the range is free again once the last of them has ended.
// The range, or 0 when every range is taken.
int claim_range() {
  const int first = static_cast<int>(::getpid() % rs::test::kAddressRanges);
  for (int tried = 0; tried < rs::test::kAddressRanges; ++tried) {
    const int range = 1 + (first + tried) % rs::test::kAddressRanges;
    const std::string path = "/tmp/raidsuite-test-range-" + std::to_string(range) + ".lock";
    // Read-only is enough for the lock, and lets every user take a range whoever made its file;
    // a link put in its place is not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW, 0644);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return range;
    ::close(fd);
  }
  return 0;
}

pid_t test_pid = -1;

void pass_on(int signal) {
  if (test_pid > 0) ::kill(test_pid, signal);
}

// A new empty home below `home` (made by mkdtemp, so the user's alone) with the XDG directories
// in it, named by HOME and the XDG variables; false when a directory could not be made.
bool use_own_home(const std::string& home) {
  const std::pair<const char*, const char*> places[] = {{"XDG_CONFIG_HOME", "/.config"},
                                                        {"XDG_CACHE_HOME", "/.cache"},
                                                        {"XDG_DATA_HOME", "/.local/share"},
                                                        {"XDG_STATE_HOME", "/.local/state"},
                                                        {"XDG_RUNTIME_DIR", "/runtime"}};
  ::setenv("HOME", home.c_str(), 1);
  for (const auto& [variable, place] : places) {
    const std::string path = home + place;
    std::error_code failed;
    std::filesystem::create_directories(path, failed);
    if (failed) return false;
    // The runtime directory is the user's alone, as its readers ask.
    if (::chmod(path.c_str(), 0700) != 0) return false;
    ::setenv(variable, path.c_str(), 1);
  }
  return true;
}

// A new directory made by mkdtemp from `pattern`, removed with everything in it when it goes
// out of scope; its path is "" when it could not be made (errno says why).
class MadeDirectory {
 public:
  explicit MadeDirectory(std::string pattern) : path_(std::move(pattern)) {
    if (::mkdtemp(path_.data()) == nullptr) path_.clear();
  }
  ~MadeDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  MadeDirectory(const MadeDirectory&) = delete;
  MadeDirectory& operator=(const MadeDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs the test program in a child whose working directory is `work` and waits for it: false
// when it could not be started, else its wait status in `status`.
bool run_test(char** argv, const std::string& work, int& status) {
  // Named from where the launcher was started, before the test moves to its own directory.
  std::error_code unresolved;
  const std::string program = std::filesystem::absolute(argv[1], unresolved).string();
  if (!unresolved) argv[1] = const_cast<char*>(program.c_str());
  const pid_t launcher = ::getpid();
  test_pid = ::fork();
  if (test_pid == 0) {
    // A launcher killed outright (a time-out) takes the test with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != launcher) ::_exit(1);
    if (::chdir(work.c_str()) != 0) {
      std::fprintf(stderr, "test_launcher: cannot enter %s: %s\n", work.c_str(), std::strerror(errno));
      ::_exit(1);
    }
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "test_launcher: cannot run %s: %s\n", argv[1], std::strerror(errno));
    ::_exit(127);
  }
  if (test_pid < 0) {
    std::fprintf(stderr, "test_launcher: cannot start %s: %s\n", argv[1], std::strerror(errno));
    return false;
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::signal(signal, pass_on);
  while (::waitpid(test_pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

// Runs the test program in a child with SystemRoot at a new empty directory, a home and a
// working directory of its own, removes them once the test has ended, and ends as the test did.
int run_on_own_root(char** argv) {
  int status = 0;
  {
    const MadeDirectory root("/tmp/raidsuite-test-root-XXXXXX");
    if (root.path().empty()) {
      std::fprintf(stderr, "test_launcher: cannot make the test's machine root: %s\n", std::strerror(errno));
      return 1;
    }
    const MadeDirectory home("/tmp/raidsuite-test-home-XXXXXX");
    if (home.path().empty() || !use_own_home(home.path())) {
      std::fprintf(stderr, "test_launcher: cannot make the test's home: %s\n", std::strerror(errno));
      return 1;
    }
    const MadeDirectory work("/tmp/raidsuite-test-work-XXXXXX");
    if (work.path().empty()) {
      std::fprintf(stderr, "test_launcher: cannot make the test's working directory: %s\n", std::strerror(errno));
      return 1;
    }
    ::setenv("SystemRoot", root.path().c_str(), 1);
    if (!run_test(argv, work.path(), status)) return 1;
  }  // the directories are gone before the launcher ends as its test did
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: test_launcher <program> [arguments...]\n");
    return 2;
  }
  const Network network = own_network();
  if (network == Network::broken) {
    std::fprintf(stderr, "test_launcher: the test's network namespace could not be set up: %s\n", std::strerror(errno));
    return 1;
  }
  if (network == Network::own) {
    ::unsetenv(rs::test::kAddressRangeVariable);
  } else {
    const int range = claim_range();
    if (range == 0) {
      std::fprintf(stderr, "test_launcher: no network namespace and every address range is taken\n");
      return 1;
    }
    ::setenv(rs::test::kAddressRangeVariable, std::to_string(range).c_str(), 1);
  }
  return run_on_own_root(argv);
}
