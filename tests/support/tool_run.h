// The front tool raidsuite run on a machine root, as an administrator runs it from a shell.
#pragma once

#include <string>

namespace rs::test {

struct ToolRun {
  int code = -1;    // the exit code; -1 when it did not exit normally
  std::string out;  // standard output and error together
};

// A shell command line run by sh, its standard error with its output.
ToolRun run_shell(const std::string& command);

// "raidsuite --root ROOT ARGS"; args are shell words as typed.
ToolRun run_raidsuite(const std::string& root, const std::string& args);
// The same, run as user nobody (setpriv): a user without the administrator's rights.
ToolRun run_raidsuite_unprivileged(const std::string& root, const std::string& args);

// The machine's adapters as "raidsuite emu show" tells them, without the drives outside every
// logical drive (ready disks and hot spares): what a configuration file carries.
std::string configured_adapters(const std::string& root);

// What "raidsuite emu show" tells from the first adapter's "logical drives:" line up to the
// journal line: its logical drives and the operations running on them.
std::string emulated_logical_drives(const std::string& root);

// The state word of a drive ("0:1") as "raidsuite emu show" lists it; "none" when it lists none.
std::string emulated_drive_state(const std::string& root, const std::string& drive);

}  // namespace rs::test
