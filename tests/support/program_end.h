// How a program of the build ended, checked the same way by every test that stops one: the
// exit code it documents, and none of the texts an abort, a sanitizer or the C++ run time
// leaves in the output of a program that died.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rs::test {

struct ProgramEnd {
  bool ended = false;
  // As the shell sees it (128 + signal when killed); nullopt for a service, whose code no one
  // waits for.
  std::optional<int> code;
  std::string output;  // standard output and error
};

// The end is clean when the code is `expected_code` (unless unknown, for a service) and the
// output holds no fault text.
::testing::AssertionResult ended_cleanly(const ProgramEnd& end,
                                         std::optional<int> expected_code);

// A service the manager ran on `root`: waits up to ten seconds until its process is gone and
// takes its output log (code unknown).
ProgramEnd service_end(const std::string& root, const std::string& service);

}  // namespace rs::test
