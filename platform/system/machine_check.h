// Whether a directory is a machine: `raidsuite machine init` makes it one by writing its
// registry. Every program and command but machine init works on a machine only, so that a
// mistyped or unset SystemRoot is named at once instead of quietly becoming a new, empty machine.
#pragma once

#include <string>

#include "platform/system/win32_types.h"

namespace rs::sys {

// True when root holds a machine's registry: a regular file within the registry's bound.
bool is_machine_root(const std::string& root);

// True when something (a file or not, a link too) stands at root's registry's place.
bool registry_stands(const std::string& root);

// Why root's registry cannot be read as one: the errno of its open (ENOENT when nothing stands
// there), EFBIG for one past the registry's bound; 0 when it can. For open_error_text.
int registry_fault(const std::string& root);

// True when the current root (SystemRoot, or its default) is a machine. Otherwise prints on
// standard error, each line prefixed with "<program>: ", why it is not, that the default was
// taken when SystemRoot is unset, and the `raidsuite machine init` that makes it one (for a root
// whose registry stands but cannot be read, what stands there and how to put it right); creates
// nothing and returns false.
bool check_machine_root(const std::string& program);

// Makes the current root, whose directory exists, a machine: writes its registry with the keys
// under which every program's event source and the machine's identity are entered; the
// programs then create what they keep there. ERROR_SUCCESS or the registry's error.
LONG make_machine_root();

}  // namespace rs::sys
