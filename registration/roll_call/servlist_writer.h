#pragma once
// Writes servlist.dat as a whole: the names are gathered here and then replace servlist.dat
// in one step, so that a reader never sees half a list.
#include <string>

namespace registration {

class ServListWriter {
 public:
  ServListWriter();

  void write_name(const std::string& name);
  // Replaces servlist.dat with the names written; false (the old file kept) when that failed.
  bool commit();

 private:
  std::string path_;
  std::string text_;
};

}  // namespace registration
