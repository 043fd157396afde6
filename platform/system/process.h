// Processes started by name with separate arguments (never through a shell) and waited for.
//
// A bare name ("roll_call", or "roll_call.exe") is looked up in the program's own directory,
// then in $SystemRoot/System32, then on PATH; the current directory is never searched. A name
// with a '/' or '\' is a path (Windows paths map below the root).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/kernel_object.h"
#include "platform/system/win32_types.h"

namespace rs::sys {

struct SpawnOptions {
    // Runs in its own session, not a child of the caller (a service started by the manager);
    // its handle can still be closed but not waited for.
    bool detached = false;
    // Standard input, output and error to /dev/null.
    bool quiet = false;
};

// The full path a program name resolves to, or "" when there is none.
std::string find_program(const std::string& name);

// Starts the program with argv[1..] = args. Returns a process handle (WaitForSingleObject,
// GetExitCodeProcess, CloseHandle), or nullptr with ERROR_FILE_NOT_FOUND when the program is
// missing. Not waited for by then, a closed child is reaped in the background.
HANDLE spawn_process(const std::string& program, const std::vector<std::string>& args,
                     const SpawnOptions& options = {});

// Starts the program and waits for its end: its exit code, or -1 when it could not be started.
// A program killed by a signal gives 128 + the signal number.
int run_process(const std::string& program, const std::vector<std::string>& args);

// The process id behind a process handle (0 when the handle is not a process).
int process_id(HANDLE process);

// When a running process started (clock ticks since boot): the same pid with the same start
// is the same process. 0 when no process has that id, or only its zombie is left.
std::uint64_t process_start_ticks(int pid);

}  // namespace rs::sys

// STILL_ACTIVE while the process runs.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);
BOOL TerminateProcess(HANDLE process, UINT exit_code);
DWORD GetCurrentProcessId();
