/*
 * Keeps a per-thread, Win32-style last-error value and turns POSIX errno codes into Win32 error
 * numbers, so that calls built on system calls can report failures the Win32 way.
 */
#include "platform/system/last_error.h"

#include <cerrno>

namespace {
// Each thread starts at 0 and sees only the errors set on that thread.
thread_local DWORD t_last_error = 0;
}

DWORD GetLastError() { return t_last_error; }

void SetLastError(DWORD error) { t_last_error = error; }

namespace rs::sys {

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Several errno values share one Win32 code (EACCES, EPERM and EROFS all give
// ERROR_ACCESS_DENIED), and any value not listed becomes ERROR_GEN_FAILURE, so the mapping cannot
// be reversed.
DWORD win32_error_from_errno(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
        case ETIMEDOUT: return ERROR_TIMEOUT;
        case EPIPE: return ERROR_BROKEN_PIPE;
        case ENOSPC: return ERROR_WRITE_FAULT;
        case EBUSY: return ERROR_SHARING_VIOLATION;
        case ENODEV:
        case ENXIO: return ERROR_DEV_NOT_EXIST;
        case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace rs::sys
