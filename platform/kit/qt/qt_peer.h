// Peers: the Qt side of window objects. QtPeer holds the object's widget (if it has one) and
// does what every widget does (geometry, enabled state, focus, showing); the classes in
// qt_peers.h add what each kind of object shows.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/kit/backend.h"
#include "platform/kit/window_object.h"

namespace kit::qt {

class QtBackend;

class QtPeer : public Peer {
 public:
  QtPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);
  ~QtPeer() override;

  void Sync(std::uint32_t changes) override;
  void Redisplay() override;
  std::intptr_t DefaultProcessing(const KitEvent& event) override;
  void SetFocus() override;
  void Show(ShowCommand command) override;
  void Activate() override;
  void Move(const Region& region) override;
  Region WindowRect() const override;
  Region ClientRect() const override;
  Point ClientToScreen(Point point) const override;
  void Invalidate(bool erase) override;
  void Enable(bool enabled) override;
  void Raise() override;
  void DropFocus() override;
  NativeWindow MdiClient() const override { return 0; }
  void ArrangeMdi(std::uint32_t) override {}

  UI_WINDOW_OBJECT& Object() const { return object_; }
  // The widget that stands for the object (null for objects without one: decorations, items).
  QWidget* Widget() const { return widget_; }
  // Where the children's widgets go.
  virtual QWidget* ClientArea() const { return widget_; }
  // A child's peer was made or synced (tool bars lay out their buttons again). The child's
  // peer is not yet its object's peer while it is being made, hence the widget.
  virtual void ChildChanged(const UI_WINDOW_OBJECT& /*child*/, QWidget* /*widget*/) {}

  // The peer of an object, when it is a Qt peer.
  static QtPeer* Of(const UI_WINDOW_OBJECT* object);
  // The picture an object shows: its bitmap, or the screen file's bitmap of its bitmap name
  // (objects built in code name theirs).
  static KitBitmap ShownBitmap(const UI_WINDOW_OBJECT& object);

 protected:
  // Takes `widget` as the object's widget: tags it for input, places it, shows it.
  void Adopt(QWidget* widget);
  // The widget the children of the parent object go into, or null.
  QWidget* ParentArea() const;
  QtPeer* ParentPeer() const;

  virtual void ApplyText() {}
  virtual void ApplyStatus() {}
  virtual void ApplyBitmap() {}
  virtual void ApplyPalette() {}
  virtual void ApplyScroll() {}
  virtual void ApplyValue() {}
  virtual void ApplySystemMenu() {}
  virtual void ApplyFlags();
  virtual void ApplyRegion();
  // The size an object shows at when its region gives none.
  virtual QSize NaturalSize() const;
  // Whether a new text or picture resizes the widget (buttons, prompts); a window keeps the
  // size and place it has when its title changes.
  virtual bool SizeFollowsContent() const { return true; }

  QtBackend& backend_;
  UI_WINDOW_OBJECT& object_;
  QPointer<QWidget> widget_;
  // Context of the signal connections: they die with the peer, before the object does.
  std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
  // Set while the peer writes object state into its widget, so that the widget's change
  // signals are not taken for the user's.
  bool syncing_ = false;
};

// Builds the peer for an object of any kind.
std::unique_ptr<Peer> CreateQtPeer(QtBackend& backend, UI_WINDOW_OBJECT& object);

}  // namespace kit::qt
