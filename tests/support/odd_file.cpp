/*
 * Places each odd kind of file at a path, checks later that it stands there unchanged, and gives
 * the names and message words tests use for it. place_odd_file and odd_file_still_there share
 * kHugeBytes and nowhere_of, so a check compares against exactly what was placed.
 */
#include "tests/support/odd_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace rs::test {
namespace fs = std::filesystem;

namespace {
// 1.5 GB, made sparse by resize_file, so placing it takes almost no disk.
constexpr std::uintmax_t kHugeBytes = 1'500'000'000;
// Where a dangling link leads: into a directory that is not there.
std::string nowhere_of(const std::string& path) { return path + ".nowhere/file"; }
}

std::string odd_file_name(OddFile kind) {
  switch (kind) {
    case OddFile::kFifo: return "Fifo";
    case OddFile::kDirectory: return "Directory";
    case OddFile::kLinkLoop: return "LinkLoop";
    case OddFile::kHuge: return "Huge";
    case OddFile::kDanglingLink: return "DanglingLink";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

void PrintTo(OddFile kind, std::ostream* out) { *out << odd_file_name(kind); }

bool place_odd_file(const std::string& path, OddFile kind) {
  std::error_code ec;
  switch (kind) {
    case OddFile::kFifo: return ::mkfifo(path.c_str(), 0644) == 0;
    // create_directory yields false when something already stands at path.
    case OddFile::kDirectory: return fs::create_directory(path, ec);
    case OddFile::kLinkLoop:
      // The link names itself, so resolving it fails with ELOOP.
      fs::create_symlink(path, path, ec);
      return !ec;
    case OddFile::kHuge:
      std::ofstream(path, std::ios::binary).close();
      fs::resize_file(path, kHugeBytes, ec);
      return !ec;
    case OddFile::kDanglingLink:
      fs::create_symlink(nowhere_of(path), path, ec);
      return !ec;
  }
  return false;
}

bool odd_file_still_there(const std::string& path, OddFile kind) {
  std::error_code ec;
  // symlink_status does not follow links, so a link is seen as a link and a FIFO is never opened.
  const fs::file_status status = fs::symlink_status(path, ec);
  switch (kind) {
    case OddFile::kFifo: return status.type() == fs::file_type::fifo;
    // A directory that gained an entry counts as changed.
    case OddFile::kDirectory: return status.type() == fs::file_type::directory && fs::is_empty(path, ec);
    case OddFile::kLinkLoop: return status.type() == fs::file_type::symlink;
    case OddFile::kHuge: return status.type() == fs::file_type::regular && fs::file_size(path, ec) == kHugeBytes;
    case OddFile::kDanglingLink:
      // The target must still be missing: a program that created a file through the link would
      // have made it exist.
      return status.type() == fs::file_type::symlink && fs::read_symlink(path, ec) == nowhere_of(path) &&
             !fs::exists(nowhere_of(path), ec);
  }
  return false;
}

std::string odd_file_words(OddFile kind) {
  switch (kind) {
    case OddFile::kFifo: return "it is not a regular file (a FIFO or a device)";
    case OddFile::kDirectory: return "it is a directory";
    // The system's text for ELOOP, as a program printing strerror would show it.
    case OddFile::kLinkLoop: return "Too many levels of symbolic links";
    case OddFile::kHuge: return "it is too large";
    case OddFile::kDanglingLink: return "it is a link that leads nowhere";
  }
  return "";
}

}  // namespace rs::test
