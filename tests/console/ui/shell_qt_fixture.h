// The console's windows on the kit's Qt backend (Qt's offscreen platform unless another is
// asked for): the real language.dll and raidscrn.dat of the build and the console's window
// manager (or a test's subclass of it), published as raidgui's start-up publishes them; and
// where the pictures go.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/text_tables.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/screen_file.h"
#include "tests/platform/dialog/offscreen_app.h"

// build/screenshots/<name>.png, the directory made when missing.
inline std::string picture_path(const std::string& name) {
  const std::string directory = std::string(RAIDSUITE_BIN_DIR) + "/../screenshots";
  std::filesystem::create_directories(directory);
  return directory + "/" + name + ".png";
}

template <class Manager = RaidWindowManager>
class ShellQtFixture : public ::testing::Test {
 protected:
  ShellQtFixture() : app((testing_gui::App(), true)) {
    kit::qt::InstallQtBackend();
    events = std::make_unique<kit::EventManager>();
    auto language = kit::LanguageModule::Load(Bin() + "/language.dll");
    fill_text_tables(*language);
    windows = std::make_unique<Manager>(*events, std::move(language));
    screen = kit::ScreenFile::Open(Bin() + "/raidscrn.dat");
    kit::SetDefaultScreenFile(screen.get());
    TheEventManager = events.get();
    TheWindowManager = windows.get();
  }
  ~ShellQtFixture() override {
    kit::SetDefaultScreenFile(nullptr);
    TheWindowManager = nullptr;
    TheEventManager = nullptr;
    windows.reset();
    events.reset();
    kit::InstallBackend(nullptr);
  }
  static std::string Bin() { return RAIDSUITE_BIN_DIR; }
  static std::string Picture(const std::string& name) { return picture_path(name); }
  // Runs Qt and the kit for a while.
  void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      QCoreApplication::processEvents();
      kit::KitEvent event;
      while (events->Get(event, kit::GetMode::NoWait) == 0) windows->Event(event);
    }
  }

  bool app;
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<Manager> windows;
  std::unique_ptr<kit::ScreenFile> screen;
};
