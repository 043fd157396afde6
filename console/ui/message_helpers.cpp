#include "console/ui/message_helpers.h"

#include <algorithm>

#include "console/ui/main_loop.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/language.h"
#include "platform/kit/window.h"

namespace {

constexpr int kDefaultCaption = 160;
constexpr std::size_t kMaxBoxText = 255;
constexpr int kHelpKeyAnswer = kit::L_HELP;
constexpr int kDroppedKey = kit::VK_F5;

kit::MessageIcon icon_of(int severity) {
  switch (std::min(severity, 3)) {
    case 0: return kit::MessageIcon::Exclamation;
    case 1: return kit::MessageIcon::Question;
    case 2: return kit::MessageIcon::Stop;
    default: return kit::MessageIcon::Information;
  }
}

}  // namespace

int message_box_text(RaidWindowManager* windows, const char* caption, int severity, int ok_answer,
                     int cancel_answer, const char* first, const char* second, const char* third) {
  kit::MessageBoxRequest request;
  request.text = first != nullptr ? first : "";
  for (const char* more : {second, third}) {
    if (more == nullptr) break;
    request.text += '\n';
    request.text += more;
  }
  request.text.resize(kit::Utf8Prefix(request.text, kMaxBoxText));
  if (caption != nullptr) {
    request.caption = caption;
  } else if (windows != nullptr) {
    request.caption = windows->String(kDefaultCaption, 59);
  }
  request.buttons = cancel_answer != 0 ? kit::MessageButtons::OkCancel : kit::MessageButtons::Ok;
  request.icon = icon_of(severity);
  request.modality = kit::MessageModality::Task;
  kit::MessageBoxService* boxes = kit::CurrentBackend().GetServices().messageBox;
  if (boxes == nullptr) return ANSWER_CANCEL;
  return boxes->Show(request) == kit::MessageAnswer::Ok ? ok_answer : ANSWER_CANCEL;
}

int message_box_id(RaidWindowManager* windows, const char* caption, int severity, int ok_answer,
                   int cancel_answer, int first, int second, int third) {
  auto text = [windows](int message) {
    return windows != nullptr ? windows->String(message + 1, 127) : std::string();
  };
  const std::string one = text(first);
  const std::string two = second != NO_MESSAGE ? text(second) : std::string();
  const std::string three = third != NO_MESSAGE ? text(third) : std::string();
  return message_box_text(windows, caption, severity, ok_answer, cancel_answer, one.c_str(),
                          second != NO_MESSAGE ? two.c_str() : nullptr,
                          second != NO_MESSAGE && third != NO_MESSAGE ? three.c_str() : nullptr);
}

int wait_for_events(kit::UIW_WINDOW* window, std::initializer_list<int> codes) {
  kit::EventManager& events = TheWindowManager->EventsOf();
  while (TheWindowManager->Contains(window)) {
    kit::KitEvent event;
    if (events.Get(event) != 0) break;
    if (codes.size() != 0) {
      if (event.type == kit::E_KEY && event.rawCode == kDroppedKey) continue;
      if (std::find(codes.begin(), codes.end(), event.type) != codes.end()) return event.type;
      if (event.message.message == kit::WM_KEYDOWN && event.message.wParam == kit::VK_F1) {
        return kHelpKeyAnswer;
      }
    }
    dispatch_in_wait(event);
  }
  return kit::S_WINDOW_LEFT;
}
