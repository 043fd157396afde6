// The emulated machine's state file below a machine root ($root/emulator/machine.state),
// read and written under an exclusive flock of $root/emulator/machine.lock for each
// command, so every thread and process of the machine sees one set of adapters. Writes go
// to a temporary file that is renamed over the state file: a reader never sees half a file.
// The decoded machine is kept between commands while the file's stamp stays the same, and
// written back only when a command marked it changed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "emulator/model.h"
#include "platform/system/file_io.h"

namespace rs::emu {

// Bounds of the reads of the state file and the journal, far above what any machine writes
// (a state of two 40-drive adapters is a few KiB): a larger file is refused unread.
inline constexpr std::size_t kMachineStateLimit = 16u << 20;
inline constexpr std::size_t kJournalLimit = 64u << 20;

class MachineStore {
 public:
  explicit MachineStore(std::string root);

  const std::string& dir() const { return dir_; }
  std::string state_path() const { return dir_ + "/machine.state"; }
  std::string journal_path() const { return dir_ + "/journal.log"; }
  // True when something stands at the state file's place; without asking the file system when this store's last
  // command found it (the next command finds out under the lock whether it is still there).
  bool exists() const;

  // Runs `fn` on the machine under the lock and saves the machine when `fn` marked it changed
  // (Machine::mark_changed, Adapter::mark_changed). A missing state file is an empty machine.
  // False (with `error`) when the state cannot be read or saved.
  bool update(const std::function<void(Machine&)>& fn, std::string* error = nullptr);
  // Replaces the whole machine (and saves it); `previous`, when given, receives the machine it
  // replaced.
  bool replace(const Machine& machine, std::string* error = nullptr, Machine* previous = nullptr);
  // Appends a line to the journal file (call inside update()).
  void append_journal(const std::string& line);

 private:
  // Brings the cached machine to the state file's present version.
  bool load(std::string* error);

  std::string dir_;
  rs::sys::HeldLockFile lock_file_;
  // The machine as the file's version `stamp_` holds it: most commands find the file unchanged.
  rs::sys::FileStamp stamp_;
  std::optional<Machine> cached_;
};

}  // namespace rs::emu
