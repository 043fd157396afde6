/*
 * Wraps the kit window manager: each added window is mapped to the request target of the handling
 * that adds it, and each event runs inside a RequestTargetScope for the target of its put mark or
 * else of its receiving window, before Dispatch applies the busy filter.
 */
#include "console/ui/raid_window_manager.h"

#include <optional>

#include "console/ui/busy_wait.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"

RaidWindowManager::RaidWindowManager(kit::EventManager& events,
                                     std::unique_ptr<kit::LanguageModule> language)
    : kit::WindowManager(events), language_(std::move(language)) {
  // Events put are marked by put_event_mark, which Event reads back through marked_target.
  events.SetPutMark(put_event_mark);
}

std::string RaidWindowManager::String(int number, int maxBytes) const {
  return language_ ? language_->String(static_cast<std::uint32_t>(number), maxBytes) : std::string();
}

void RaidWindowManager::Add(kit::UIW_WINDOW* window) {
  // A window already managed keeps the target it was first added for.
  if (window == nullptr || Contains(window)) return kit::WindowManager::Add(window);
  // Entries of windows no longer managed are dropped here, at the next add.
  std::erase_if(targets_, [this](const auto& entry) { return !Contains(entry.first); });
  targets_[window] = posting_request_target();
  kit::WindowManager::Add(window);
}

void RaidWindowManager::AimWindowsAtCurrentTarget() {
  for (auto& entry : targets_) entry.second = current_request_target();
}

int RaidWindowManager::Event(const kit::KitEvent& event) {
  std::optional<RequestTarget> target = marked_target(event.mark);
  if (!target) {
    const kit::UIW_WINDOW* receiver = Receiver(event);
    // The main window is never looked up, so without a mark it runs under a default scope and
    // follows the current target.
    const auto found = receiver != MainWindow() ? targets_.find(receiver) : targets_.end();
    if (found != targets_.end()) target = found->second;
  }
  std::optional<RequestTargetScope> scope;
  if (target) {
    scope.emplace(*target);
  } else {
    scope.emplace();
  }
  return Dispatch(event);
}

int RaidWindowManager::Dispatch(const kit::KitEvent& event) {
  if (!Busy()) return kit::WindowManager::Event(event);
  const std::uint32_t message = event.message.message;
  if (message == kit::WM_ACTIVATEAPP) {
    const int answer = kit::WindowManager::Event(event);
    // wParam 1 is an activation: the busy state is begun again.
    if (event.message.wParam == 1) begin_busy(&EventsOf(), this);
    return answer;
  }
  const bool mouse = message >= kit::WM_MOUSEMOVE && message <= kit::WM_RBUTTONDBLCLK;
  if (mouse || message == kit::WM_SETCURSOR || message == kit::WM_NCLBUTTONDOWN ||
      message == kit::WM_NCLBUTTONDBLCLK || message == kit::WM_NCRBUTTONDOWN ||
      message == kit::WM_SYSKEYDOWN || message == kit::WM_SYSCOMMAND) {
    if (kit::CursorService* cursor = kit::CurrentBackend().GetServices().cursor) {
      cursor->SetCursor(kit::CursorShape::Wait);
    }
    return kit::S_SWALLOWED;
  }
  return kit::WindowManager::Event(event);
}
