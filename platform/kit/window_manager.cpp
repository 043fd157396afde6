#include "platform/kit/window_manager.h"

#include <algorithm>

#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_lifetime.h"

namespace kit {

WindowManager::WindowManager(EventManager& events) : UI_WINDOW_OBJECT(ID_WINDOW_MANAGER), events_(events) {
  // The window system's messages taken inside a native modal loop reach the windows as the
  // program's own loops hand them over.
  events_.SetDispatcher([this](const KitEvent& event) { return Event(event); });
}

WindowManager::~WindowManager() {
  events_.SetDispatcher({});
  const std::vector<UIW_WINDOW*> windows = windows_;
  windows_.clear();
  for (UIW_WINDOW* window : windows) {
    window->manager_ = nullptr;
    window->Unrealize();
  }
  DeletePendingWindows();
}

void WindowManager::Add(UIW_WINDOW* window) {
  if (window == nullptr) return;
  if (Contains(window)) {
    MakeActive(window);
    return;
  }
  // A window closed by the kit but not yet deleted comes back to life.
  CancelDeletion(window);
  windows_.insert(windows_.begin(), window);
  window->manager_ = this;
  window->ClearCloseRequest();
  window->Realize();
  // A window that opens with something to type or press takes the keyboard, also on a display
  // whose window manager (or lack of one) activates nothing: typing goes to it at once. One that
  // only shows (a progress host, a notice) leaves the keyboard where the user is working, its
  // focus kept off its buttons for when it is activated.
  if (window->GetPeer() == nullptr) return;
  if (window->FirstField() != nullptr) window->GetPeer()->Activate();
  window->FocusFirstField();
}

void WindowManager::Subtract(UIW_WINDOW* window) {
  auto at = std::find(windows_.begin(), windows_.end(), window);
  if (at == windows_.end()) return;
  windows_.erase(at);
  window->manager_ = nullptr;
  window->Unrealize();
  window->Event(KitEvent(S_REMOVED));
}

void WindowManager::Close(UIW_WINDOW* window) {
  if (!Contains(window)) return;
  Subtract(window);
  // Deleted once the outermost dispatch (and any box) has returned: until then code of it may
  // still be running.
  if ((window->AdvancedFlags() & WOAF_NO_DESTROY) == 0) DeleteWindow(window);
}

void WindowManager::CloseAllBut(const UIW_WINDOW* kept) {
  const std::vector<UIW_WINDOW*> windows = windows_;
  for (UIW_WINDOW* window : windows) {
    if (window != kept) Close(window);
  }
}

bool WindowManager::Contains(const UI_WINDOW_OBJECT* window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

void WindowManager::Center(UIW_WINDOW* window) {
  if (window == nullptr) return;
  const Display& display = CurrentBackend().GetDisplay();
  const Region old = window->GetRegion();
  const int left = std::max((display.ScreenWidth() - old.Width()) / 2, 0);
  const int top = std::max((display.ScreenHeight() - old.Height()) / 2, 0);
  window->SetRegion(Region{left, top, left + old.Width() - 1, top + old.Height() - 1});
}

void WindowManager::MakeActive(UIW_WINDOW* window) {
  if (!Contains(window)) return;
  BringToFront(window);
  if (window->GetPeer() != nullptr) window->GetPeer()->Activate();
}

void WindowManager::BringToFront(UIW_WINDOW* window) {
  auto at = std::find(windows_.begin(), windows_.end(), window);
  if (at != windows_.end()) std::rotate(windows_.begin(), at, at + 1);
}

namespace {

// Input by which the window system makes a window the active one.
bool Activates(const KitEvent& event) {
  if (event.type != E_RAW) return false;
  const RawMessage& message = event.message;
  switch (message.message) {
    case WM_ACTIVATE: return message.wParam != WA_INACTIVE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: return true;
    case WM_PARENTNOTIFY: {
      const std::uintptr_t what = message.wParam & 0xFFFF;
      return what == WM_LBUTTONDOWN || what == WM_RBUTTONDOWN;
    }
    default: return false;
  }
}

}  // namespace

UIW_WINDOW* WindowManager::OwnerOf(const KitEvent& event) const {
  if (event.type != E_RAW && event.type != E_KEY) return nullptr;
  UI_WINDOW_OBJECT* object = FromHandle(event.message.window);
  if (object == nullptr) return nullptr;
  UI_WINDOW_OBJECT* root = object->Root();
  for (UIW_WINDOW* window : windows_) {
    if (window == root) return window;
  }
  return nullptr;
}

namespace {

// Whether `target` is `holder` or one of its descendants. Compares pointers only: a target
// deleted while its event waited is never looked at.
bool Holds(UI_WINDOW_OBJECT& holder, const UI_WINDOW_OBJECT* target) {
  if (&holder == target) return true;
  for (UI_WINDOW_OBJECT* child : holder.Children()) {
    if (Holds(*child, target)) return true;
  }
  return false;
}

}  // namespace

UIW_WINDOW* WindowManager::Receiver(const KitEvent& event) const {
  if (UIW_WINDOW* owner = OwnerOf(event)) return owner;
  if (event.target == nullptr) return First();
  for (UIW_WINDOW* window : windows_) {
    if (Holds(*window, event.target)) return window;
  }
  return nullptr;
}

int WindowManager::Event(const KitEvent& event) {
  // A dropped event (its target window left) changes nothing: "go on".
  int answer = S_WAKE;
  if (Activates(event)) {
    if (UIW_WINDOW* owner = OwnerOf(event)) BringToFront(owner);
  }
  if (UIW_WINDOW* window = Receiver(event)) {
    // A targeted event for a window hosted inside the managed one goes to the hosted window
    // itself; the close rules stay with the managed window.
    UIW_WINDOW* handler = OwnerOf(event) == nullptr && event.target != nullptr ? event.target : window;
    if (event.type == S_CLOSE && handler == mainWindow_) {
      answer = exitFunction_ ? exitFunction_(events_, *this) : L_EXIT;
    } else {
      window->ClearCloseRequest();
      DispatchScope handling(*handler);
      answer = handler->Event(event);
      // The handler may have deleted or taken out the window itself.
      if (Contains(window) && window->CloseRequested()) {
        window->ClearCloseRequest();
        Close(window);
        answer = S_CLOSE;
      }
    }
  }
  if (windows_.empty()) answer = S_NO_WINDOW;
  return answer;
}

void WindowManager::Forget(UI_WINDOW_OBJECT* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  if (mainWindow_ == window) mainWindow_ = nullptr;
}

}  // namespace kit
