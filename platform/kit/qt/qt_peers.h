// The peers of each kind of window object.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <map>

#include "platform/kit/qt/qt_peer.h"

class QAbstractButton;
class QComboBox;
class QListWidget;
class QMainWindow;
class QMdiArea;
class QMenu;
class QMenuBar;
class QScrollBar;
class QAction;

namespace kit::qt {

class Canvas;

// Top-level windows (a frame with an optional menu bar around the client area), MDI children
// (a sub-window of the parent's MDI area) and windows nested in another window.
class WindowPeer : public QtPeer {
 public:
  WindowPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);
  ~WindowPeer() override;
  QWidget* ClientArea() const override;
  NativeWindow MdiClient() const override { return mdiHandle_; }
  void ArrangeMdi(std::uint32_t message) override;
  void Redisplay() override;
  void Show(ShowCommand command) override;
  bool OnScreen() const override;
  // The menu bar of the window, made on first use.
  QMenuBar* MenuBar();
  QMdiArea* MdiArea() const { return mdiArea_; }
  // Tells the window and its objects what happened to the native window: S_PARENT_SIZED,
  // S_MOVED, S_SHOWN (only once the window and its objects exist).
  void Tell(int eventType);
  // The window system made this top-level window the active one: the window manager hears it
  // through the queue, in order with the input.
  void Activated();

 protected:
  void ApplyText() override;
  void ApplyStatus() override;
  void ApplyRegion() override;
  void ApplySystemMenu() override;
  bool SizeFollowsContent() const override { return false; }

 private:
  std::unique_ptr<QObject> watcher_;
  QMainWindow* frame_ = nullptr;  // top-level windows
  QPointer<Canvas> canvas_;
  QMdiArea* mdiArea_ = nullptr;
  QMenuBar* ownMenuBar_ = nullptr;  // windows without a frame
  NativeWindow mdiHandle_ = 0;
};

// Objects whose widget only shows what the object draws (program classes such as a status bar).
class CanvasPeer : public QtPeer {
 public:
  CanvasPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);
};

// Objects without a widget of their own (frame decorations, the scroll bar of a list).
class NullPeer : public QtPeer {
 public:
  using QtPeer::QtPeer;
};

class ButtonPeer : public QtPeer {
 public:
  ButtonPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyText() override;
  void ApplyBitmap() override;
  void ApplyStatus() override;
  QSize NaturalSize() const override;

 private:
  // A push button is drawn as the one Enter presses when its window names it for the focus
  // now (UIW_WINDOW::EnterButton): the focus moving changes which button that is.
  void ShowWhetherEnterPresses();

  QAbstractButton* button_ = nullptr;
  bool separator_ = false;
};

class IconPeer : public QtPeer {
 public:
  IconPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyText() override;
  void ApplyBitmap() override;
};

class PromptPeer : public QtPeer {
 public:
  PromptPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyText() override;
  void ApplyPalette() override;
};

class StringPeer : public QtPeer {
 public:
  StringPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyText() override;
  void ApplyFlags() override;
  QSize NaturalSize() const override;
};

class TextPeer : public QtPeer {
 public:
  TextPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyText() override;
};

class IntegerPeer : public QtPeer {
 public:
  IntegerPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyValue() override;
  void ApplyText() override { ApplyValue(); }
  QSize NaturalSize() const override;
};

class DatePeer : public QtPeer {
 public:
  DatePeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyText() override;
};

// Containers whose items are entries of one widget (combo boxes and vertical lists).
class EntryHost : public QtPeer {
 public:
  using QtPeer::QtPeer;
  virtual void AddEntry(NativeWindow item, int index) = 0;
  virtual void UpdateEntry(NativeWindow item) = 0;
  virtual void RemoveEntry(NativeWindow item) = 0;

 protected:
  // The entry's look from its object.
  static QString EntryText(const UI_WINDOW_OBJECT& item);
  static QIcon EntryIcon(const UI_WINDOW_OBJECT& item);
  UI_WINDOW_OBJECT* ItemOf(NativeWindow handle) const;
};

class ComboPeer : public EntryHost {
 public:
  ComboPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);
  void AddEntry(NativeWindow item, int index) override;
  void UpdateEntry(NativeWindow item) override;
  void RemoveEntry(NativeWindow item) override;

 protected:
  void ApplyText() override;
  void ApplyValue() override;
  void ApplyStatus() override { ApplyValue(); }
  void ApplyRegion() override;

 private:
  int RowOf(NativeWindow item) const;
  QComboBox* combo_ = nullptr;
};

class ListPeer : public EntryHost {
 public:
  ListPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);
  void AddEntry(NativeWindow item, int index) override;
  void UpdateEntry(NativeWindow item) override;
  void RemoveEntry(NativeWindow item) override;

 protected:
  void ApplyValue() override;
  void ApplyStatus() override;

 private:
  int RowOf(NativeWindow item) const;
  void ApplySelection();
  QListWidget* list_ = nullptr;
};

// An item of a combo box or list: an entry of its container's widget.
class EntryPeer : public QtPeer {
 public:
  EntryPeer(QtBackend& backend, UI_WINDOW_OBJECT& object, EntryHost& host);
  ~EntryPeer() override;
  void Sync(std::uint32_t changes) override;

 private:
  QPointer<QWidget> hostWidget_;
  EntryHost& host_;
};

class ScrollBarPeer : public QtPeer {
 public:
  ScrollBarPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyScroll() override;
  QSize NaturalSize() const override;

 private:
  QScrollBar* bar_ = nullptr;
};

class GroupPeer : public QtPeer {
 public:
  GroupPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

 protected:
  void ApplyText() override;
};

// A row of buttons; its buttons are laid out left to right in their order.
class ToolBarPeer : public QtPeer {
 public:
  ToolBarPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);
  void ChildChanged(const UI_WINDOW_OBJECT& child, QWidget* widget) override;

 protected:
  void ApplyRegion() override;

 private:
  void Relayout();
  std::map<const UI_WINDOW_OBJECT*, QPointer<QWidget>> buttons_;
};

// The menu bar of a window.
class MenuBarPeer : public QtPeer {
 public:
  MenuBarPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);
  QWidget* ClientArea() const override;

 private:
  QPointer<QMenuBar> bar_;
};

// Pull-down items (the menus of the bar), pop-up items (their entries and submenus) and
// free-standing pop-up menus.
class MenuItemPeer : public QtPeer {
 public:
  MenuItemPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);
  ~MenuItemPeer() override;
  // Where this item's children go: its menu, made on first use.
  QWidget* ClientArea() const override;
  // Shows the item again without asking for its client area, which would make it a submenu.
  void Redisplay() override;

 protected:
  void ApplyText() override;
  void ApplyFlags() override;
  void ApplyStatus() override { ApplyFlags(); }
  void ApplyBitmap() override;
  void ApplyRegion() override {}

 private:
  QMenu* EnsureMenu() const;
  QPointer<QWidget> container_;  // the menu bar or menu this item is an entry of
  QPointer<QAction> action_;
  mutable QPointer<QMenu> menu_;
};

}  // namespace kit::qt
