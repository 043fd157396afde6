/*
 * Keeps a list box's line data, current line, top line and line height, calling LinesChanged after
 * each change so the backend can show it; line rectangles are measured from the top line shown.
 */
#include "platform/kit/line_list_box.h"

#include <algorithm>

namespace kit {

int LineListBox::AddLine() {
  lines_.push_back(0);
  LinesChanged();
  return Count() - 1;
}

void LineListBox::SetItemData(int line, std::uintptr_t data) {
  if (line >= 0 && line < Count()) lines_[static_cast<std::size_t>(line)] = data;
}

std::uintptr_t LineListBox::ItemData(int line) const {
  return line >= 0 && line < Count() ? lines_[static_cast<std::size_t>(line)] : 0;
}

void LineListBox::Reset() {
  lines_.clear();
  current_ = -1;
  top_ = 0;
  LinesChanged();
}

void LineListBox::SetCurrentSelection(int line) {
  current_ = line >= 0 && line < Count() ? line : -1;
  LinesChanged();
}

void LineListBox::SetItemHeight(int height) {
  itemHeight_ = height > 0 ? height : 1;
  LinesChanged();
}

Region LineListBox::ItemRect(int line) const {
  const int top = (line - top_) * itemHeight_;
  return Region{0, top, LineWidth() - 1, top + itemHeight_ - 1};
}

void LineListBox::SetTopIndex(int line) {
  // An empty list gives min(line, -1), so the top falls back to 0.
  top_ = std::max(0, std::min(line, Count() - 1));
  LinesChanged();
}

void LineListBox::DrawLines(Dc& dc, int height, bool hasFocus) const {
  if (!draw_) return;
  for (int line = top_; line < Count(); ++line) {
    const Region rect = ItemRect(line);
    if (rect.top > height) break;
    const bool selected = line == current_;
    draw_(ListBoxDrawItem{line, ItemData(line), rect, selected, selected && hasFocus, &dc});
  }
}

}  // namespace kit
