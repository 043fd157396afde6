/*
 * Makes and removes a temporary machine root, runs the emulator's command line on it in the test
 * process, and finds the service directories below it. Services are found by their "lock" file and
 * ended through the pid in their status record; end_services kills them, then polls until none is
 * alive.
 */
#include "tests/support/machine_root.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "emulator/cli.h"
#include "emulator/topology.h"
#include "platform/service/service_runtime.h"
#include "platform/system/machine_check.h"
#include "tests/support/waits.h"

namespace rs::test {

MachineRoot::MachineRoot(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  path_ = pattern;
  // A machine, as machine init makes one: every program refuses a root that is none.
  ScopedSystemRoot entered(path_);
  // SystemRoot points at the new root only until the constructor returns; enter() or a
  // ScopedSystemRoot sets it again.
  if (rs::sys::make_machine_root() != ERROR_SUCCESS) throw std::runtime_error("no registry in " + path_);
}

MachineRoot::~MachineRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void MachineRoot::enter() const { ::setenv("SystemRoot", path_.c_str(), 1); }

int MachineRoot::emu(const std::vector<std::string>& args, std::string* output) const {
  std::ostringstream out, err;
  // Standard error is collected and dropped; only standard output is handed back.
  const int code = rs::emu::run_emulator_cli(path_, args, out, err);
  if (output != nullptr) *output = out.str();
  return code;
}

int MachineRoot::create_adapters(const std::string& preset, int adapters) const {
  const std::string one = rs::emu::preset_topology(preset);
  const std::string file = path_ + "/topology.txt";
  // Truncated, so a second call replaces the topology rather than adding to it; with adapters 3
  // the file holds the preset three times.
  std::ofstream out(file, std::ios::trunc);
  for (int i = 0; i < adapters; ++i) out << one;
  out.close();
  return emu({"create", "--topology", file});
}

std::vector<std::string> MachineRoot::service_dirs() const {
  std::vector<std::string> dirs;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A directory counts as a service's when it holds a file named "lock".
    if (it->path().filename() == "lock") dirs.push_back(it->path().parent_path().string());
  }
  return dirs;
}

bool MachineRoot::any_service_alive() const {
  for (const std::string& dir : service_dirs()) {
    if (rs::service::detail::service_process_alive(dir)) return true;
  }
  return false;
}

void MachineRoot::kill_services() const {
  for (const std::string& dir : service_dirs()) {
    auto record = rs::service::detail::read_status_record(dir);
    // The pid > 0 check keeps 0 and negative values away from kill, which would signal a process
    // group or every process.
    if (record && record->pid > 0 && rs::service::detail::service_process_alive(dir)) {
      ::kill(static_cast<pid_t>(record->pid), SIGKILL);
    }
  }
}

void MachineRoot::end_services() const {
  kill_services();
  // The result of the wait is not checked: after five seconds the caller goes on regardless.
  eventually([this] { return !any_service_alive(); }, std::chrono::seconds(5));
}

}  // namespace rs::test
