// The emulated machine's state file below a machine root ($root/emulator/machine.state),
// read and written under an exclusive flock of $root/emulator/machine.lock for each
// command, so every thread and process of the machine sees one set of adapters. Writes go
// to a temporary file that is renamed over the state file: a reader never sees half a file.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "emulator/model.h"

namespace rs::emu {

class MachineStore {
 public:
  explicit MachineStore(std::string root);

  const std::string& dir() const { return dir_; }
  std::string state_path() const { return dir_ + "/machine.state"; }
  std::string journal_path() const { return dir_ + "/journal.log"; }
  bool exists() const;

  // Runs `fn` on the machine under the lock and saves it when it changed. A missing state
  // file is an empty machine. False (with `error`) when the state cannot be read or saved.
  bool update(const std::function<void(Machine&)>& fn, std::string* error = nullptr);
  // A consistent copy of the machine (under the lock). nullopt with `error` on failure.
  std::optional<Machine> snapshot(std::string* error = nullptr);
  // Replaces the whole machine.
  bool replace(const Machine& machine, std::string* error = nullptr);
  // Appends a line to the journal file (call inside update()).
  void append_journal(const std::string& line);

 private:
  std::string dir_;
  // The last text read or written and its parsed form: most commands find the file unchanged.
  std::string cached_text_;
  std::optional<Machine> cached_;
};

}  // namespace rs::emu
