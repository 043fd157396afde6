// The console's window manager: the kit's, plus the language module every text of the console
// comes from and the busy state, during which input is answered with the wait cursor.
#pragma once

#include <memory>
#include <string>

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
  int Event(const kit::KitEvent& event) override;

 private:
  std::unique_ptr<kit::LanguageModule> language_;
  int busyState_ = kit::DM_NORMAL;
};
