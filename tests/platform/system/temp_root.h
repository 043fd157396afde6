// A fresh machine root for one test: SystemRoot points at a new temporary directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace rs::test {

class TempRoot {
public:
    TempRoot() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rsroot.XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
        ::setenv("SystemRoot", path_.c_str(), 1);
    }
    ~TempRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        ::unsetenv("SystemRoot");
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return path_; }
    // Makes this root the current one again (after another root was selected).
    void select() const { ::setenv("SystemRoot", path_.c_str(), 1); }

private:
    std::string path_;
};

}  // namespace rs::test
