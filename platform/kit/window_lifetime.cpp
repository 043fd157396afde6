/*
 * Keeps the program-wide record of dispatches under way, open boxes and windows whose deletion
 * waits, all in one static Lifetimes. Dispatch and box scopes push on construction and pop on
 * destruction; each pop deletes the waiting windows once neither stack holds anything.
 * DeleteWindow marks the boxes under the deleted window as ownerless, and ForgetWindow, called
 * from the object's destructor, drops any waiting entry for it.
 */
#include "platform/kit/window_lifetime.h"

#include <algorithm>
#include <vector>

#include "platform/kit/window_object.h"

namespace kit {

namespace {

struct Lifetimes {
  std::vector<NativeWindow> handling;  // the windows whose events are being handled, innermost last
  std::vector<BoxScope*> boxes;        // the boxes open, innermost last
  // Windows whose deletion waits; DeleteWindow adds each at most once.
  std::vector<UI_WINDOW_OBJECT*> pending;
  bool ending = false;  // nothing on the stack runs again
};

Lifetimes& State() {
  static Lifetimes state;
  return state;
}

// Once ending is set this is always false, so every later DeleteWindow deletes at once.
bool Busy() { return !State().ending && (!State().handling.empty() || !State().boxes.empty()); }

void DeleteWhenIdle() {
  if (!Busy()) DeletePendingWindows();
}

// Whether `object` is `holder` or inside it (both alive).
bool Within(const UI_WINDOW_OBJECT* object, const UI_WINDOW_OBJECT* holder) {
  for (; object != nullptr; object = object->Parent()) {
    if (object == holder) return true;
  }
  return false;
}

}  // namespace

// Stores the native id rather than the pointer, so HandlingWindow gives null once the handler is
// destroyed and unregistered.
DispatchScope::DispatchScope(const UI_WINDOW_OBJECT& handler) { State().handling.push_back(handler.Handle()); }

DispatchScope::~DispatchScope() {
  State().handling.pop_back();
  DeleteWhenIdle();
}

UI_WINDOW_OBJECT* HandlingWindow() {
  const auto& handling = State().handling;
  return handling.empty() ? nullptr : UI_WINDOW_OBJECT::FromHandle(handling.back());
}

BoxScope::BoxScope(NativeWindow owner) : owner_(owner) {
  Lifetimes& state = State();
  // With owner 0 outside any dispatch, the box keeps owner 0, which names no registered object, so
  // it never counts as gone.
  if (owner_ == 0 && !state.handling.empty()) owner_ = state.handling.back();
  // A box of a window already on its way out answers nothing either.
  const UI_WINDOW_OBJECT* object = UI_WINDOW_OBJECT::FromHandle(owner_);
  // An owner already inside a window waiting for deletion starts out gone; a null object (unknown
  // id) matches nothing.
  for (const UI_WINDOW_OBJECT* pending : state.pending) ownerGone_ = ownerGone_ || Within(object, pending);
  state.boxes.push_back(this);
}

BoxScope::~BoxScope() {
  auto& boxes = State().boxes;
  // Removed by value wherever it sits, not only from the back.
  boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
  DeleteWhenIdle();
}

void DeleteWindow(UI_WINDOW_OBJECT* object) {
  if (object == nullptr) return;
  Lifetimes& state = State();
  for (BoxScope* box : state.boxes) {
    // Marks each box whose owner is the window or anything under it, before the delete or the
    // wait.
    if (Within(UI_WINDOW_OBJECT::FromHandle(box->owner_), object)) box->ownerGone_ = true;
  }
  if (!Busy()) {
    delete object;
    return;
  }
  if (!DeletionPending(object)) state.pending.push_back(object);
}

bool DeletionPending(const UI_WINDOW_OBJECT* object) {
  const auto& pending = State().pending;
  return std::find(pending.begin(), pending.end(), object) != pending.end();
}

void CancelDeletion(const UI_WINDOW_OBJECT* object) {
  auto& pending = State().pending;
  pending.erase(std::remove(pending.begin(), pending.end(), object), pending.end());
}

void DeletePendingWindows() {
  auto& pending = State().pending;
  while (!pending.empty()) {
    // Popped before the delete: the destructor's CancelDeletion, and those of pending children
    // deleted with it, then find nothing of it left to delete twice.
    UI_WINDOW_OBJECT* object = pending.back();
    pending.pop_back();
    delete object;
  }
}

void EndWaitingDeletions() {
  State().ending = true;
  DeletePendingWindows();
}

void ForgetWindow(UI_WINDOW_OBJECT& object) {
  CancelDeletion(&object);
  for (BoxScope* box : State().boxes) {
    if (box->owner_ == object.Handle()) box->ownerGone_ = true;
  }
}

}  // namespace kit
