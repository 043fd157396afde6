/*
 * Samples the CPU time and context switches of each thread of a process from /proc/PID/task, and a
 * process's VmRSS from its status file. Two ThreadUsage samples are subtracted thread by thread.
 */
#include "tests/support/process_usage.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace rs::test {
namespace {

std::filesystem::path tasks_of(pid_t pid) { return "/proc/" + std::to_string(pid) + "/task"; }

// The number after "name:" in a /proc status file; -1 when there is none.
long status_field(const std::filesystem::path& file, const std::string& name) {
  std::ifstream in(file);
  std::string key;
  long value = 0;
  while (in >> key) {
    // Keys are matched whole with their colon: "VmRSS:  1234 kB" yields 1234.
    if (key == name + ":" && in >> value) return value;
    in.ignore(4096, '\n');
  }
  return -1;
}

}  // namespace

ThreadUsage ThreadUsage::Of(pid_t pid) {
  ThreadUsage usage;
  std::error_code error;
  // A process that is gone leaves error set and the sample empty.
  for (const auto& task : std::filesystem::directory_iterator(tasks_of(pid), error)) {
    const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    Figures figures;
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    // The first schedstat number is nanoseconds on CPU: 2500000000 gives 2500 ms.
    if (in >> ns) figures.cpuMs = ns / 1e6;
    for (const char* name : {"voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"}) {
      const long n = status_field(task.path() / "status", name);
      // A -1 from a missing field is skipped rather than added.
      if (n > 0) figures.switches += n;
    }
    usage.threads_[tid] = figures;
  }
  return usage;
}

ThreadUsage::Figures ThreadUsage::Since(const ThreadUsage& earlier) const {
  Figures total;
  for (const auto& [tid, figures] : threads_) {
    const auto before = earlier.threads_.find(tid);
    // A thread new since earlier starts from zero and counts in full; one found only in earlier is
    // never visited.
    const Figures start = before == earlier.threads_.end() ? Figures{} : before->second;
    total.cpuMs += figures.cpuMs - start.cpuMs;
    total.switches += figures.switches - start.switches;
  }
  return total;
}

long process_rss_kb(pid_t pid) { return status_field("/proc/" + std::to_string(pid) + "/status", "VmRSS"); }

}  // namespace rs::test
