// The owner-drawn list box of the tree lists: fixed-height lines that the owner draws, a
// vertical scroll bar, and notifications to the owner's window as raw events.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "platform/kit/backend.h"

class QScrollBar;
class QWidget;

namespace kit::qt {

class ListBoxWidget;
class QtBackend;

class QtListBox : public NativeListBox {
 public:
  QtListBox(QtBackend& backend, UI_WINDOW_OBJECT& owner, int controlId, const Region& region);
  ~QtListBox() override;

  NativeWindow Handle() const override { return handle_; }
  int ControlId() const override { return controlId_; }
  int AddLine() override;
  void SetItemData(int line, std::uintptr_t data) override;
  std::uintptr_t ItemData(int line) const override;
  void Reset() override;
  int Count() const override { return static_cast<int>(lines_.size()); }
  int CurrentSelection() const override { return current_; }
  void SetCurrentSelection(int line) override;
  void SetItemHeight(int height) override;
  int ItemHeight() const override { return itemHeight_; }
  Region ItemRect(int line) const override;
  int TopIndex() const override { return top_; }
  void SetTopIndex(int line) override;
  void Move(const Region& region) override;
  void Scroll(int dx) override;
  void Invalidate() override;
  void SetDrawFunction(DrawFunction draw) override { draw_ = std::move(draw); }

  QWidget* Widget() const;

 private:
  friend class ListBoxWidget;
  // From the widget: the user pressed a line, double-clicked it or moved with the keys.
  void Pressed(int y, bool right, QPoint inOwner);
  void DoubleClicked(int y);
  void Step(int delta);
  void Notify(std::uint32_t code);
  void UpdateScrollBar();
  int VisibleLines() const;

  QtBackend& backend_;
  NativeWindow owner_;
  NativeWindow handle_;
  int controlId_;
  QPointer<ListBoxWidget> widget_;
  std::vector<std::uintptr_t> lines_;
  int current_ = -1;
  int itemHeight_ = 16;
  int top_ = 0;
  DrawFunction draw_;
};

}  // namespace kit::qt
