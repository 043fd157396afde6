// What a native list box keeps alike on every backend: its lines and their data, the current
// line, the first line shown and the line height. A backend adds the native window: the width
// its lines have and the showing of every change.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kit/backend.h"

namespace kit {

class LineListBox : public NativeListBox {
 public:
  LineListBox(NativeWindow handle, int controlId) : handle_(handle), controlId_(controlId) {}

  NativeWindow Handle() const override { return handle_; }
  int ControlId() const override { return controlId_; }
  int AddLine() override;
  void SetItemData(int line, std::uintptr_t data) override;
  std::uintptr_t ItemData(int line) const override;
  void Reset() override;
  int Count() const override { return static_cast<int>(lines_.size()); }
  int CurrentSelection() const override { return current_; }
  // A line that does not exist leaves no line current.
  void SetCurrentSelection(int line) override;
  // At least one pixel.
  void SetItemHeight(int height) override;
  int ItemHeight() const override { return itemHeight_; }
  Region ItemRect(int line) const override;
  int TopIndex() const override { return top_; }
  // Kept between the first line and the last.
  void SetTopIndex(int line) override;
  void SetDrawFunction(DrawFunction draw) override { draw_ = std::move(draw); }

 protected:
  // The width of a line: the list box's, less a scroll bar it shows.
  virtual int LineWidth() const = 0;
  // The lines, the current line, the first line shown or the line height changed.
  virtual void LinesChanged() {}
  // The line at `y` pixels below the list box's top (past the last line when none is there).
  int LineAt(int y) const { return top_ + y / itemHeight_; }
  // Runs the draw function for the lines shown within `height` pixels from the top; the
  // current line is drawn focused when the list box has the focus.
  void DrawLines(Dc& dc, int height, bool hasFocus) const;

 private:
  NativeWindow handle_;
  int controlId_;
  std::vector<std::uintptr_t> lines_;
  int current_ = -1;
  int itemHeight_ = 16;
  int top_ = 0;
  DrawFunction draw_;
};

}  // namespace kit
