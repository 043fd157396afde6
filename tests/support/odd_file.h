// What can stand where a program keeps or reads a file by its name, other than a file it can
// read: a FIFO that nobody writes (an open() for reading waits for a writer for ever), a
// directory, a link to itself, a sparse file of 1.5 GB, and a link that leads nowhere (its
// target in a directory that does not exist, so nothing is made through it either). The programs refuse each at once
// and say so; none waits on it nor reads it whole.
#pragma once

#include <ostream>
#include <string>

namespace rs::test {

enum class OddFile { kFifo, kDirectory, kLinkLoop, kHuge, kDanglingLink };
inline constexpr OddFile kOddFiles[] = {OddFile::kFifo, OddFile::kDirectory, OddFile::kLinkLoop, OddFile::kHuge,
                                        OddFile::kDanglingLink};

// "Fifo", "Directory", "LinkLoop", "Huge", "DanglingLink": for test names.
std::string odd_file_name(OddFile kind);
void PrintTo(OddFile kind, std::ostream* out);

// Puts the kind at `path` (where nothing is); true when it is there.
bool place_odd_file(const std::string& path, OddFile kind);
// True when what place_odd_file put at `path` is still there as it was.
bool odd_file_still_there(const std::string& path, OddFile kind);
// How a program's message says what stands there ("it is a directory", ...).
std::string odd_file_words(OddFile kind);

}  // namespace rs::test
