/*
 * Runs shell commands and the raidsuite program for tests, and picks pieces out of the emulator's
 * show listing; every run goes through run_shell except emulated_drive_state, which calls the
 * emulator's command line in this process.
 */
#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "emulator/cli.h"
#include "tests/support/program_process.h"

namespace rs::test {

ToolRun run_shell(const std::string& command) {
  ToolRun run;
  // Stderr is merged into stdout, so out holds both in the order written.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
  const int status = ::pclose(pipe);
  // A command ended by a signal reports -1.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

namespace {

std::string raidsuite_command(const std::string& root, const std::string& args) {
  return program_path("raidsuite") + " --root " + root + " " + args;
}

}  // namespace

ToolRun run_raidsuite(const std::string& root, const std::string& args) {
  return run_shell(raidsuite_command(root, args));
}

ToolRun run_raidsuite_unprivileged(const std::string& root, const std::string& args) {
  // Runs as nobody and nogroup with no supplementary groups.
  return run_shell("setpriv --reuid=nobody --regid=nogroup --clear-groups " + raidsuite_command(root, args));
}

std::string configured_adapters(const std::string& root) {
  std::istringstream in(run_raidsuite(root, "emu show").out);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    // Keeps every line except those naming a hotspare or ready drive.
    if (line.find(" hotspare ") == std::string::npos && line.find(" ready ") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

std::string emulated_logical_drives(const std::string& root) {
  const std::string shown = run_raidsuite(root, "emu show").out;
  const std::size_t at = shown.find("logical drives:");
  // With no "journal" after it, find gives npos and substr runs to the end; with no "logical
  // drives:", the whole listing is returned.
  return at == std::string::npos ? shown : shown.substr(at, shown.find("journal", at) - at);
}

std::string emulated_drive_state(const std::string& root, const std::string& drive) {
  std::ostringstream out, err;
  rs::emu::run_emulator_cli(root, {"show"}, out, err);
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string address, state;
    words >> address >> state;
    // The first word of a line is the drive's address and the second its state; "none" comes back
    // when no line matches.
    if (address == drive) return state;
  }
  return "none";
}

}  // namespace rs::test
