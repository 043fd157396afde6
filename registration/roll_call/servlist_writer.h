#pragma once
// Writes servlist.dat as a whole: the names are gathered here and then replace servlist.dat
// in one step, so that a reader never sees half a list.
#include <string>

namespace registration {

class ServListWriter {
 public:
  ServListWriter();

  void write_name(const std::string& name);
  // Replaces servlist.dat with the names written; 0, or the errno of the failure (the old file
  // kept).
  int commit();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string text_;
};

}  // namespace registration
