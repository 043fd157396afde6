#include "platform/system/machine_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <iostream>

#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"

namespace rs::sys {

int registry_fault(const std::string& root) {
    const int fd = open_regular(registry_file_of(root), O_RDONLY);
    if (fd < 0) return errno;
    struct stat st {};
    const int err = ::fstat(fd, &st) != 0 ? errno : static_cast<std::uint64_t>(st.st_size) > kRegistryFileLimit ? EFBIG : 0;
    ::close(fd);
    return err;
}

bool is_machine_root(const std::string& root) {
    // A registry too large to be read is none: the machine's name and address cannot be known.
    struct stat st {};
    return ::stat(registry_file_of(root).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_size) <= kRegistryFileLimit;
}

bool registry_stands(const std::string& root) {
    struct stat st {};
    return ::lstat(registry_file_of(root).c_str(), &st) == 0;
}

bool check_machine_root(const std::string& program) {
    const std::string root = machine_root_path();
    if (is_machine_root(root)) return true;
    const std::string registry = registry_file_of(root);
    struct stat st {};
    bool made_by_init = true;  // machine init would make it a machine
    if (::stat(root.c_str(), &st) != 0) {
        std::cerr << program << ": the machine root " << root << " does not exist.\n";
    } else if (!S_ISDIR(st.st_mode)) {
        std::cerr << program << ": the machine root " << root
                  << " is not a directory: a machine root is a directory; name another (SystemRoot, --root).\n";
        made_by_init = false;
    } else if (registry_stands(root)) {
        // Something other than a file it can read stands at the registry's place (no file at
        // all, or one far too large): a machine whose registry machine init would not overwrite.
        const int err = registry_fault(root);
        std::cerr << program << ": the registry " << registry << " of the machine " << root << " cannot be read: "
                  << open_error_text(err != 0 ? err : EINVAL) << ".\n"
                  << program << ": Put back a copy of it kept from before; or move what stands there aside, run "
                  << "raidsuite machine init " << root << " with the machine's --host and --address, and install "
                  << "its services again (svc install, watchadm -add, Cachedev -install).\n";
        return false;
    } else {
        std::cerr << program << ": " << root << " is not a machine root: it has no registry (" << registry << ").\n";
    }
    if (!machine_root_named()) {
        std::cerr << program << ": SystemRoot is not set, so its default " << root << " was taken.\n";
    }
    if (made_by_init) std::cerr << program << ": A machine is made with: raidsuite machine init " << root << "\n";
    return false;
}

LONG make_machine_root() {
    const LONG made = create_registry(machine_root_path());
    // A machine has its shared directory from the start.
    if (made == ERROR_SUCCESS) machine_root();
    return made;
}

}  // namespace rs::sys
