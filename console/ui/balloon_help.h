// Balloon help of the main window's tool bar: a help button knows its short text and reports
// the mouse moving over it; the one BalloonHelp per main window follows the button under the
// mouse and shows the text in a small bordered window just below it on the 500 ms timer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kit/button.h"

namespace kit {
class UIW_WINDOW;
}
class BalloonHelp;
class BalloonWindow;

// 1 while balloon help is on (the View menu's toggle); the tracker ignores mouse moves and
// ticks while it is 0.
extern std::int32_t BalloonHelpOn;

// What a help button needs of the window whose tool bar it sits in.
class HelpButtonOwner {
 public:
  virtual ~HelpButtonOwner() = default;
  virtual BalloonHelp* Balloon() = 0;
  virtual void HideBalloon() = 0;
};

class HelpButton : public kit::UIW_BUTTON {
 public:
  static constexpr std::size_t kMaxHelpText = 63;
  // A button of value 0 is a separator and non-selectable.
  HelpButton(int left, int top, int width, int value, std::string_view bitmap, std::string_view objectName,
             std::string_view helpText, HelpButtonOwner* owner);

  const std::string& HelpText() const { return helpText_; }
  // A mouse move tracks the button, a left press hides the balloon; then the button's own handling.
  int Event(const kit::KitEvent& event) override;

 private:
  std::string helpText_;
  HelpButtonOwner* owner_;
};

class BalloonHelp {
 public:
  static constexpr int kShowTick = 1;  // shown on the second tick after the mouse came
  static constexpr int kHideTick = 6;  // hidden five ticks later

  explicit BalloonHelp(kit::UIW_WINDOW* owner);
  ~BalloonHelp();
  BalloonHelp(const BalloonHelp&) = delete;
  BalloonHelp& operator=(const BalloonHelp&) = delete;

  void Track(HelpButton* button, std::string_view text);
  void Tick();
  void Show();
  void Hide();
  // Hide, then give up the mouse capture.
  void Dismiss();
  void ReleaseMouse();

  bool Shown() const { return shown_; }
  const kit::Region& Rect() const { return rect_; }
  HelpButton* CurrentButton() const { return current_; }
  // The balloon window (null before the first tick).
  BalloonWindow* Window() const { return window_; }

 private:
  bool OwnerInFront() const;
  bool CursorInside(const HelpButton& button) const;
  bool HoldsCapture(const HelpButton& button) const;

  kit::UIW_WINDOW* owner_;
  HelpButton* current_ = nullptr;
  kit::Region rect_;
  std::optional<std::string> text_;
  int ticks_ = 0;
  bool shown_ = false;
  BalloonWindow* window_ = nullptr;  // a child of the owner, which deletes it
};

// The balloon: a bordered, centred text on the yellow hatch, hidden until shown.
class BalloonWindow : public kit::UI_WINDOW_OBJECT {
 public:
  static constexpr char kTitle[] = "PromptHelp";
  BalloonWindow();
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  int Event(const kit::KitEvent& event) override;
  int DrawItem(const kit::KitEvent& event, int code) override;

 private:
  bool visible_ = false;
};
