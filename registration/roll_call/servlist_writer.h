#pragma once
// Writes servlist.dat as a whole: the names go to a temporary file beside it, which then
// replaces servlist.dat in one rename, so that a reader never sees half a list.
#include <cstdio>
#include <string>

namespace registration {

class ServListWriter {
 public:
  ServListWriter();
  ~ServListWriter();  // an uncommitted list is thrown away
  ServListWriter(const ServListWriter&) = delete;
  ServListWriter& operator=(const ServListWriter&) = delete;

  bool is_open() const { return file_ != nullptr; }
  void write_name(const std::string& name);
  // Replaces servlist.dat with what was written; false when that failed.
  bool commit();

 private:
  std::string path_;
  std::string temp_path_;
  std::FILE* file_ = nullptr;
};

}  // namespace registration
