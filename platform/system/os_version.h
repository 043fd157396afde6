// The operating system's version and the debugger output.
#pragma once

#include "platform/system/win32_types.h"

// Major and minor from the kernel release ("6.1.0-13" -> 6, 1), platform VER_PLATFORM_WIN32_NT.
BOOL GetVersionEx(LPOSVERSIONINFO info);

// Writes the text to standard error as one line prefixed "[debug <program> <pid>] ".
void OutputDebugString(LPCSTR text);
