/*
 * Gives a test a tmpfs it can fill and free inside its own mount namespace, and a lowered
 * file-size limit; each is undone at destruction. When any step of SmallDisk's set-up fails, path_
 * stays empty, so available() is false and the destructor does nothing.
 */
#include "tests/support/full_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

namespace rs::test {

SmallDisk::SmallDisk(std::size_t bytes) {
  // The namespace first: the mount must not show on the host, nor outlive the test.
  if (::unshare(CLONE_NEWNS) != 0) {
    why_ = std::string("no mount namespace: ") + std::strerror(errno);
    return;
  }
  // Unless every mount is made private, a shared "/" would carry the tmpfs back into the host's
  // namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_ = std::string("mounts not private: ") + std::strerror(errno);
    return;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "small-disk-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    why_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = std::string("tmpfs not mounted: ") + std::strerror(errno);
    ::rmdir(dir.c_str());
    return;
  }
  path_ = dir;
}

SmallDisk::~SmallDisk() {
  // A lazy unmount (MNT_DETACH) does not fail while a started program still has a file open on the
  // disk.
  if (path_.empty()) return;
  ::umount2(path_.c_str(), MNT_DETACH);
  ::rmdir(path_.c_str());
}

bool SmallDisk::Fill() {
  const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // When not even a file can be made, the disk counts as full too.
  if (fd < 0) return errno == ENOSPC;
  const std::vector<char> block(4096, 0);
  ssize_t n = 0;
  // Whole pages first, then what a page's tail still takes.
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    // Sizes run 4096, 2048, ..., 1, so a smaller write still fits after a larger one hits ENOSPC,
    // and the loop ends with the last byte taken.
    while ((n = ::write(fd, block.data(), size)) > 0) {
    }
    if (n < 0 && errno != ENOSPC) break;
  }
  const bool full = n < 0 && errno == ENOSPC;
  ::close(fd);
  return full;
}

void SmallDisk::Free() { ::unlink((path_ + "/filler").c_str()); }

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // SIGXFSZ is ignored before the limit drops, so a write past the limit fails or stops short
  // instead of killing the test.
  previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &previous_);
  rlimit limit = previous_;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &previous_);
  std::signal(SIGXFSZ, previous_handler_);
}

}  // namespace rs::test
