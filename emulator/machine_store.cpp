#include "emulator/machine_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "emulator/state_codec.h"
#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"

namespace rs::emu {
namespace {

std::mutex g_store_mutex;

}  // namespace

MachineStore::MachineStore(std::string root)
    : dir_(std::move(root) + "/emulator"), lock_file_(dir_ + "/machine.lock") {}

bool MachineStore::exists() const {
  {
    std::lock_guard<std::mutex> guard(g_store_mutex);
    if (cached_ && stamp_.exists) return true;
  }
  // Something that cannot be looked through (a loop of links) or a link that leads nowhere
  // stands there too: the read says what it is.
  return rs::sys::stands_at(state_path());
}

bool MachineStore::load(std::string* error) {
  const rs::sys::FileStamp now = rs::sys::file_stamp(state_path());
  if (cached_ && now == stamp_) return true;
  cached_.reset();
  std::string text;
  if (!rs::sys::read_bounded_file(state_path(), kMachineStateLimit, text)) {
    if (errno != ENOENT) {
      if (error) *error = "cannot read " + state_path() + ": " + rs::sys::open_error_text(errno);
      return false;
    }
    cached_.emplace();
    stamp_ = rs::sys::FileStamp{};
    return true;
  }
  std::string err;
  cached_ = decode_machine(text, &err);
  if (!cached_) {
    if (error) *error = state_path() + ": " + err;
    return false;
  }
  // A change between the stat and the read leaves the stamp older than the text: read again.
  stamp_ = now;
  return true;
}

bool MachineStore::update(const std::function<void(Machine&)>& fn, std::string* error) {
  std::lock_guard<std::mutex> guard(g_store_mutex);
  int locked = lock_file_.lock();
  if (locked == ENOENT) {
    // The machine's first command makes its directory.
    if (!rs::sys::make_dirs(dir_)) {
      if (error) *error = "cannot create " + dir_;
      return false;
    }
    locked = lock_file_.lock();
  }
  if (locked != 0) {
    if (error) *error = "cannot lock " + dir_ + "/machine.lock: " + std::strerror(locked);
    return false;
  }
  struct Unlock {
    rs::sys::HeldLockFile& file;
    ~Unlock() { file.unlock(); }
  } unlock{lock_file_};
  if (!load(error)) return false;
  Machine& machine = *cached_;
  fn(machine);
  if (!machine.any_changed()) return true;
  rs::sys::FileStamp written;
  const int err = rs::sys::replace_stamped(state_path(), encode_machine(machine), 0644,
                                           rs::sys::Durability::cached, stamp_, written);
  if (err != 0) {
    // The cache now holds what the file does not: read the file again next time.
    cached_.reset();
    if (error) *error = "cannot write " + state_path() + ": " + std::strerror(err);
    return false;
  }
  machine.clear_changed();
  stamp_ = written;
  return true;
}

bool MachineStore::replace(const Machine& machine, std::string* error, Machine* previous) {
  return update([&](Machine& m) {
    if (previous) *previous = m;
    m = machine;
    m.mark_changed();
  }, error);
}

void MachineStore::append_journal(const std::string& line) {
  rs::sys::write_regular(journal_path(), O_APPEND | O_CREAT, line + '\n');
}

}  // namespace rs::emu
