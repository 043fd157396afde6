#include "platform/system/machine_check.h"

#include <sys/stat.h>

#include <iostream>

#include "platform/system/machine_root.h"
#include "platform/system/registry.h"

namespace rs::sys {

bool is_machine_root(const std::string& root) {
    struct stat st {};
    return ::stat(registry_file_of(root).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool check_machine_root(const std::string& program) {
    const std::string root = machine_root_path();
    if (is_machine_root(root)) return true;
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        std::cerr << program << ": the machine root " << root << " does not exist.\n";
    } else {
        std::cerr << program << ": " << root << " is not a machine root: it has no registry ("
                  << registry_file_of(root) << ").\n";
    }
    if (!machine_root_named()) {
        std::cerr << program << ": SystemRoot is not set, so its default " << root << " was taken.\n";
    }
    std::cerr << program << ": A machine is made with: raidsuite machine init " << root << "\n";
    return false;
}

LONG make_machine_root() {
    const LONG made = create_registry(machine_root_path());
    // A machine has its shared directory from the start.
    if (made == ERROR_SUCCESS) machine_root();
    return made;
}

}  // namespace rs::sys
