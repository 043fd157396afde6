#pragma once
// The single-instance mark of a program: a named semaphore of the machine that exists while
// an instance holds it (released by the system when the holder dies).
#include "platform/system/win32_types.h"

namespace registration {

// The mark's handle, or null.
extern HANDLE hSemaphore;

// 0 when this is the only instance (the mark is now held), -1 when another instance holds it
// or the mark cannot be made.
int MyCreateSemaphoreHandle(const char* semaphore_name);
// Gives up the mark (the program's exit routine).
void CloseSemaphoreHandle();

}  // namespace registration
