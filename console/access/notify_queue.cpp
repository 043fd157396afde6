/*
 * Implements the FIFO notification queue and the single current-queue pointer that
 * post_notification pushes through.
 */
#include "console/access/notify_queue.h"

#include <new>

namespace {
NotifyQueue* current_queue = nullptr;
}  // namespace

int NotifyQueue::Push(const NotifyRecord& record) {
  try {
    records_.push_back(record);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

int NotifyQueue::Pop(NotifyRecord* out) {
  if (records_.empty()) return 0;
  *out = records_.front();
  records_.pop_front();
  // Returning the code lets callers loop while the answer is nonzero.
  return out->code;
}

void set_notify_queue(NotifyQueue* queue) { current_queue = queue; }

NotifyQueue* notify_queue() { return current_queue; }

int post_notification(const NotifyRecord& record) {
  // Without a current queue the answer is 1, the same as a failed push.
  return current_queue != nullptr ? current_queue->Push(record) : 1;
}
