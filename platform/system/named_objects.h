// Named semaphores and events of one machine root, shared by every process of the machine.
//
// A named object exists while some handle to it is open in some process; when the last
// holder closes it or dies, it is gone (the holders keep a shared flock on its lock file under
// $SystemRoot/BaseNamedObjects). Create* reports an existing object with
// GetLastError() == ERROR_ALREADY_EXISTS and returns a handle to it; OpenSemaphore returns nullptr with
// ERROR_FILE_NOT_FOUND when nobody holds the object. Objects without a name are private to
// the process. Waits use the machine's clock (scaled, or the injected clock).
#pragma once

#include "platform/system/kernel_object.h"
#include "platform/system/win32_types.h"

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                       LPCSTR name);
HANDLE OpenSemaphore(DWORD desired_access, BOOL inherit_handle, LPCSTR name);

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                   LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
