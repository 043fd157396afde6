// The strip along the bottom edge of the main window and the wizard: one or two cells of text
// (what the console is doing, and a shorter piece of information at the right).
#pragma once

#include <string>
#include <string_view>

#include "platform/kit/display.h"
#include "platform/kit/window_object.h"

inline constexpr int STATUS_BAR_ID = 3005;
inline constexpr char STATUS_BAR_NAME[] = "STATUS_BAR";

// draw_cell_frame: a sunken frame, shadow colour at the top and left, white at the bottom
// and right.
void draw_cell_frame(kit::Dc& dc, int left, int top, int right, int bottom);

class StatusBar : public kit::UI_WINDOW_OBJECT {
 public:
  // kind 1: one cell; any other kind: two cells, the first ending at `percent` of the width.
  StatusBar(int kind, int percent);

  // Cell 1 sets the first text, any other cell the second; an empty text (or none) keeps a
  // single blank. The bar repaints at once.
  void SetText(const char* text, int cell);
  const std::string& FirstText() const { return first_; }
  const std::string& SecondText() const { return second_; }

  void* Information(int request, void* data) override;
  int Event(const kit::KitEvent& event) override;
  int DrawItem(const kit::KitEvent& event, int code) override;

 private:
  // A strip one character cell high on the parent's bottom edge, 1 pixel wider on each side.
  void PlaceOnParentBottom();

  bool oneCell_;
  int percent_;
  std::string first_;
  std::string second_;
};
