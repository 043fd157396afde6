// A fresh machine root for one test: SystemRoot points at a new temporary directory.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/machine_root.h"

namespace rs::test {

class TempRoot {
public:
    TempRoot() { root_.enter(); }
    ~TempRoot() { ::unsetenv("SystemRoot"); }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return root_.path(); }
    // Makes this root the current one again (after another root was selected).
    void select() const { root_.enter(); }

private:
    MachineRoot root_{"rsroot"};
};

}  // namespace rs::test
