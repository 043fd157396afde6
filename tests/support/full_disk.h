// Disks that fill up, for tests of what programs write when there is no room left.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>

#include "tests/support/scoped_variable.h"

namespace rs::test {

// A small tmpfs of the test's own, mounted in a mount namespace of the test process that the
// programs it starts inherit: Fill() takes every free byte, Free() gives them back. Where the
// test may not mount, available() is false and why() says why.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool available() const { return !path_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }
  // Writes a filler file until the disk refuses more; true when it ended full (ENOSPC).
  bool Fill();
  void Free();

 private:
  std::string path_;
  std::string why_;
};

// Temporary files of the test process, and so the machine roots it makes, go below `dir`
// while it lives (TMPDIR).
class TempFilesBelow : public ScopedVariable {
 public:
  explicit TempFilesBelow(const std::string& dir) : ScopedVariable("TMPDIR", dir) {}
};

// A file-size limit (RLIMIT_FSIZE) on the test process while it lives: a write past it is cut
// short, as on a disk that fills up in the middle of it. SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

}  // namespace rs::test
