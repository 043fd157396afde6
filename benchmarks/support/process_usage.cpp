/*
 * Each reader walks the process's /proc task directory, one entry per thread, and sums a
 * per-thread figure; the error_code makes a vanished process give 0 rather than throw.
 */
#include "benchmarks/support/process_usage.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace rs::bench {
namespace {

std::filesystem::path tasks_of(pid_t pid) { return "/proc/" + std::to_string(pid) + "/task"; }

// The number after "name:" in a /proc status file; -1 when there is none.
long status_field(const std::filesystem::path& file, const std::string& name) {
  std::ifstream in(file);
  std::string key;
  long value = 0;
  // Reads token by token; a token that is not "name:" has the rest of its line skipped, so only a
  // line's first word is matched.
  while (in >> key) {
    if (key == name + ":" && in >> value) return value;
    in.ignore(4096, '\n');
  }
  return -1;
}

}  // namespace

double process_cpu_ms(pid_t pid) {
  double total_ns = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks_of(pid), error)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    // The first schedstat field is the thread's time on the CPU in nanoseconds; 2.5e6 ns gives 2.5
    // ms.
    if (in >> ns) total_ns += ns;
  }
  return total_ns / 1e6;
}

long process_switches(pid_t pid) {
  long total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks_of(pid), error)) {
    for (const char* name : {"voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"}) {
      const long n = status_field(task.path() / "status", name);
      if (n > 0) total += n;
    }
  }
  return total;
}

long process_rss_kb(pid_t pid) { return status_field("/proc/" + std::to_string(pid) + "/status", "VmRSS"); }

}  // namespace rs::bench
