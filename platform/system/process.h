// Processes started by name with separate arguments (never through a shell) and waited for.
//
// A bare name ("roll_call", or "roll_call.exe") is looked up in the program's own directory,
// then in $SystemRoot/System32, then on PATH; the current directory is never searched. A name
// with a '/' or '\' is a path (Windows paths map below the root).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace rs::sys {

// The full path a program name resolves to, or "" when there is none.
std::string find_program(const std::string& name);

// Starts the program with argv[1..] = args and waits for its end, at most `limit`: its exit
// code, or -1 when it could not be started (GetLastError: ERROR_FILE_NOT_FOUND for a missing
// program). A program killed by a signal gives 128 + the signal number; one still running at
// the limit is killed (SIGKILL) and reaped, which gives 128 + SIGKILL.
int run_process(const std::string& program, const std::vector<std::string>& args,
                std::chrono::milliseconds limit);

// Kills (SIGKILL) the programs that this process's bounded run_process calls are waiting for,
// so that none outlives a service's stop; each of those calls then answers 128 + SIGKILL.
void end_running_programs();

// When a running process started (clock ticks since boot): the same pid with the same start
// is the same process. 0 when no process has that id, or only its zombie is left.
std::uint64_t process_start_ticks(int pid);

// A signal a service process has no use for, whose default would end it: its manager's
// spawner and its dispatcher have it ignored (platform/service), and the programs that
// run_process starts get it back at its default. The stop (SIGTERM, SIGINT, SIGHUP, SIGQUIT),
// the shutdown (SIGPWR) and the signals of a fault keep their meaning.
bool is_stray_signal(int signo);

}  // namespace rs::sys
