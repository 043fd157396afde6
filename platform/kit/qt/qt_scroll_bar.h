// The horizontal scroll bar of a tree list: a QScrollBar in the owner's client area whose user
// moves are reported to the owner's window as raw WM_HSCROLL events; the owner moves the bar.
#pragma once

#include <QPointer>

#include "platform/kit/backend.h"

class QScrollBar;

namespace kit::qt {

class QtBackend;

class QtScrollBar : public NativeScrollBar {
 public:
  QtScrollBar(QtBackend& backend, UI_WINDOW_OBJECT& owner, int controlId, const Region& region);
  ~QtScrollBar() override;

  NativeWindow Handle() const override { return handle_; }
  int ControlId() const override { return controlId_; }
  void Move(const Region& region) override;
  void Show(bool shown) override;
  bool Shown() const override { return shown_; }
  void SetRange(int minimum, int maximum) override;
  int RangeEnd() const override;
  void SetPosition(int position) override;
  int Position() const override;


 private:
  void Report(std::uint32_t code, int position = 0);

  QtBackend& backend_;
  NativeWindow owner_;
  NativeWindow handle_;
  int controlId_;
  bool shown_ = true;
  QPointer<QScrollBar> bar_;
};

}  // namespace kit::qt
