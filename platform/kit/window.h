// UIW_WINDOW: a top-level window (or an MDI child), built by name from the screen file or in code.
#pragma once

#include <string>
#include <string_view>

#include "platform/kit/window_object.h"

namespace kit {

class ScreenFile;
class UIW_BUTTON;

// Window flags (class flags of a window), stored unchanged.
inline constexpr std::uint32_t WNF_PLACEMENT = 0x1000;
inline constexpr std::uint32_t WNF_MDI_HOST = 0x0002;  // children with WOS_MDI_CHILD show in an MDI area

class UIW_WINDOW : public UI_WINDOW_OBJECT {
 public:
  // Builds the window of that name from the screen file (the installed default file when none
  // is given): its region, title, flags and every object. Loaded() tells whether it was found.
  explicit UIW_WINDOW(std::string_view name, const ScreenFile* file = nullptr);
  // From a definition (the object table's create function): its region, title, flags and
  // status, no objects.
  explicit UIW_WINDOW(const ObjectDefinition& definition);

  bool Loaded() const { return loaded_; }

  // Base handling: S_CLOSE marks the window "close requested" (the window manager then takes
  // it out, see WindowManager::Event); S_MDI_PLACED with a region makes it the window's own;
  // S_RESTORE clears WOS_MINIMIZED and restores it;
  // L_FIRST_FIELD focuses the first field (FirstField); Escape presses the window's escape
  // button (BTF_ESCAPE), Enter the button EnterButton names for the focus, unless the focus is
  // on a string (which takes Enter itself); keys in a window inside this one press that
  // window's buttons; other raw and key events go to the descendant that owns the target
  // native window, else to the native default processing.
  int Event(const KitEvent& event) override;
  void* Information(int request, void* data) override;

  // The push button Enter presses with the keyboard focus on `focus`, which the window also
  // shows as that button: the focused push button of this window, else the default button
  // (BTF_DEFAULT); null when there is none.
  UIW_BUTTON* EnterButton(const UI_WINDOW_OBJECT* focus) const;
  // Where the keyboard focus goes when the window opens or is asked for its first field: the
  // first field that takes typing, else the default button when it can be chosen, else the
  // first other object that takes the focus and is no push button. Null when there is none:
  // the focus is never put on a button that Enter would press unasked.
  UI_WINDOW_OBJECT* FirstField() const;
  // Puts the focus there; with none, no object of the window keeps it. Also when the focused
  // object is disabled, and on each page change of a window that changes its objects.
  void FocusFirstField();

  // Set by the base handling of S_CLOSE; read and cleared by the window manager.
  bool CloseRequested() const { return closeRequested_; }
  void ClearCloseRequest() { closeRequested_ = false; }

  // The Close entry of the window's system menu.
  bool CloseEnabled() const { return closeEnabled_; }
  void SetCloseEnabled(bool enabled);

  // The window's own native window (the "system window" of its children).
  NativeWindow SystemHandle() const { return Handle(); }

 protected:
  // Loads `name` from `file` into this window; false when the file has no such window.
  bool LoadFromScreenFile(std::string_view name, const ScreenFile* file);

 private:
  bool loaded_ = false;
  bool closeRequested_ = false;
  bool closeEnabled_ = true;
};

// The window an object belongs to: its nearest enclosing window, or null.
UIW_WINDOW* WindowOf(const UI_WINDOW_OBJECT& object);

}  // namespace kit
