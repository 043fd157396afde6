// A fresh machine root for one test: SystemRoot points at a new temporary directory, and at
// the one the test had before (the launcher's) once it goes.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/machine_root.h"

namespace rs::test {

class TempRoot {
public:
    TempRoot() {
        if (const char* previous = std::getenv("SystemRoot")) previous_ = previous;
        root_.enter();
    }
    ~TempRoot() {
        if (previous_) {
            ::setenv("SystemRoot", previous_->c_str(), 1);
        } else {
            ::unsetenv("SystemRoot");
        }
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& path() const { return root_.path(); }
    // Makes this root the current one again (after another root was selected).
    void select() const { root_.enter(); }

private:
    std::optional<std::string> previous_;
    MachineRoot root_{"rsroot"};
};

}  // namespace rs::test
