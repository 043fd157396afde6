#include "registration/roll_call/servlist_writer.h"

#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"
#include "registration/core/registration_files.h"

namespace registration {

ServListWriter::ServListWriter() : path_(rs::sys::shared_file(kServListFile)) {}

void ServListWriter::write_name(const std::string& name) {
  text_ += name;
  text_ += '\n';
}

int ServListWriter::commit() {
  // Readable by every program of the machine, as the list it replaces.
  return rs::sys::replace_file(path_, text_, 0644, rs::sys::Durability::synced);
}

}  // namespace registration
