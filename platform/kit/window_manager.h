// The window manager: the program's top-level windows, front one first, and the dispatch of
// events to them with the close and exit rules.
#pragma once

#include <functional>
#include <vector>

#include "platform/kit/event.h"
#include "platform/kit/window.h"
#include "platform/kit/window_object.h"

namespace kit {

class EventManager;

class WindowManager : public UI_WINDOW_OBJECT {
 public:
  // Called when the user asks to end the program (S_CLOSE for the main window); answers
  // L_EXIT (end) or S_WAKE (go on).
  using ExitFunction = std::function<int(EventManager& events, WindowManager& windows)>;

  // Becomes the event manager's dispatcher for native modal loops (EventManager::KeepAlive).
  explicit WindowManager(EventManager& events);
  // Takes out (without deleting) the windows still managed; deletes the windows whose
  // deletion was pending.
  ~WindowManager() override;

  EventManager& EventsOf() const { return events_; }

  // Adds a window in front (a window already managed just comes to the front). The window and
  // its objects get their native peers and S_CREATE; a window with a first field
  // (UIW_WINDOW::FirstField) becomes the active window, the keyboard focus on that field. The
  // manager does not own the window,
  // except that its close deletes windows without WOAF_NO_DESTROY. A program's manager may note
  // more of each window it adds.
  virtual void Add(UIW_WINDOW* window);
  // Takes a window out without deleting it; it loses its peers and gets S_REMOVED.
  void Subtract(UIW_WINDOW* window);
  // Closes a window as the kit's close does: takes it out and deletes it (DeleteWindow), unless
  // it carries WOAF_NO_DESTROY: its owner deletes it (a modal wait on it sees it leave).
  void Close(UIW_WINDOW* window);
  // Closes every window but `kept` (a server switch).
  void CloseAllBut(const UIW_WINDOW* kept);
  UIW_WINDOW* First() const { return windows_.empty() ? nullptr : windows_.front(); }
  bool Contains(const UI_WINDOW_OBJECT* window) const;
  // Front to back. Copy before subtracting while iterating.
  const std::vector<UIW_WINDOW*>& Windows() const { return windows_; }
  // Centres a window on the screen (the backend's screen size).
  void Center(UIW_WINDOW* window);
  // Brings a managed window to the front (and activates its native window).
  void MakeActive(UIW_WINDOW* window);

  // The window whose close asks the exit function instead of closing it.
  void SetMainWindow(UIW_WINDOW* window) { mainWindow_ = window; }
  UIW_WINDOW* MainWindow() const { return mainWindow_; }
  void SetExitFunction(ExitFunction function) { exitFunction_ = std::move(function); }

  // The native window that owns help, print dialogs and the like (the main window's).
  NativeWindow OwnerHandle() const { return ownerHandle_; }
  void SetOwnerHandle(NativeWindow handle) { ownerHandle_ = handle; }

  // Dispatch:
  // 0. The window system's activation of a managed window (raw WM_ACTIVATE) and a mouse press
  //    in one (the client area, the frame, or a list box's WM_PARENTNOTIFY) bring it to the
  //    front before it sees the event, as the user sees it: untargeted events go to it from
  //    then on. Its native window is active already, so it is not activated again.
  // 1. Raw and key events go to the managed window that owns the target native window, else
  //    to the front window.
  // 2. Events with a target window go to it while it is managed or hosted inside a managed
  //    window (an MDI child, a pane: a button's event goes to the window that holds it, as
  //    WM_COMMAND goes to the control's parent); once it is neither, they are dropped (a
  //    close meant for a window that already left must not close another one). Events
  //    without a target go to the front window.
  // 3. S_CLOSE for the main window calls the exit function, whose answer is returned.
  // 4. After the window handled the event, a window whose close was requested (the base
  //    handling of S_CLOSE) is closed (Close: deleted after the outermost dispatch and box
  //    have returned, unless it carries WOAF_NO_DESTROY); the answer is then S_CLOSE.
  // 5. When no window is left the answer is S_NO_WINDOW.
  int Event(const KitEvent& event) override;

  // A managed window is being deleted by its owner: forget it (called by ~UI_WINDOW_OBJECT).
  void Forget(UI_WINDOW_OBJECT* window);

 protected:
  // The managed window an event goes to (rules 1 and 2 of Event), or null when it is dropped.
  UIW_WINDOW* Receiver(const KitEvent& event) const;

 private:
  // The managed window that owns the native window of a raw event, or null.
  UIW_WINDOW* OwnerOf(const KitEvent& event) const;
  void BringToFront(UIW_WINDOW* window);

  EventManager& events_;
  std::vector<UIW_WINDOW*> windows_;
  UIW_WINDOW* mainWindow_ = nullptr;
  ExitFunction exitFunction_;
  NativeWindow ownerHandle_ = 0;
};

}  // namespace kit
