/*
 * Reads and writes the stored data of emulated drives and logical drives as plain files under the
 * emulator directory, one file for each port and device or logical drive. Reads fill zeros
 * wherever nothing was written, and writes create the data directory on demand. A format clears a
 * drive by unlinking its file.
 */
#include "emulator/block_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"

namespace rs::emu {

std::string drive_data_path(const std::string& dir, int port, int device_index) {
  return dir + "/data/port" + std::to_string(port) + "-drive" + std::to_string(device_index) + ".blk";
}

std::string ld_data_path(const std::string& dir, int port, int ld) {
  return dir + "/data/port" + std::to_string(port) + "-ld" + std::to_string(ld) + ".blk";
}

std::string recovery_sector_path(const std::string& dir, int port, int device_index) {
  return dir + "/data/port" + std::to_string(port) + "-drive" + std::to_string(device_index) + ".recovery";
}

// The buffer is zeroed first, so a missing file or a read past the end leaves zeros in `out` and
// still counts as success; any other error returns false.
bool read_data(const std::string& path, uint64_t offset, uint8_t* out, uint32_t length) {
  std::memset(out, 0, length);
  int fd = rs::sys::open_regular(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT;  // never written: zeros
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // beyond the end: zeros
    done += static_cast<uint32_t>(n);
  }
  ::close(fd);
  return true;
}

// The directory is the part of the path before its last '/'.
bool write_data(const std::string& path, uint64_t offset, const uint8_t* in, uint32_t length) {
  std::string dir = path.substr(0, path.rfind('/'));
  if (!rs::sys::make_dirs(dir)) return false;
  int fd = rs::sys::open_regular(path, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return false;
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd, in + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A write that moves no bytes counts as failure, so the loop cannot spin without end.
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<uint32_t>(n);
  }
  return ::close(fd) == 0;
}

// The result of unlink is not checked, so clearing data that was never written does nothing.
void clear_data(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace rs::emu
