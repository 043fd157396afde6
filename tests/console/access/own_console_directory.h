// RAID.LOG and RAID.CON of one test, in a new directory of its own removed at the test's end:
// beside the test program, where the console keeps them, the tests running beside it would
// write the same files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "console/access/activity_log.h"

namespace enginetest {

class OwnConsoleDirectory {
 public:
  OwnConsoleDirectory() : path_(made_directory()) { set_console_directory(path_.string()); }
  ~OwnConsoleDirectory() {
    set_console_directory("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  OwnConsoleDirectory(const OwnConsoleDirectory&) = delete;
  OwnConsoleDirectory& operator=(const OwnConsoleDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  static std::filesystem::path made_directory() {
    std::string path = (std::filesystem::temp_directory_path() / "raidsuite-console-XXXXXX").string();
    return ::mkdtemp(path.data()) != nullptr ? path : std::string();
  }
  const std::filesystem::path path_;
};

}  // namespace enginetest
