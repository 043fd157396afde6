// The about window: the program's text with the version mark appended.
#pragma once

#include <cstdint>
#include <string>

#include "console/ui/user_functions.h"
#include "platform/kit/window.h"

inline constexpr char ABOUT_WINDOW_NAME[] = "ABOUT_WINDOW";
inline constexpr int E_ABOUT_CLOSED = 20025;
inline constexpr int E_ABOUT_FOURTH_CLICK = 30001;  // put by AboutFunction

class AboutWindow : public kit::UIW_WINDOW, public AboutClickCounter {
 public:
  explicit AboutWindow(const char* name);
  int Event(const kit::KitEvent& event) override;

  // Counted up by the user function AboutFunction.
  std::int32_t& AboutClicks() override { return clicks_; }

 private:
  std::int32_t clicks_ = 0;
};

// The about text cut at its "0.00" placeholder, with the version appended (63 characters at most).
std::string about_text(const std::string& text);
