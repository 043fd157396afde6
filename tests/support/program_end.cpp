/*
 * Judges how a program ended. ended_cleanly checks, in order, that it ended, that its output holds
 * none of kFaultTexts and that its code matches; service_end builds a ProgramEnd for a service
 * from its log.
 */
#include "tests/support/program_end.h"

#include <chrono>

#include "platform/service/manager.h"
#include "platform/service/service_runtime.h"
#include "tests/support/waits.h"

namespace rs::test {
namespace {

// What glibc, the sanitizers and the C++ run time write when a program dies of a fault.
constexpr const char* kFaultTexts[] = {
    "double free",       "free(): ",          "malloc(): ",      "corrupted ",
    "AddressSanitizer",  "LeakSanitizer",     "ThreadSanitizer", "UndefinedBehaviorSanitizer",
    "runtime error: ",   "terminate called",  "stack smashing",  "pure virtual method called",
    "Assertion `",       "Segmentation fault"};

}  // namespace

::testing::AssertionResult ended_cleanly(const ProgramEnd& end,
                                         std::optional<int> expected_code) {
  if (!end.ended) return ::testing::AssertionFailure() << "it did not end; output:\n" << end.output;
  // The fault texts are searched before the code is compared, so a program that printed one still
  // fails even with the expected code.
  for (const char* text : kFaultTexts) {
    if (end.output.find(text) != std::string::npos) {
      return ::testing::AssertionFailure() << "the output shows a fault (\"" << text
                                           << "\"):\n" << end.output;
    }
  }
  // With expected 0 and a program killed by SIGABRT, code 134 gives "exit code 134, expected 0".
  if (expected_code && end.code != expected_code) {
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (end.code) failure << "exit code " << *end.code;
    else failure << "no exit code";
    return failure << ", expected " << *expected_code << "; output:\n" << end.output;
  }
  return ::testing::AssertionSuccess();
}

ProgramEnd service_end(const std::string& root, const std::string& service) {
  const std::string dir = rs::service::detail::service_dir(root, service);
  ProgramEnd end;
  // Polls for up to 60 seconds; code is left nullopt.
  end.ended = eventually([&] { return !rs::service::detail::service_process_alive(dir); },
                         std::chrono::seconds(60));
  // The log is read even when the wait timed out.
  end.output = read_file(rs::service::service_log_file(root, service));
  return end;
}

}  // namespace rs::test
