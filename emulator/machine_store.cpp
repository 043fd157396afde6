#include "emulator/machine_store.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "emulator/state_codec.h"
#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"

namespace rs::emu {
namespace {

std::mutex g_store_mutex;

}  // namespace

MachineStore::MachineStore(std::string root) : dir_(std::move(root) + "/emulator") {}

bool MachineStore::exists() const { return ::access(state_path().c_str(), F_OK) == 0; }

bool MachineStore::update(const std::function<void(Machine&)>& fn, std::string* error) {
  std::lock_guard<std::mutex> guard(g_store_mutex);
  if (!rs::sys::make_dirs(dir_)) {
    if (error) *error = "cannot create " + dir_;
    return false;
  }
  rs::sys::FileLock lock(dir_ + "/machine.lock");
  if (!lock.ok()) {
    if (error) *error = "cannot lock " + dir_ + "/machine.lock";
    return false;
  }
  std::string text;
  bool missing = false;
  if (!rs::sys::read_whole_file(state_path(), text)) {
    missing = errno == ENOENT;
    if (!missing) {
      if (error) *error = "cannot read " + state_path() + ": " + std::strerror(errno);
      return false;
    }
  }
  Machine machine;
  if (!missing) {
    if (cached_ && text == cached_text_) {
      machine = *cached_;
    } else {
      std::string err;
      std::optional<Machine> decoded = decode_machine(text, &err);
      if (!decoded) {
        if (error) *error = state_path() + ": " + err;
        return false;
      }
      machine = std::move(*decoded);
    }
  }
  fn(machine);
  std::string out = encode_machine(machine);
  if (out != text || missing) {
    const int err = rs::sys::replace_file(state_path(), out, 0644, rs::sys::Durability::cached);
    if (err != 0) {
      if (error) *error = "cannot write " + state_path() + ": " + std::strerror(err);
      return false;
    }
  }
  cached_text_ = std::move(out);
  cached_ = std::move(machine);
  return true;
}

std::optional<Machine> MachineStore::snapshot(std::string* error) {
  std::optional<Machine> copy;
  if (!update([&](Machine& m) { copy = m; }, error)) return std::nullopt;
  return copy;
}

bool MachineStore::replace(const Machine& machine, std::string* error) {
  return update([&](Machine& m) { m = machine; }, error);
}

void MachineStore::append_journal(const std::string& line) {
  std::ofstream out(journal_path(), std::ios::app);
  out << line << '\n';
}

}  // namespace rs::emu
