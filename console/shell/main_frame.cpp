/*
 * Runs the placeholder main window's event handling: every fourth timer tick drains the request
 * queue while the timer is stopped, and the exit command is turned into a close request for this
 * window; destruction stops the timer.
 */
#include "console/shell/main_frame.h"

#include "platform/kit/event_manager.h"

namespace {
constexpr int kExitCommand = 15080;
constexpr int kStatusBarKind = 2;
constexpr int kStatusBarSplit = 70;
// ticks_ starts at 0, so the queue runs on ticks 4, 8, 12 and so on; the ticks in between are only
// counted.
constexpr int kTicksPerQueueRun = 4;
}  // namespace

MainFrame::MainFrame()
    : ConsoleWindow(MAIN_WINDOW_NAME),
      status_(Add(std::make_unique<StatusBar>(kStatusBarKind, kStatusBarSplit))),
      poll_(std::make_unique<PollDevice>(&queue_, this)) {}

MainFrame::~MainFrame() {
  if (kit::EventManager* events = Events()) events->KillTimer(Handle(), MAIN_TIMER_ID);
}

void MainFrame::PutEvent(std::int32_t type, std::int32_t raw_code, std::int32_t next_word) {
  kit::KitEvent event(type, raw_code, next_word);
  event.target = this;
  Put(event);
}

int MainFrame::Event(const kit::KitEvent& event) {
  if (event.type == kit::E_RAW && event.message.message == kit::WM_TIMER &&
      event.message.wParam == MAIN_TIMER_ID) {
    // The timer is off while the queue runs, so a long run never overlaps a further tick.
    if (++ticks_ % kTicksPerQueueRun == 0) {
      // With no event manager the queue still runs, but no timer is stopped or restarted.
      kit::EventManager* events = Events();
      if (events != nullptr) events->KillTimer(Handle(), MAIN_TIMER_ID);
      queue_.run_requests();
      if (events != nullptr) events->SetTimer(Handle(), MAIN_TIMER_ID, MAIN_TIMER_MS);
    }
    return event.type;
  }
  if (event.type == kExitCommand) {
    // File, Exit: the same as the close box.
    kit::KitEvent close(kit::S_CLOSE);
    close.target = this;
    Put(close);
    return event.type;
  }
  return ConsoleWindow::Event(event);
}
