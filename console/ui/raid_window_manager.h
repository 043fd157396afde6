// The console's window manager: the kit's, plus the language module every text of the console
// comes from, the busy state, during which input is answered with the wait cursor, and the server
// and adapter each window is for.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "console/access/request_target.h"

#include "platform/kit/language.h"
#include "platform/kit/window_manager.h"

class RaidWindowManager : public kit::WindowManager {
 public:
  RaidWindowManager(kit::EventManager& events, std::unique_ptr<kit::LanguageModule> language);

  const kit::LanguageModule& LanguageModule() const { return *language_; }
  // Language string `number`, at most maxBytes bytes ("" when missing).
  std::string String(int number, int maxBytes = 127) const;

  // kit::DM_NORMAL (-1100) or kit::DM_WAIT (-1102), written by begin_busy and end_busy.
  int BusyState() const { return busyState_; }
  void SetBusyState(int state) { busyState_ = state; }
  bool Busy() const { return busyState_ == kit::DM_WAIT; }

  // While busy, input is swallowed (-2) with the wait cursor; an application activation goes
  // to the base and captures the mouse again. Everything else goes to the base.
  // An event is handled for the target of the window that put it, else of the window it goes
  // to: a window other than the main window acts only on the session and adapter it was added
  // for, and what it asks once they are gone is refused. The main window follows the current
  // ones.
  int Event(const kit::KitEvent& event) override;

  // A window added is for the target of the handling that adds it (the current one outside any).
  void Add(kit::UIW_WINDOW* window) override;
  // The console went back to the server its windows show with a new session (a switch that
  // failed): they are for that one now.
  void AimWindowsAtCurrentTarget();

 private:
  int Dispatch(const kit::KitEvent& event);

  std::unique_ptr<kit::LanguageModule> language_;
  int busyState_ = kit::DM_NORMAL;
  // Of the managed windows only.
  std::unordered_map<const kit::UIW_WINDOW*, RequestTarget> targets_;
};
