// Windows that go while code of theirs still runs. A box (a native modal loop: a message box,
// a popup menu, a file or print dialog) keeps the console going while it is open, and what
// runs meanwhile (a timer's work ending an operation, a server switch) may delete the window
// that opened it, or the window whose event is being handled below it. Such a deletion waits
// until every box and every dispatch under way have returned, so that no code on the stack
// meets a freed window; and the box learns that its window is gone, so that its answer goes
// nowhere. GUI thread only, like every part of the kit.
#pragma once

#include "platform/kit/types.h"

namespace kit {

class UI_WINDOW_OBJECT;

// The handling of an event by a window (the window manager's dispatch): the window a box
// opened meanwhile without an owner belongs to.
class DispatchScope {
 public:
  explicit DispatchScope(const UI_WINDOW_OBJECT& handler);
  ~DispatchScope();
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

// The window whose event is being handled (the innermost dispatch); null outside a dispatch or
// when that window is gone.
UI_WINDOW_OBJECT* HandlingWindow();

// One open box, for as long as its native modal loop runs.
class BoxScope {
 public:
  // owner: the native window the box belongs to; 0: the window whose event is being handled
  // (none outside a dispatch).
  explicit BoxScope(NativeWindow owner);
  ~BoxScope();
  BoxScope(const BoxScope&) = delete;
  BoxScope& operator=(const BoxScope&) = delete;

  // The box's window was deleted, or its deletion is waiting, since the box opened: the
  // answer must be dropped (the box answers as if cancelled).
  bool OwnerGone() const { return ownerGone_; }

 private:
  friend void DeleteWindow(UI_WINDOW_OBJECT* object);
  friend void ForgetWindow(UI_WINDOW_OBJECT& object);
  NativeWindow owner_;
  bool ownerGone_ = false;
};

// Deletes a window object that its owner has taken out (of the window manager, or of the
// window that hosted it): at once when no box is open and no dispatch is under way, otherwise
// once the last of them has returned. The boxes it (or an object in it) opened lose their
// owner at once.
void DeleteWindow(UI_WINDOW_OBJECT* object);
// Whether the object's deletion is waiting.
bool DeletionPending(const UI_WINDOW_OBJECT* object);
// A window whose deletion waits is used again (added back to the window manager): it stays.
void CancelDeletion(const UI_WINDOW_OBJECT* object);
// Deletes every window whose deletion waits (the window manager's end).
void DeletePendingWindows();
// The program ends from inside a wait and never returns to the code on the stack (the
// console's teardown): the waiting deletions happen now, while every window they refer to
// still lives, and each later one at once, before whatever deletes it goes on.
void EndWaitingDeletions();
// The object is being destroyed (its destructor): its waiting deletion is void, and the boxes
// it opened lose their owner.
void ForgetWindow(UI_WINDOW_OBJECT& object);

}  // namespace kit
