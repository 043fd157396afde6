// Window decorations of the screen file and the icon object.
#pragma once

#include "platform/kit/window_object.h"

namespace kit {

class UIW_BORDER : public UI_WINDOW_OBJECT {
 public:
  explicit UIW_BORDER(const ObjectDefinition& definition);
};

class UIW_TITLE : public UI_WINDOW_OBJECT {
 public:
  explicit UIW_TITLE(const ObjectDefinition& definition);
};

class UIW_MAXIMIZE_BUTTON : public UI_WINDOW_OBJECT {
 public:
  explicit UIW_MAXIMIZE_BUTTON(const ObjectDefinition& definition);
};

class UIW_MINIMIZE_BUTTON : public UI_WINDOW_OBJECT {
 public:
  UIW_MINIMIZE_BUTTON();
  explicit UIW_MINIMIZE_BUTTON(const ObjectDefinition& definition);
};

// The system button carries the window's system menu (Close, Minimize, Restore).
class UIW_SYSTEM_BUTTON : public UI_WINDOW_OBJECT {
 public:
  UIW_SYSTEM_BUTTON();
  explicit UIW_SYSTEM_BUTTON(const ObjectDefinition& definition);
};

// A picture (and an optional caption); pressing it acts like a button.
class UIW_ICON : public UI_WINDOW_OBJECT {
 public:
  explicit UIW_ICON(const ObjectDefinition& definition);
};

class UIW_DATE : public UI_WINDOW_OBJECT {
 public:
  explicit UIW_DATE(const ObjectDefinition& definition);
};

}  // namespace kit
