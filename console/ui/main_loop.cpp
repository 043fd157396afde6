#include "console/ui/main_loop.h"

#include <deque>
#include <vector>

#include "console/access/engine_globals.h"
#include "console/access/notify_queue.h"
#include "console/access/request_target.h"
#include "console/ui/console_window.h"
#include "console/ui/layer_boxes.h"
#include "console/access/activity_log.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_engine_services.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/language.h"

namespace {

constexpr int kFlagNewsText = 172;
constexpr int kNotificationLine = 175;
constexpr int kRefreshFlags = 1;
constexpr int kRefreshConfiguration = 2;
// Alt+F4 and F3: the main window in front ignores them.
constexpr int kIgnoredKeys[] = {2163, 114};

bool is_main_timer(const kit::KitEvent& event) {
  return event.type == kit::E_RAW && event.message.message == kit::WM_TIMER &&
         event.message.wParam == MAIN_TIMER_ID;
}

// An adapter notice met by a wait below a pass (a command's busy wait) is shown once that wait
// has returned, never inside it.
std::vector<kit::KitEvent> notices_of_waits;

// Notifications taken while a window waited: the states they announce were shown then; the main
// loop hands them over, before newer ones, once the wait is over.
std::deque<NotifyRecord> held_in_wait;

bool take_notification(NotifyRecord* record) {
  if (!held_in_wait.empty()) {
    *record = held_in_wait.front();
    held_in_wait.pop_front();
    return true;
  }
  NotifyQueue* queue = notify_queue();
  return queue != nullptr && queue->Pop(record) != 0;
}

}  // namespace

void show_drive_changes_in_wait(RaidWindowManager& windows) {
  NotifyQueue* queue = notify_queue();
  auto* main = dynamic_cast<ConsoleWindow*>(windows.MainWindow());
  if (queue == nullptr || main == nullptr) return;
  bool states_changed = false;
  NotifyRecord record;
  while (queue->Pop(&record) != 0) {
    states_changed = states_changed || (record.refresh != 0 && record.code != NOTIFY_FLAG_NEWS);
    held_in_wait.push_back(record);
  }
  if (!states_changed) return;
  // The read is for the server and adapter shown now, whatever the waiting handling began on.
  const RequestTargetScope target;
  main->RefreshStates();
}

void show_notices_of_waits(RaidWindowManager& windows) {
  std::vector<kit::KitEvent> shown;
  shown.swap(notices_of_waits);
  for (const kit::KitEvent& notice : shown) show_adapter_notice(&windows, notice);
}

void deliver_notification(RaidWindowManager& windows, ConsoleWindow& main) {
  NotifyRecord record;
  if (!take_notification(&record)) return;
  kit::KitEvent event;
  std::string log_text;
  switch (record.code) {
    case NOTIFY_DRIVE_STATE:
    case NOTIFY_FLAG_NEWS:
      if (record.code == NOTIFY_FLAG_NEWS) {
        main.RefreshView(kRefreshFlags);
        log_text = windows.String(kFlagNewsText, 80);
      } else if (record.refresh != 0) {
        main.RefreshView(kRefreshConfiguration);
        main.QueryReconstruction();
      }
      event = kit::KitEvent(record.event_code, record.first, record.second);
      break;
    case NOTIFY_LD_MAP_BIT:
      if (record.refresh != 0) {
        main.RefreshView(kRefreshConfiguration);
        main.QueryReconstruction();
      }
      break;
    default:
      break;
  }
  PollState = POLL_IDLE;
  if (!log_text.empty()) {
    raid_log(LOG_ID_INFORMATION, kit::Sprintf(windows.String(kNotificationLine), {log_text}));
  }
  if (record.code == NOTIFY_DRIVE_STATE) {
    if (kit::UIW_WINDOW* front = windows.First()) front->Event(kit::KitEvent(NOTIFICATION_DELIVERED));
  }
  if (main.Event(event) == -1) post_notification(record);
}

int main_loop_pass(RaidWindowManager& windows, ConsoleWindow& main, const kit::KitEvent& event) {
  const RequestTargetScope target;
  // The session is closed only once the exit is decided (the shutdown closes it), so a
  // close that the user takes back leaves a working console.
  if (is_main_timer(event)) deliver_notification(windows, main);
  show_waiting_layer_boxes();
  show_notices_of_waits(windows);
  show_adapter_notice(&windows, event);
  const bool main_in_front = windows.First() == &main;
  if (event.type == kit::E_KEY) {
    for (int key : kIgnoredKeys) {
      if (event.rawCode == key) return main_in_front ? 0 : windows.Event(event);
    }
  }
  if (event.type == kit::S_CLOSE && main_in_front) return main.MayExit() == 1 ? kit::L_EXIT : 0;
  return windows.Event(event);
}

void run_main_loop(RaidWindowManager& windows, ConsoleWindow& main) {
  kit::KitEvent event;
  while (windows.EventsOf().Get(event) == 0) {
    const int result = main_loop_pass(windows, main, event);
    if (result == kit::L_EXIT || result == kit::S_NO_WINDOW) return;
  }
}

int console_exit_function(RaidWindowManager& windows) {
  // The kit asks only when the close is the main window's: by its close box or File, Exit,
  // also while another window (a progress host that opened meanwhile) is the front one.
  auto* main = dynamic_cast<ConsoleWindow*>(windows.MainWindow());
  if (main != nullptr && main->Name().find(MAIN_WINDOW_NAME) != std::string::npos && main->MayExit() == 1) {
    close_session(main);
    return kit::L_EXIT;
  }
  return kit::S_WAKE;
}

int dispatch_in_wait(const kit::KitEvent& event) {
  if (is_adapter_notice(event)) notices_of_waits.push_back(event);
  // The window manager's dispatch gives this handling its target, and the waiting one's back.
  const int answer = TheWindowManager->Event(event);
  if (answer == kit::L_EXIT) end_console_process(ExitCodeFlags);
  return answer;
}
