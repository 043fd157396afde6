// The rebuild-rate dialog: a scroll bar from 0 to 100 and the chosen value beside it. OK
// tells the receiver (the main window: 25210, the value chosen as the event's second value),
// which sends it to the adapter and keeps it once the adapter took it; Cancel and the close box
// only end the dialog (25220). Both are put for the receiver itself, whichever window is in
// front when they are taken.
#pragma once

#include <cstdint>

#include "console/ui/user_functions.h"
#include "platform/kit/window.h"

inline constexpr char REBUILD_RATE_WINDOW[] = "REBUILDRATE";
inline constexpr int E_RATE_CHOSEN = 25210;
inline constexpr int E_RATE_DIALOG_ENDED = 25220;

class RebuildRateWindow : public kit::UIW_WINDOW, public RebuildRateChoice {
 public:
  RebuildRateWindow(std::int32_t rate, const char* name, kit::UIW_WINDOW* receiver);

  int Event(const kit::KitEvent& event) override;
  int DrawItem(const kit::KitEvent& event, int code) override;

  std::int32_t CurrentRate() const { return current_; }
  // The scroll bar's new position (the user function HScrollBack shows it).
  void SetCurrentRate(std::int32_t rate) override { current_ = rate; }

 private:
  void EndDialog(int event_code);

  kit::UIW_WINDOW* receiver_;
  std::int32_t current_;
  kit::UI_WINDOW_OBJECT* scrollBar_ = nullptr;
};
