/*
 * Picks session entries and guards full access across the machine. ChooseSessionEntry maps an
 * access mode to entry 0 or to the first free entry of 1-63. TakeAllAccess claims the named
 * semaphore only when no other program already holds it.
 */
#include "adapter/session_table.h"

#include "adapter/trc_opcodes.h"
#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"

int ChooseSessionEntry(std::int32_t access, const std::array<bool, SESSION_COUNT>& open,
                       int* index) {
  if (access == TRC_ACCESS_FULL || access == TRC_ACCESS_FULL_ALT) {
    if (open[FULL_ACCESS_SESSION]) return TRC_ST_FULL_ACCESS_TAKEN;
    *index = FULL_ACCESS_SESSION;
    return TRC_ST_OK;
  }
  if (access != TRC_ACCESS_VIEW_ONLY) return TRC_ST_FAILED;
  for (int i = 1; i < SESSION_COUNT; ++i) {
    if (!open[static_cast<std::size_t>(i)]) {
      *index = i;
      return TRC_ST_OK;
    }
  }
  return TRC_ST_NO_SESSION_SLOT;
}

bool AllAccessHeldElsewhere() {
  // The temporary handle closes as soon as the test is made, so the check holds nothing.
  return static_cast<bool>(
      rs::sys::UniqueHandle(OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, ALL_ACCESS_SEMAPHORE)));
}

int TakeAllAccess(rs::sys::UniqueHandle& holder) {
  if (AllAccessHeldElsewhere()) return TRC_ST_FULL_ACCESS_TAKEN;
  rs::sys::UniqueHandle created(CreateSemaphore(nullptr, 0, 1, ALL_ACCESS_SEMAPHORE));
  if (!created) return TRC_ST_FAILED;
  // Taken by another program between the two calls.
  if (GetLastError() == ERROR_ALREADY_EXISTS) return TRC_ST_FULL_ACCESS_TAKEN;
  // Only on this path does the handle outlive the call; on the early returns, `created` closes it.
  holder = std::move(created);
  return TRC_ST_OK;
}
