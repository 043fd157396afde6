// The calling thread's last error, as the platform calls leave it.
#pragma once

#include "platform/system/win32_types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

namespace rs::sys {
// Maps a POSIX errno value to the nearest Win32 error number.
DWORD win32_error_from_errno(int err);

// The failure return of a BOOL call: sets the last error and gives FALSE.
BOOL fail(DWORD error);
}  // namespace rs::sys
