// The console shell on the kit's headless backend: the real language.dll and raidscrn.dat of
// the build, an event manager and the console's window manager, published in the shell's
// globals as raidgui's start-up publishes them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/text_tables.h"
#include "console/ui/user_functions.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/headless_backend.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/window.h"

// The console's window manager, noting the front window's name at every dispatch (so a test
// sees which modal window an event reached).
class RecordingWindowManager : public RaidWindowManager {
 public:
  using RaidWindowManager::RaidWindowManager;
  int Event(const kit::KitEvent& event) override {
    if (kit::UIW_WINDOW* front = First()) {
      fronts.push_back(front->Name());
      if (const kit::UI_WINDOW_OBJECT* server = front->Find("PRM_SERVER")) prompts.push_back(server->Text());
      if (seen) seen(*front);
    }
    return RaidWindowManager::Event(event);
  }
  std::vector<std::string> fronts;
  std::vector<std::string> prompts;
  // Called with the front window at every dispatch.
  std::function<void(kit::UIW_WINDOW&)> seen;
};

// Loads the build's language.dll (filling the text tables) and raidscrn.dat (with the
// console's user table, as the default screen file), makes the console's window manager over
// `events` and publishes both in the shell's globals, as raidgui's start-up does.
template <class Manager = RaidWindowManager>
std::unique_ptr<Manager> publish_console_shell(kit::EventManager& events, std::unique_ptr<kit::ScreenFile>& screen) {
  std::string error;
  auto language = kit::LanguageModule::Load(std::string(RAIDSUITE_BIN_DIR) + "/language.dll", &error);
  EXPECT_TRUE(language) << error;
  fill_text_tables(*language);
  auto windows = std::make_unique<Manager>(events, std::move(language));
  screen = kit::ScreenFile::Open(std::string(RAIDSUITE_BIN_DIR) + "/raidscrn.dat", &error);
  EXPECT_TRUE(screen) << error;
  screen->SetUserTable(ConsoleUserTable());
  kit::SetDefaultScreenFile(screen.get());
  TheEventManager = &events;
  TheWindowManager = windows.get();
  return windows;
}

inline void unpublish_console_shell() {
  kit::SetDefaultScreenFile(nullptr);
  TheWindowManager = nullptr;
  TheEventManager = nullptr;
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : backend(kit::InstallHeadlessBackend()), events(std::make_unique<kit::EventManager>()) {
    windows = publish_console_shell<RecordingWindowManager>(*events, screen);
  }
  ~ShellTest() override {
    unpublish_console_shell();
    windows.reset();
    events.reset();
  }

  // The message boxes shown so far, as "caption|text".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const kit::MessageBoxRequest& box : backend.services.messageBoxes) out.push_back(box.caption + "|" + box.text);
    return out;
  }

  kit::HeadlessBackend& backend;
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<RecordingWindowManager> windows;
  std::unique_ptr<kit::ScreenFile> screen;
};
