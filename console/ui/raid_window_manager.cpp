#include "console/ui/raid_window_manager.h"

#include "console/ui/busy_wait.h"
#include "platform/kit/backend.h"

RaidWindowManager::RaidWindowManager(kit::EventManager& events,
                                     std::unique_ptr<kit::LanguageModule> language)
    : kit::WindowManager(events), language_(std::move(language)) {}

std::string RaidWindowManager::String(int number, int maxBytes) const {
  return language_ ? language_->String(static_cast<std::uint32_t>(number), maxBytes) : std::string();
}

int RaidWindowManager::Event(const kit::KitEvent& event) {
  if (!Busy()) return kit::WindowManager::Event(event);
  const std::uint32_t message = event.message.message;
  if (message == kit::WM_ACTIVATEAPP) {
    const int answer = kit::WindowManager::Event(event);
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
