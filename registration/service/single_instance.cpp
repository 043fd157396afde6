#include "registration/service/single_instance.h"

#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"

namespace registration {

HANDLE hSemaphore = nullptr;

int MyCreateSemaphoreHandle(const char* semaphore_name) {
  // One atomic create: an existing semaphore is another instance, and two instances that
  // start together cannot both see none.
  HANDLE handle = CreateSemaphore(nullptr, 0, 1, semaphore_name);
  if (!handle) return -1;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(handle);
    return -1;
  }
  hSemaphore = handle;
  return 0;
}

void CloseSemaphoreHandle() {
  if (hSemaphore) {
    CloseHandle(hSemaphore);
    hSemaphore = nullptr;
  }
}

}  // namespace registration
