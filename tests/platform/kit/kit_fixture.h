// A fresh headless backend, event manager and window manager for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/kit/event_manager.h"
#include "platform/kit/headless_backend.h"
#include "platform/kit/window_manager.h"

class KitTest : public ::testing::Test {
 protected:
  KitTest()
      : backend(kit::InstallHeadlessBackend()),
        events(std::make_unique<kit::EventManager>()),
        windows(std::make_unique<kit::WindowManager>(*events)) {}
  ~KitTest() override {
    // The manager does not own its windows: the windows a test leaves in it are deleted here.
    const std::vector<kit::UIW_WINDOW*> left = windows->Windows();
    for (kit::UIW_WINDOW* window : left) delete window;
    windows.reset();
    events.reset();
  }

  // Takes every event that is ready (without waiting) and hands it to the window manager, as a
  // program's loop would, until the queue is empty. Answers how many events were dispatched.
  int RunUntilIdle() {
    int dispatched = 0;
    kit::KitEvent event;
    while (events->Get(event, kit::GetMode::NoWait) == 0) {
      windows->Event(event);
      ++dispatched;
    }
    return dispatched;
  }

  // Takes every queued event without waiting.
  std::vector<kit::KitEvent> Drain() {
    std::vector<kit::KitEvent> taken;
    kit::KitEvent event;
    while (events->Get(event, kit::GetMode::NoWait) == 0) taken.push_back(event);
    return taken;
  }

  kit::HeadlessBackend& backend;
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<kit::WindowManager> windows;
};
