// The owner-drawn list box of the tree lists: fixed-height lines that the owner draws, a
// vertical scroll bar, and notifications to the owner's window as raw events.
#pragma once

#include <QPointer>
#include <QPoint>

#include "platform/kit/line_list_box.h"

class QScrollBar;
class QWidget;

namespace kit::qt {

class ListBoxWidget;
class QtBackend;

class QtListBox : public LineListBox {
 public:
  QtListBox(QtBackend& backend, UI_WINDOW_OBJECT& owner, int controlId, const Region& region);
  ~QtListBox() override;

  void Move(const Region& region) override;
  void Scroll(int dx) override;
  void Invalidate() override;
  Region WindowRect() const override;

 private:
  friend class ListBoxWidget;
  int LineWidth() const override;
  void LinesChanged() override;
  // From the widget: the user pressed a line, double-clicked it or moved with the keys.
  void Pressed(int y, bool right, QPoint inOwner);
  void DoubleClicked(int y);
  void Step(int delta);
  void Notify(std::uint32_t code);
  void UpdateScrollBar();
  int VisibleLines() const;

  QtBackend& backend_;
  NativeWindow owner_;
  QPointer<ListBoxWidget> widget_;
};

}  // namespace kit::qt
