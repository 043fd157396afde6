// The kit's Qt 6 Widgets backend: a widget for every window object, native input turned into
// kit events, drawing on QPainter, and the platform services (message boxes, file dialogs,
// printing, help, sound, cursors, popup menus). Runs on a real display and on Qt's offscreen
// platform. A QApplication must exist before the backend is installed.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "platform/kit/backend.h"

class QWidget;

namespace kit::qt {

class InputBridge;
class KeyboardReturn;
class QtDisplay;
class QtServices;
class SessionNotices;

class QtBackend : public Backend {
 public:
  QtBackend();
  ~QtBackend() override;

  void Attach(EventManager* events) override { events_ = events; }
  std::unique_ptr<Peer> CreatePeer(UI_WINDOW_OBJECT& object) override;
  std::int64_t NowMs() const override { return clock_.elapsed(); }
  void ProcessInput() override;
  bool WaitForInput(std::int64_t timeoutMs) override;
  void PaintWhileWaiting() override;
  void DropInputGivenWhileWaiting() override;
  Display& GetDisplay() override;
  std::unique_ptr<Dc> GetDc(NativeWindow window) override;
  Services& GetServices() override { return services_; }
  std::unique_ptr<NativeListBox> CreateListBox(UI_WINDOW_OBJECT& owner, int controlId,
                                               const Region& region) override;
  std::unique_ptr<NativeScrollBar> CreateScrollBar(UI_WINDOW_OBJECT& owner, int controlId,
                                                   const Region& region) override;
  int ScrollBarWidth() const override;
  int ScrollBarHeight() const override;
  void SetSessionWindow(NativeWindow window) override;

  // --- For the peers and the input bridge. ---
  EventManager* Events() const { return events_; }
  // Puts native input (or an action's event) into the attached event manager.
  void PutInput(const KitEvent& event);
  QtDisplay& DisplayImpl() { return *display_; }
  QtServices& ServicesImpl() { return *serviceImpl_; }
  InputBridge& Input() { return *input_; }
  // A window asked for the keyboard (KeyboardReturn::Asked).
  void KeyboardAsked();
  // A window the program hid gave up the keyboard (KeyboardReturn::GiveBackNow).
  void GiveKeyboardBack();
  // The widget of a native window (objects, list boxes, MDI areas); null when none.
  QWidget* WidgetOf(NativeWindow window) const;
  void RegisterWidget(NativeWindow window, QWidget* widget);
  void UnregisterWidget(NativeWindow window);
  // A native window id for widgets that are not window objects (list boxes, MDI areas).
  NativeWindow NewNativeHandle() { return nextHandle_++; }

 private:
  // Makes the next wait end after timeoutMs (< 0: only input ends it).
  void WakeAfter(std::int64_t timeoutMs);
  void WakeTicked();

  EventManager* events_ = nullptr;
  QElapsedTimer clock_;
  std::unique_ptr<QtDisplay> display_;
  std::unique_ptr<QtServices> serviceImpl_;
  std::unique_ptr<InputBridge> input_;
  // The one timer that ends a wait when the event manager's next timer is due. It repeats
  // while the waits follow its step, and stops at a tick outside a wait. Deleted with the
  // backend, so no tick reaches a backend that has gone; a child of the application, so a
  // program that ends with exit() and destroys the backend among its statics, after Qt's own,
  // finds it deleted with the application instead of killing a timer Qt no longer runs.
  QPointer<QTimer> wake_;
  std::int64_t wakeDueMs_ = 0;  // of its next tick
  bool waiting_ = false;
  std::unique_ptr<SessionNotices> session_;
  // Deleted with the backend, or with the application (as wake_).
  QPointer<KeyboardReturn> keyboardReturn_;
  Services services_;
  std::map<NativeWindow, QWidget*> widgets_;
  NativeWindow nextHandle_ = 0x7E000000;
};

// Installs a Qt backend as the kit's backend and answers it (owned by the kit).
QtBackend& InstallQtBackend();

}  // namespace kit::qt
