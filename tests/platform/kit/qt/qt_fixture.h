// A Qt backend with a fresh event manager and window manager for every test, on the offscreen
// platform, and a pump that runs Qt and the kit together.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/event_manager.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_peer.h"
#include "platform/kit/window_manager.h"
#include "tests/platform/dialog/offscreen_app.h"

class QtKitTest : public ::testing::Test {
 protected:
  QtKitTest()
      : app((testing_gui::App(), true)),
        backend(kit::qt::InstallQtBackend()),
        events(std::make_unique<kit::EventManager>()),
        windows(std::make_unique<kit::WindowManager>(*events)) {}
  ~QtKitTest() override {
    windows.reset();
    events.reset();
    kit::InstallBackend(nullptr);
  }

  // Runs Qt and dispatches every kit event taken until `until` holds (at most 3 s).
  bool Pump(const std::function<bool()>& until, int limitMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
      QCoreApplication::processEvents();
      kit::KitEvent event;
      while (events->Get(event, kit::GetMode::NoWait) == 0) {
        taken.push_back(event);
        windows->Event(event);
      }
      if (until()) return true;
    }
    return false;
  }
  // Runs Qt and the kit for a while, for what must not happen.
  void PumpFor(int ms) { Pump([] { return false; }, ms); }
  bool Took(int type, const kit::UI_WINDOW_OBJECT* object = nullptr) const {
    for (const kit::KitEvent& e : taken)
      if (e.type == type && (object == nullptr || e.object == object)) return true;
    return false;
  }
  bool TookRaw(std::uint32_t message, kit::NativeWindow window) const {
    for (const kit::KitEvent& e : taken)
      if ((e.type == kit::E_RAW || e.type == kit::E_KEY) && e.message.message == message && e.message.window == window)
        return true;
    return false;
  }
  static QWidget* WidgetOf(const kit::UI_WINDOW_OBJECT* object) {
    kit::qt::QtPeer* peer = kit::qt::QtPeer::Of(object);
    return peer != nullptr ? peer->Widget() : nullptr;
  }

  bool app;
  kit::qt::QtBackend& backend;
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<kit::WindowManager> windows;
  std::vector<kit::KitEvent> taken;
};
