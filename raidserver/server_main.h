// raidserver in the foreground: finds the adapters, refuses a second instance, serves TCP
// port 1047 on the machine's address and keeps its connections and sessions on a one-second
// tick until SIGTERM or SIGINT.
#pragma once

inline constexpr char kServerVersionText[] = "RAID Server Ver2.16";

// Returns the process exit code: 0 after a stop, 1 when another instance runs.
int RunServerForeground();
