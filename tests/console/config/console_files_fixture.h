// The console's own strings (language.dll as built) and a directory of its own for RAID.LOG
// and RAID.CON, per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/access/activity_log.h"
#include "console/access/engine_services.h"
#include "platform/kit/language.h"
#include "platform/system/file_io.h"
#include "tests/console/access/own_console_directory.h"

namespace configtest {

class LanguageServices : public EngineServices {
 public:
  // Load may give no module; the services still work without it, and loaded() lets tests assert on
  // that before comparing any text.
  LanguageServices() : module_(kit::LanguageModule::Load(RAIDSUITE_BIN_DIR "/language.dll")) {}
  // Without a loaded module, every id yields an empty string.
  std::string LanguageString(int id) override { return module_ ? module_->String(static_cast<std::uint32_t>(id), 1023) : ""; }
  // Both message kinds append to severities and with_cancels. Those two vectors therefore follow
  // the order of all calls, while messages and texts each hold only their own kind.
  int ShowMessage(int message, int severity, int, bool with_cancel) override {
    messages.push_back(message);
    severities.push_back(severity);
    with_cancels.push_back(with_cancel);
    return BOX_OK;
  }
  int ShowText(const std::string& first, const std::string& second, int severity, bool with_cancel = false) override {
    texts.push_back(first + "|" + second);
    severities.push_back(severity);
    with_cancels.push_back(with_cancel);
    return BOX_OK;
  }
  bool loaded() const { return module_ != nullptr; }
  std::vector<int> messages;
  std::vector<int> severities;
  std::vector<bool> with_cancels;
  std::vector<std::string> texts;

 private:
  std::unique_ptr<kit::LanguageModule> module_;
};

class ConsoleFilesTest : public testing::Test {
 protected:
  // Installs these services before any test code runs. LogNewLinesState is zeroed so the counts a
  // test checks come from its own writes only.
  ConsoleFilesTest() {
    set_engine_services(&services);
    LogNewLinesState = 0;
  }
  // Clears the engine's pointer so it never refers to services that are being destroyed.
  ~ConsoleFilesTest() override { set_engine_services(nullptr); }
  // Reads at most 1u << 26 bytes, which is 64 MiB. The status from read_bounded_file is ignored,
  // so tests compare only the text that comes back.
  static std::string Read(const std::string& path) {
    std::string text;
    rs::sys::read_bounded_file(path, 1u << 26, text);
    return text;
  }
  std::string Log() const { return Read(console_log_path()); }

  // Must stay declared before directory, which binds to its path. Members initialize in
  // declaration order, so moving it below would bind the reference to an object not yet built.
  const enginetest::OwnConsoleDirectory console_files;
  const std::filesystem::path& directory = console_files.path();
  LanguageServices services;
};

}  // namespace configtest
