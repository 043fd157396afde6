// What another process uses, read from /proc: its CPU time, its wake-ups and its memory.
#pragma once

#include <sys/types.h>

namespace rs::bench {

// CPU time of every thread of the process in milliseconds, as the scheduler counts it
// (nanoseconds, where /proc/PID/stat counts in ticks of 10 ms).
double process_cpu_ms(pid_t pid);
// How often the threads of the process have been switched in since they started: a thread
// that sleeps until an event counts one for every wake-up.
long process_switches(pid_t pid);
// The resident memory of the process in kilobytes (VmRSS); -1 when it cannot be read.
long process_rss_kb(pid_t pid);

}  // namespace rs::bench
