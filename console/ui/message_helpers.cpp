#include "console/ui/message_helpers.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "console/ui/main_loop.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/language.h"
#include "platform/kit/window.h"
#include "platform/kit/window_lifetime.h"

namespace {

constexpr int kDefaultCaption = 160;
constexpr std::size_t kMaxBoxText = 255;
constexpr int kHelpKeyAnswer = kit::L_HELP;
constexpr int kDroppedKey = kit::VK_F5;

// A window waiting for its answer, and the answers given in it while a window opened later
// waited: they are its own and are taken, in order, once its wait goes on. The asker is the
// window (not the main one) whose handling opened the wait: it takes no input until then.
struct Waiting {
  kit::UIW_WINDOW* window;
  std::initializer_list<int> codes;
  int closing;
  std::deque<kit::KitEvent> kept;
  const kit::UI_WINDOW_OBJECT* asker;
};
std::vector<Waiting*> waiting;  // innermost last

// Looks down from the holder only: an event's object or target may have been deleted since.
bool holds(const kit::UI_WINDOW_OBJECT& holder, const kit::UI_WINDOW_OBJECT* object) {
  if (&holder == object) return true;
  for (const kit::UI_WINDOW_OBJECT* child : holder.Children()) {
    if (holds(*child, object)) return true;
  }
  return false;
}

bool held_by_a_window(const kit::UI_WINDOW_OBJECT* object) {
  for (const kit::UIW_WINDOW* managed : TheWindowManager->Windows()) {
    if (holds(*managed, object)) return true;
  }
  return false;
}

// The window the dispatch hands an event without target to: the managed window that owns its
// native window (a key, a click), else the front one.
const kit::UIW_WINDOW* receiver_of(const kit::KitEvent& event) {
  if (event.type == kit::E_RAW || event.type == kit::E_KEY) {
    if (kit::UI_WINDOW_OBJECT* object = kit::UI_WINDOW_OBJECT::FromHandle(event.message.window)) {
      const kit::UI_WINDOW_OBJECT* root = object->Root();
      for (const kit::UIW_WINDOW* managed : TheWindowManager->Windows()) {
        if (managed == root) return managed;
      }
    }
  }
  return TheWindowManager->First();
}

// Whether the event was given in the window: its target or the object that caused it is the
// window or inside it; otherwise (a key, an event put without either) the window the dispatch
// would hand it to: the owner of its native window, else the front one.
bool belongs_to(const kit::UIW_WINDOW* window, const kit::KitEvent& event) {
  if (event.target != nullptr) return holds(*window, event.target);
  if (event.object != nullptr && held_by_a_window(event.object)) return holds(*window, event.object);
  const kit::UIW_WINDOW* receiver = receiver_of(event);
  return receiver != nullptr && holds(*receiver, window);
}

bool answers(const Waiting& wait, const kit::KitEvent& event) {
  return std::find(wait.codes.begin(), wait.codes.end(), event.type) != wait.codes.end() &&
         belongs_to(wait.window, event);
}

bool is_help_key(const kit::KitEvent& event) {
  return event.message.message == kit::WM_KEYDOWN && event.message.wParam == kit::VK_F1;
}

// The outer wait the event answers (a wait below the innermost), or null.
Waiting* outer_answered(const kit::KitEvent& event) {
  for (std::size_t i = waiting.size(); i-- > 1;) {
    Waiting* outer = waiting[i - 1];
    if (outer->codes.size() != 0 && TheWindowManager->Contains(outer->window) && answers(*outer, event)) return outer;
  }
  return nullptr;
}

// The window system's input: keys, clicks, the close box, commands and scrolls of controls.
bool is_input_message(std::uint32_t message) {
  switch (message) {
    case kit::WM_CLOSE:
    case kit::WM_NCLBUTTONDOWN:
    case kit::WM_NCLBUTTONDBLCLK:
    case kit::WM_NCRBUTTONDOWN:
    case kit::WM_KEYDOWN:
    case kit::WM_SYSKEYDOWN:
    case kit::WM_COMMAND:
    case kit::WM_SYSCOMMAND:
    case kit::WM_HSCROLL:
    case kit::WM_VSCROLL:
    case kit::WM_PARENTNOTIFY: return true;
    default: return message >= kit::WM_LBUTTONDOWN && message <= kit::WM_RBUTTONDBLCLK;
  }
}

// Whether the person gave the event in `asker`: a key or a click on it or on one of its
// controls, or what one of its objects (a button, a list) put when chosen. Events that code
// puts for the window (its target alone) and its timers and paints are no input.
bool given_in(const kit::UI_WINDOW_OBJECT& asker, const kit::KitEvent& event) {
  if (event.type == kit::E_KEY || (event.type == kit::E_RAW && is_input_message(event.message.message))) {
    if (const kit::UI_WINDOW_OBJECT* object = kit::UI_WINDOW_OBJECT::FromHandle(event.message.window)) {
      return holds(asker, object);
    }
    return receiver_of(event) == &asker;
  }
  return event.type > 0 && event.object != nullptr && event.object != &asker && holds(asker, event.object);
}

// The wait whose asker the event was given in, or null. Input in the question itself (were it
// a window the asker hosts) is the question's.
Waiting* asked_by_receiver(const kit::KitEvent& event) {
  for (Waiting* wait : waiting) {
    if (wait->asker == nullptr || !given_in(*wait->asker, event)) continue;
    if (event.object != wait->window && !given_in(*wait->window, event)) return wait;
  }
  return nullptr;
}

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

void end_waiting_windows() {
  for (Waiting* wait : waiting) {
    wait->kept.clear();
    if (TheWindowManager->Contains(wait->window)) TheWindowManager->Subtract(wait->window);
  }
}

int wait_for_events(kit::UIW_WINDOW* window, std::initializer_list<int> codes, int closing) {
  kit::EventManager& events = TheWindowManager->EventsOf();
  const kit::UI_WINDOW_OBJECT* asker = kit::HandlingWindow();
  if (asker == TheWindowManager->MainWindow() || asker == window) asker = nullptr;
  Waiting self{window, codes, closing, {}, asker};
  waiting.push_back(&self);
  const struct Leave {
    ~Leave() { waiting.pop_back(); }
  } leave;
  while (TheWindowManager->Contains(window)) {
    show_notices_of_waits(*TheWindowManager);
    show_drive_changes_in_wait(*TheWindowManager);
    kit::KitEvent event;
    if (!self.kept.empty()) {
      event = std::move(self.kept.front());
      self.kept.pop_front();
    } else if (events.Get(event) != 0) {
      break;
    }
    if (codes.size() != 0) {
      if (event.type == kit::E_KEY && event.rawCode == kDroppedKey) continue;
      if (answers(self, event)) return event.type;
      if (is_help_key(event) && belongs_to(window, event)) return kHelpKeyAnswer;
    }
    if (Waiting* asked = asked_by_receiver(event)) {
      // The asking window's buttons do nothing until its question is answered: the question
      // comes to the front instead.
      if (event.type == kit::E_RAW && TheWindowManager->Contains(asked->window)) TheWindowManager->MakeActive(asked->window);
      continue;
    }
    if (Waiting* outer = outer_answered(event)) {
      if (outer->closing != 0 && event.type == outer->closing) {
        TheWindowManager->Subtract(outer->window);
      } else {
        outer->kept.push_back(std::move(event));
      }
      continue;
    }
    dispatch_in_wait(event);
  }
  return kit::S_WINDOW_LEFT;
}
