#include "registration/roll_call/servlist_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system/machine_root.h"
#include "registration/core/registration_files.h"

namespace registration {

ServListWriter::ServListWriter() : path_(rs::sys::shared_file(kServListFile)) {
  std::string pattern = path_ + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  ::fchmod(fd, 0644);  // readable by every program of the machine, as the list it replaces
  file_ = ::fdopen(fd, "w");
  if (!file_) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return;
  }
  temp_path_ = pattern;
}

ServListWriter::~ServListWriter() {
  if (file_) {
    std::fclose(file_);
    ::unlink(temp_path_.c_str());
  }
}

void ServListWriter::write_name(const std::string& name) {
  if (!file_) return;
  std::fputs(name.c_str(), file_);
  std::fputc('\n', file_);
}

bool ServListWriter::commit() {
  if (!file_) return false;
  const bool written = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    ::unlink(temp_path_.c_str());
    return false;
  }
  return true;
}

}  // namespace registration
