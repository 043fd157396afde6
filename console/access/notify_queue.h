// Notifications of adapter changes that the request engine found: a first-in first-out
// queue of records, handed to the main window one at a time by the main loop (or by the
// poll device while the main window's timer is off).
#pragma once

#include <cstdint>
#include <deque>

inline constexpr std::int32_t NOTIFY_DRIVE_STATE = 26501;  // a = channel, b = target
inline constexpr std::int32_t NOTIFY_FLAG_NEWS = 26504;    // flag map, FW65 or sense-log news
inline constexpr std::int32_t NOTIFY_LD_MAP_BIT = 26505;   // a = logical drive

struct NotifyRecord {
  std::int32_t code = 0;
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t event_code = 0;  // kit event type for the main window; producers set 0
  std::int32_t refresh = 0;     // 1: re-read the adapter's configuration before delivery
};

class NotifyQueue {
 public:
  // Copies the record to the tail: 0, or 1 when no memory was left (the record is lost).
  int Push(const NotifyRecord& record);
  // Copies the oldest record out and removes it: its code, or 0 (out untouched) when empty.
  int Pop(NotifyRecord* out);
  void Clear() { records_.clear(); }
  bool empty() const { return records_.empty(); }

 private:
  std::deque<NotifyRecord> records_;
};

// The queue that post_notification reaches (the poll device's; nullptr: records dropped).
void set_notify_queue(NotifyQueue* queue);
NotifyQueue* notify_queue();
// The producers' entry: pushes through the current queue, or drops the record.
int post_notification(const NotifyRecord& record);
