#pragma once
// Whole-file reads and crash-safe replacement, for every file the machine keeps (registry,
// emulator state, password file, server list, service status).

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace rs::sys {

// Reads the whole file into out. False when it cannot be opened or read; errno says why
// (ENOENT for a missing file).
bool read_whole_file(const std::string& path, std::string& out);

// Writes every byte, going on after short writes and interrupted calls.
bool write_all(int fd, const void* data, std::size_t size);

enum class Durability { cached, synced };

// Replaces path with data: written to a new temporary file beside it (created with mode),
// then renamed over path, so a reader sees the old content or the new one whole and a failure
// leaves the old file as it was. `synced` also puts the data and the rename on the disk
// before returning. Returns 0, or the errno of the step that failed.
int replace_file(const std::string& path, const void* data, std::size_t size, mode_t mode,
                 Durability durability);

inline int replace_file(const std::string& path, const std::string& data, mode_t mode,
                        Durability durability) {
    return replace_file(path, data.data(), data.size(), mode, durability);
}

}  // namespace rs::sys
