// What another process uses, read from /proc: its CPU time, its wake-ups and its memory.
#pragma once

#include <sys/types.h>

#include <map>

namespace rs::test {

// The figures of every thread of a process at one moment. Between two moments, a thread that
// ended in between is left out: summing the live threads only would take its whole past off
// the difference (Qt's pooled threads of a program's start-up end after 30 idle seconds).
// Threads started in between count in full.
class ThreadUsage {
 public:
  static ThreadUsage Of(pid_t pid);

  // CPU time in milliseconds as the scheduler counts it (nanoseconds, where /proc/PID/stat
  // counts in ticks of 10 ms).
  double CpuMsSince(const ThreadUsage& earlier) const { return Since(earlier).cpuMs; }
  // How often the threads were switched in: a thread that sleeps until an event counts one
  // for every wake-up.
  long SwitchesSince(const ThreadUsage& earlier) const { return Since(earlier).switches; }

 private:
  struct Figures {
    double cpuMs = 0;
    long switches = 0;
  };
  Figures Since(const ThreadUsage& earlier) const;

  std::map<pid_t, Figures> threads_;
};

// The resident memory of the process in kilobytes (VmRSS); -1 when it cannot be read.
long process_rss_kb(pid_t pid);

}  // namespace rs::test
