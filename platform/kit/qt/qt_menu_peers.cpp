/*
 * Builds the Qt side of menus. A MenuBarPeer finds the nearest window peer above its object and
 * uses that window's menu bar as the container for its items. A MenuItemPeer becomes a QAction or
 * QMenu in its parent peer's client area, which is a menu bar or menu. A pop-up menu with no such
 * container gets a free QMenu with no action. Triggering a plain item activates its object, after
 * sending an activation event to its root window when that window is another object. An item gains
 * a submenu the first time a child asks for its client area.
 */
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/kit/menu_objects.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_colors.h"
#include "platform/kit/qt/qt_peers.h"

namespace kit::qt {

namespace {

// Skips parents whose peers are not WindowPeers; returns null when no window peer is found up to
// the root.
WindowPeer* WindowPeerAbove(const UI_WINDOW_OBJECT& object) {
  for (UI_WINDOW_OBJECT* up = object.Parent(); up != nullptr; up = up->Parent()) {
    if (auto* peer = dynamic_cast<WindowPeer*>(QtPeer::Of(up))) return peer;
  }
  return nullptr;
}

}  // namespace

// --- MenuBarPeer ---

MenuBarPeer::MenuBarPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  if (WindowPeer* window = WindowPeerAbove(object)) bar_ = window->MenuBar();
}

QWidget* MenuBarPeer::ClientArea() const { return bar_; }

// --- MenuItemPeer ---

MenuItemPeer::MenuItemPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  QtPeer* parent = ParentPeer();
  container_ = parent != nullptr ? parent->ClientArea() : nullptr;
  auto* item = dynamic_cast<MenuItem*>(&object);
  // A pop-up menu whose parent gives neither a menu bar nor a menu is shown on its own, so it has
  // a parentless QMenu and no action.
  const bool freeStanding = object.Kind() == ID_POP_UP_MENU && qobject_cast<QMenuBar*>(container_) == nullptr &&
                            qobject_cast<QMenu*>(container_) == nullptr;
  if (freeStanding) {
    menu_ = new QMenu;
  } else if (container_ != nullptr) {
    if (item != nullptr && item->HasSubmenu()) {
      menu_ = new QMenu(container_);
      // The menu's own action is the entry, so choosing it opens the submenu.
      action_ = menu_->menuAction();
    } else {
      action_ = new QAction(container_);
      action_->setSeparator(item != nullptr && item->IsSeparator());
    }
    container_->addAction(action_);
    // Only plain items get a triggered handler, and it does nothing while Sync writes state into
    // the action.
    if (action_ != nullptr && menu_ == nullptr) {
      QObject::connect(action_, &QAction::triggered, guard_.get(), [this] {
        if (syncing_) return;
        // A window whose menu is used is the active one, as a window system makes it before
        // the menu opens: its command then meets it in front.
        const UI_WINDOW_OBJECT* window = object_.Root();
        if (window != &object_) backend_.PutInput(RawEvent(window->Handle(), WM_ACTIVATE, WA_ACTIVE));
        object_.Activate();
      });
    }
  }
  Sync(CHANGE_ALL);
  if (QtPeer* window = WindowPeerAbove(object)) window->Sync(CHANGE_REGION);  // room for the menu bar
}

MenuItemPeer::~MenuItemPeer() {
  // Taken out of the container now, since the deletion itself happens later.
  if (container_ != nullptr && action_ != nullptr) container_->removeAction(action_);
  if (menu_ != nullptr) {
    menu_->deleteLater();
  } else if (action_ != nullptr) {
    action_->deleteLater();
  }
}

QMenu* MenuItemPeer::EnsureMenu() const {
  if (menu_ == nullptr && action_ != nullptr) {
    // An item that gets entries later opens a submenu from then on.
    menu_ = new QMenu(container_);
    action_->setMenu(menu_);
  }
  return menu_;
}

QWidget* MenuItemPeer::ClientArea() const { return EnsureMenu(); }

void MenuItemPeer::Redisplay() {
  if (menu_ != nullptr) menu_->update();
}

void MenuItemPeer::ApplyText() {
  const QString text = QString::fromStdString(object_.Text());
  if (action_ != nullptr) action_->setText(text);
  if (menu_ != nullptr) menu_->setTitle(text);
}

void MenuItemPeer::ApplyFlags() {
  if (action_ != nullptr) action_->setEnabled(object_.Selectable() && !object_.HasStatus(WOS_GREYED));
}

void MenuItemPeer::ApplyBitmap() {
  if (action_ != nullptr) action_->setIcon(ToIcon(ShownBitmap(object_)));
}

}  // namespace kit::qt
