// Printing of the console's text files: pages, line positions and the carriage returns left
// out on the kit's recording printer; a cancelled dialog, a file without line feed and an
// unreadable file; and the configuration report printed into a PDF on Qt, read back with
// pdftotext.
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "console/access/engine_globals.h"
#include "console/config/config_report.h"
#include "console/ui/printing.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/text_tables.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_services.h"
#include "platform/kit/window.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/config/console_files_fixture.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/platform/dialog/offscreen_app.h"
#include "tests/support/headless_peer.h"

namespace {

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + "/print-" + std::to_string(::getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

class PrintingTest : public ShellTest {};

TEST_F(PrintingTest, PagesHoldTheirLinesWithoutTheCarriageReturns) {
  // The recording printer: 20 units a line, 200 a page: 10 lines a page.
  std::string text;
  for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::string path = WriteFile("lines", text);
  kit::UIW_WINDOW owner("MAIN_RAID_WINDOW_KX");
  backend.services.printAccepted = true;
  EXPECT_EQ(print_file(&owner, path, path), 1);
  const auto& pages = backend.services.printedPages;
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 10u);
  EXPECT_EQ(pages[2].size(), 5u);
  EXPECT_EQ(pages[1][3], (std::pair<int, std::string>{60, "line 13"}));
  EXPECT_EQ(backend.services.printedDocument, std::filesystem::path(path).filename().string())
      << "named after the file, not the window";
  std::remove(path.c_str());
}

// Printing disables the owner until the job has ended, whether it ends printed, refused by
// the printer at the document or at a page; a refusal is a failure with its warning.
TEST_F(PrintingTest, TheOwnerIsDisabledWhilePrintingAndARefusedDocumentOrPageIsAFailure) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::string path = WriteFile("refused", text);
  kit::UIW_WINDOW owner("MAIN_RAID_WINDOW_KX");
  windows->Add(&owner);
  kit::HeadlessPeer* peer = HeadlessPeerOf(owner);
  ASSERT_NE(peer, nullptr);
  backend.services.printAccepted = true;
  std::vector<bool> enabledAtPages;
  backend.services.whilePrinting = [&] { enabledAtPages.push_back(peer->enabled); };
  struct Case {
    const char* name;
    bool refusesDocument;
    int refusesPage;
    bool outputFails;
    std::size_t pagesPrinted;
    bool warned;
  };
  const Case cases[] = {{"printed", false, -1, false, 3, false},
                        {"document refused", true, -1, false, 0, true},
                        {"second page refused", false, 1, false, 1, true},
                        {"output not written", false, -1, true, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.services.printRefusesDocument = c.refusesDocument;
    backend.services.printRefusesPage = c.refusesPage;
    backend.services.printOutputFails = c.outputFails;
    backend.services.printedPages.clear();
    backend.services.messageBoxes.clear();
    enabledAtPages.clear();
    print_text_file(&owner, path);
    EXPECT_EQ(backend.services.printedPages.size(), c.pagesPrinted);
    EXPECT_EQ(std::count(enabledAtPages.begin(), enabledAtPages.end(), true), 0) << "disabled while printing";
    EXPECT_TRUE(peer->enabled) << "enabled again afterwards";
    const std::vector<std::string> warning{"ZarqPrint|" + kit::Sprintf(windows->String(647), {path})};
    EXPECT_EQ(Boxes(), c.warned ? warning : std::vector<std::string>{});
  }
  windows->Subtract(&owner);
  std::remove(path.c_str());
}

TEST_F(PrintingTest, NothingToPrintAndFailures) {
  kit::UIW_WINDOW owner("MAIN_RAID_WINDOW_KX");
  const std::string lines = WriteFile("two", "a\r\nb\r\n");
  const std::string alone = WriteFile("alone", "no line feed");

  backend.services.printAccepted = false;
  EXPECT_EQ(print_file(&owner, lines, lines), 1) << "a cancelled print dialog counts as done";
  backend.services.printAccepted = true;
  EXPECT_EQ(print_file(&owner, alone, alone), 1) << "a file without a line feed prints nothing";
  EXPECT_TRUE(backend.services.printedPages.empty());
  EXPECT_TRUE(Boxes().empty());

  // A file that cannot be read, missing or a directory (which opens but fails at the first
  // read), is a failure with its warning.
  const std::string missing = testing::TempDir() + "/print-missing-" + std::to_string(::getpid());
  const std::string directory = testing::TempDir() + "/print-directory-" + std::to_string(::getpid());
  std::filesystem::create_directories(directory);
  for (const std::string& unreadable : {missing, directory}) {
    SCOPED_TRACE(unreadable);
    backend.services.messageBoxes.clear();
    print_text_file(&owner, unreadable);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"ZarqPrint|" + kit::Sprintf(windows->String(647), {unreadable})});
  }
  EXPECT_TRUE(backend.services.printedPages.empty());
  std::filesystem::remove(directory);
  std::remove(lines.c_str());
  std::remove(alone.c_str());
}

class ReportPdfTest : public configtest::ConsoleFilesTest {
 protected:
  ReportPdfTest() : app((testing_gui::App(), true)), qt(kit::qt::InstallQtBackend()) {
    events = std::make_unique<kit::EventManager>();
    auto language = kit::LanguageModule::Load(std::string(RAIDSUITE_BIN_DIR) + "/language.dll");
    fill_text_tables(*language);
    windows = std::make_unique<RaidWindowManager>(*events, std::move(language));
    TheEventManager = events.get();
    TheWindowManager = windows.get();
    reset_engine_globals();
  }
  ~ReportPdfTest() override {
    TheWindowManager = nullptr;
    TheEventManager = nullptr;
    windows.reset();
    events.reset();
    kit::InstallBackend(nullptr);
  }
  bool app;
  kit::qt::QtBackend& qt;
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<RaidWindowManager> windows;
};

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  ::pclose(pipe);
  return out;
}

TEST_F(ReportPdfTest, TheConfigurationReportPrintsIntoAPdf) {
  // Forty logical drives make a report longer than one page.
  auto image = configtest::FreshImage();
  for (int t = 0; t < 16; ++t) configtest::AddDisk(*image, {0, t}, 4'000'000);
  for (int ld = 0; ld < 40; ++ld) configtest::AddLd(*image, 1, {{{0, 2 * (ld % 8)}, {0, 2 * (ld % 8) + 1}}}, 20'000, ld * 20'000u);
  ASSERT_TRUE(write_config_report(*image));

  QTemporaryDir dir;
  const std::string pdf = dir.filePath("report.pdf").toStdString();
  qt.ServicesImpl().SetPrintToFile(pdf);
  kit::UIW_WINDOW owner("RAID Console");
  print_text_file(&owner, console_report_path());

  EXPECT_EQ(Output("pdfinfo '" + pdf + "' | sed -n 's/^Title: *//p'"), "RAID.CON\n") << "the document's name";
  const std::string pages = Output("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'");
  EXPECT_GE(std::atoi(pages.c_str()), 2) << "the report runs over more than one page";
  const std::string text = Output("pdftotext -layout '" + pdf + "' -");
  std::vector<std::string> report = config_report_lines(*image);
  ASSERT_GT(report.size(), 40u);
  EXPECT_NE(text.find(report.front()), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find(report.back().substr(0, 20)), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

// A PDF file that cannot be written: in a folder that does not exist, or a device that takes
// no data (/dev/full, where every write fails): the failure, which print_text_file shows as
// its warning, is reported.
TEST_F(ReportPdfTest, AFileThatCannotBeWrittenIsAFailure) {
  auto image = configtest::FreshImage();
  ASSERT_TRUE(write_config_report(*image));
  QTemporaryDir dir;
  const std::string missing = dir.filePath("missing/report.pdf").toStdString();
  for (const std::string& pdf : {missing, std::string("/dev/full")}) {
    SCOPED_TRACE(pdf);
    qt.ServicesImpl().SetPrintToFile(pdf);
    kit::UIW_WINDOW owner("RAID Console");
    EXPECT_EQ(print_file(&owner, console_report_path(), console_report_path()), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
