// Drawing, the native list box and the platform services of the Qt backend.

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/button.h"
#include "platform/kit/qt/qt_help.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/qt/qt_services.h"
#include "platform/kit/window.h"
#include "tests/platform/kit/qt/qt_fixture.h"
#include "tests/support/kit_definition.h"
#include "tests/support/odd_file.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/waits.h"

namespace {

using namespace kit;
namespace fs = std::filesystem;

// A program class that draws itself: a red box through the kit's display.
class RedBox : public UI_WINDOW_OBJECT {
 public:
  // The region is in the parent window's coordinates; the test reads the object's own canvas
  // widget, whose origin is the box's top-left corner.
  explicit RedBox(const Region& region) : UI_WINDOW_OBJECT(ID_CUSTOM, region) {}
  // Draws through the kit's Display between BeginDraw and EndDraw, filling a rectangle from 2 to
  // 20 in the object's own coordinates. It counts each call so the test can show that the backend
  // asked the object to paint itself.
  int DrawItem(const KitEvent&, int) override {
    Palette red;
    red.fillPattern = 0x0C;
    red.foreground = kRed;
    kit::Display& display = CurrentBackend().GetDisplay();
    display.BeginDraw(Handle(), Region{0, 0, 99, 49});
    display.Rectangle(Handle(), Region{2, 2, 20, 20}, red, 1, true);
    display.EndDraw(Handle());
    ++draws;
    return 1;
  }
  int draws = 0;
};

// Grabs the widget's current painting and masks off the alpha byte, so pixels compare as plain
// RGB, e.g. 0xFF800000 reads as 0x800000.
QRgb PixelOf(QWidget* widget, int x, int y) { return widget->grab().toImage().pixel(x, y) & 0xFFFFFF; }

// Each test gets one top-level kit window of 400 by 300, added to the window manager in SetUp and
// deleted in TearDown.
class QtServicesTest : public QtKitTest {
 protected:
  void SetUp() override {
    window = new UIW_WINDOW(KitDefinition("Services", Region{0, 0, 399, 299}));
    windows->Add(window);
  }
  void TearDown() override { delete window; }
  // The concrete Qt services, for the Qt-only setters and calls; backend.GetServices() is used
  // where the generic service interfaces are exercised.
  qt::QtServices& services() { return backend.ServicesImpl(); }
  UIW_WINDOW* window = nullptr;
};

TEST_F(QtServicesTest, OwnerDrawingAndDrawingOutsideAPaintShow) {
  auto* box = window->Add(std::make_unique<RedBox>(Region{10, 10, 109, 59}));
  QWidget* canvas = WidgetOf(box);
  ASSERT_NE(canvas, nullptr);
  // Point (10,10) lies inside the filled rectangle 2..20, so it shows the colour DrawItem produced
  // on the first paint.
  EXPECT_EQ(PixelOf(canvas, 10, 10), 0x800000u);
  EXPECT_GT(box->draws, 0);

  // Drawing outside a paint lands on the retained surface and is shown at once...
  CurrentBackend().GetDc(box->Handle())->FillRect(Region{30, 2, 40, 12}, Rgb{0, 0, 255});
  // Point (35,5) lies inside the filled area 30..40 by 2..12.
  EXPECT_EQ(PixelOf(canvas, 35, 5), 0x0000FFu);
  // ...until the object redraws itself completely.
  box->Redisplay();
  // The full redraw runs DrawItem again, which paints nothing at x 35, so the blue drawn outside a
  // paint is gone while the red box is still there.
  EXPECT_NE(PixelOf(canvas, 35, 5), 0x0000FFu);
  EXPECT_EQ(PixelOf(canvas, 10, 10), 0x800000u);
  EXPECT_GT(CurrentBackend().GetDisplay().TextWidth("Logical Drive 0", 1), 0);
}

TEST_F(QtServicesTest, MessageBoxesAnswerWithTheButtonPressed) {
  struct Case {
    MessageButtons buttons;
    MessageIcon icon;
    int press;  // a standard button, or 0 for Escape
    MessageAnswer answer;
    QMessageBox::Icon shown;
  };
  // With Escape (press 0), the answer is the box's cancelling choice: Ok for an Ok-only box,
  // Cancel for OkCancel, No for YesNo. The icon mapping sends Exclamation to Warning and Stop to
  // Critical.
  const std::vector<Case> cases = {
      {MessageButtons::Ok, MessageIcon::Exclamation, QMessageBox::Ok, MessageAnswer::Ok, QMessageBox::Warning},
      {MessageButtons::Ok, MessageIcon::Stop, 0, MessageAnswer::Ok, QMessageBox::Critical},
      {MessageButtons::OkCancel, MessageIcon::Information, QMessageBox::Cancel, MessageAnswer::Cancel, QMessageBox::Information},
      {MessageButtons::OkCancel, MessageIcon::Exclamation, 0, MessageAnswer::Cancel, QMessageBox::Warning},
      {MessageButtons::YesNo, MessageIcon::Question, QMessageBox::Yes, MessageAnswer::Yes, QMessageBox::Question},
      {MessageButtons::YesNo, MessageIcon::Question, 0, MessageAnswer::No, QMessageBox::Question},
  };
  for (const Case& c : cases) {
    MessageBoxRequest request;
    request.owner = window->Handle();
    request.text = "first line\nsecond line";
    request.caption = "RAID Console";
    request.buttons = c.buttons;
    request.icon = c.icon;
    QMessageBox::Icon seen = QMessageBox::NoIcon;
    QString text;
    // Show runs a modal loop and returns only once the box closes, so the box is found and
    // answered from a 5 ms timer that fires inside that loop; the timer stops itself once it has
    // acted.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        poll.stop();
        seen = box->icon();
        text = box->text();
        if (c.press != 0) {
          // press stores a QMessageBox::StandardButton value as an int.
          box->button(static_cast<QMessageBox::StandardButton>(c.press))->click();
        } else {
          QTest::keyClick(box, Qt::Key_Escape);
        }
      }
    });
    poll.start(5);
    EXPECT_EQ(services().Show(request), c.answer);
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(text, "first line\nsecond line");
  }
  // The default button can be the second one (confirmations default to Cancel).
  MessageBoxRequest confirm;
  confirm.buttons = MessageButtons::OkCancel;
  // defaultButton is a zero-based index among the box's buttons, so 1 picks the second one,
  // Cancel.
  confirm.defaultButton = 1;
  // BuildMessageBox makes the box without running it, so its default button can be checked without
  // a modal loop.
  auto box = qt::BuildMessageBox(confirm, nullptr);
  EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Cancel));
}

TEST_F(QtServicesTest, HelpShowsTheTopicOfEveryContextTheConsoleAsksFor) {
  // The help files are read from the build's binary directory.
  services().SetResourceDirectory(RAIDSUITE_BIN_DIR);
  HelpService& help = *backend.GetServices().help;
  qt::HelpViewer& viewer = *services().Help();
  const auto shown_text = [&viewer] { return viewer.Window()->findChild<QTextBrowser*>()->toPlainText(); };
  // File names are matched without regard to case, so "RAID.HLP" finds the same file as
  // "raid.hlp".
  const std::vector<std::pair<const char*, std::uint32_t>> topics = {
      {"raid.hlp", 6},   {"raid.hlp", 7},   {"raid.hlp", 19},  {"raid.hlp", 22},  {"RAID.HLP", 23},
      {"raid.hlp", 44},  {"raid.hlp", 46},  {"raid.hlp", 115}, {"raid.hlp", 117}, {"raid.hlp", 118},
      {"raid.hlp", 122}, {"raid.hlp", 127}, {"raid2.hlp", 109}, {"raid2.hlp", 119}};
  for (const auto& [file, context] : topics) {
    EXPECT_TRUE(help.Show(window->Handle(), file, HELP_CONTEXT, context)) << file << " " << context;
    EXPECT_TRUE(viewer.Window()->isVisible());
    EXPECT_TRUE(viewer.Window()->windowTitle().contains(" - ")) << viewer.Window()->windowTitle().toStdString();
  }
  ASSERT_TRUE(help.Show(0, "raid.hlp", HELP_CONTEXT, 23));
  EXPECT_TRUE(shown_text().contains("rebuild rate", Qt::CaseInsensitive));
  // A list entry of two lines reads as one; the activity log's help names its Close button.
  ASSERT_TRUE(help.Show(0, "raid2.hlp", HELP_CONTEXT, 109));
  EXPECT_TRUE(shown_text().contains("It needs the administrator password, and only one console")) << shown_text().toStdString();
  ASSERT_TRUE(help.Show(0, "raid.hlp", HELP_CONTEXT, 6));
  EXPECT_TRUE(shown_text().contains("Close closes the window.")) << shown_text().toStdString();

  // An unknown context reports failure but still shows the viewer with a notice, which the next
  // line reads.
  EXPECT_FALSE(help.Show(0, "raid.hlp", HELP_CONTEXT, 9999));
  EXPECT_TRUE(shown_text().contains("no help for this subject"));
  // HELP_CONTENTS ignores the context and shows the file's contents page.
  EXPECT_TRUE(help.Show(0, "raid.hlp", HELP_CONTENTS, 0));
  EXPECT_TRUE(shown_text().contains("Rebuild rate"));
  EXPECT_FALSE(help.Show(0, "missing.hlp", HELP_CONTEXT, 1));
  EXPECT_TRUE(shown_text().contains("cannot be found"));
  // HELP_QUIT succeeds and hides the viewer.
  EXPECT_TRUE(help.Show(0, "raid.hlp", HELP_QUIT, 0));
  EXPECT_FALSE(viewer.Window()->isVisible());
}

TEST(HelpFileTest, TopicsParagraphsListsAndLinks) {
  // Format, traced: a '#' line is skipped; @title sets the title; @contents starts the contents
  // page; "-> 5 text" is a link entry to topic 5; "@topic 5 Five" starts topic 5 headed "Five".
  // Lines at the margin join with one space into a paragraph, and a blank line ends it. "- "
  // starts a list entry. Text is HTML-escaped, so "<b>" becomes "&lt;b&gt;" and "&" becomes
  // "&amp;".
  const auto file = qt::HelpFile::Parse(
      "# comment\n@title Help\n@contents Start\n-> 5 Five & more\n@topic 5 Five\nOne <b>\ntwo.\n\n- item\n");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->title, "Help");
  ASSERT_EQ(file->topics.count(5), 1u);
  EXPECT_EQ(qt::HelpFile::ToHtml(file->topics.at(5)), "<h2>Five</h2><p>One &lt;b&gt; two.</p><ul><li>item</li></ul>");
  EXPECT_EQ(qt::HelpFile::ToHtml(file->contents), "<h2>Start</h2><ul><li><a href=\"topic:5\">Five &amp; more</a></li></ul>");
  // An indented line goes on with the list entry above it; one at the margin starts a paragraph.
  const auto continued = qt::HelpFile::Parse("@topic 7 Seven\n- first\n  goes on\n- second\n-> 5 Five\n  text\nAfter\n");
  ASSERT_TRUE(continued.has_value());
  EXPECT_EQ(qt::HelpFile::ToHtml(continued->topics.at(7)).toStdString(),
            "<h2>Seven</h2><ul><li>first goes on</li><li>second</li><li><a href=\"topic:5\">Five</a></li></ul><p>text After</p>");
  // Parse gives no value for a file without any @topic, or with a topic number that is not a
  // number.
  EXPECT_FALSE(qt::HelpFile::Parse("no topics here\n").has_value());
  EXPECT_FALSE(qt::HelpFile::Parse("@topic x Bad number\n").has_value());
}

TEST_F(QtServicesTest, PrintingPutsThePagesIntoTheChosenPrinter) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("report.pdf");
  // Pages go to this PDF file, so the result can be read back and checked.
  services().SetPrintToFile(pdf.toStdString());
  std::unique_ptr<PrintJob> job = backend.GetServices().print->Begin(window->Handle());
  ASSERT_NE(job, nullptr);
  EXPECT_GT(job->LineHeight(), 0);
  // A page must hold more than ten lines of the job's line height.
  EXPECT_GT(job->PageHeight(), 10 * job->LineHeight());
  EXPECT_EQ(job->Copies(), 1);
  // While sending, BeginDocument shows a visible dialog titled "RAID ADM", which the loop below
  // looks for.
  ASSERT_TRUE(job->BeginDocument("RAID.CON", "RAID.CON"));
  bool sending = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QDialog*>(w) != nullptr && w->isVisible() && w->windowTitle() == "RAID ADM") sending = true;
  EXPECT_TRUE(sending);
  // Two pages, each with five lines at y = 0, 1, 2, 3 and 4 line heights.
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(job->StartPage());
    for (int line = 0; line < 5; ++line) job->Line(line * job->LineHeight(), "Logical Drive 0  RAID 5  Optimal");
    job->EndPage();
    EXPECT_FALSE(job->AbortRequested());
  }
  EXPECT_TRUE(job->EndDocument());
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // Page objects are counted as "/Type /Page" followed by a line end, which leaves out the
  // page-tree node "/Type /Pages"; two pages give 2.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 2);
}

// The file models of the print dialog's output-file field and of a file dialog tell a file's
// type from its name alone: reading a file to know it may block the GUI thread for good
// (/proc/kmsg). A file that starts like a PDF but has no extension is just a "File".
TEST_F(QtServicesTest, FileModelsNeverLookIntoAFile) {
  QTemporaryDir dir;
  QFile sample(dir.filePath("report"));
  ASSERT_TRUE(sample.open(QIODevice::WriteOnly));
  // The contents begin like a PDF, but the name has no extension.
  sample.write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
  sample.close();
  const QFileInfo info(sample.fileName());

  QPrintDialog print;
  QFileDialog files(nullptr, "Open", dir.path());
  // Without the native dialog, Qt's own file system model and its icon provider run in this
  // process, where the test can reach them.
  files.setOption(QFileDialog::DontUseNativeDialog);
  print.show();
  files.show();
  // Expected providers: the file dialog's own, plus one from each print-dialog line edit whose
  // completer is backed by a file system model; the check below requires exactly one of those.
  std::vector<QAbstractFileIconProvider*> providers{files.iconProvider()};
  for (QLineEdit* edit : print.findChildren<QLineEdit*>()) {
    auto* model = edit->completer() != nullptr ? qobject_cast<QFileSystemModel*>(edit->completer()->model()) : nullptr;
    if (model != nullptr) providers.push_back(model->iconProvider());
  }
  ASSERT_EQ(providers.size(), 2u) << "the print dialog's output file completes from a file model";
  for (QAbstractFileIconProvider* provider : providers) {
    ASSERT_NE(provider, nullptr);
    // The type comes from the name alone, so a name without an extension reads as "File" whatever
    // the bytes are.
    EXPECT_EQ(provider->type(info).toStdString(), "File");
  }
  print.hide();
  files.hide();
}

TEST_F(QtServicesTest, PopupMenusAnswerTheChosenCommand) {
  // The menu has a disabled heading, a separator, an enabled command 12010, a grayed command
  // 12011, and a submenu holding 18210.
  const std::vector<PopupEntry> entries = {
      {MF_DISABLED, 0, "Logical Drive 0", {}},
      {MF_SEPARATOR, 0, "", {}},
      {0, 12010, "Initialise", {}},
      {MF_GRAYED, 12011, "Check consistency", {}},
      {MF_POPUP, 0, "Policies", {{0, 18210, "Write back", {}}}},
  };
  QTimer poll;
  const char* wanted = nullptr;
  // Track runs the menu's own modal loop, so the answer comes from a 5 ms timer inside it: Return
  // on the action whose text is wanted, or Escape when none is wanted.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    poll.stop();
    const char* text = wanted;
    if (text == nullptr) {
      QTest::keyClick(menu, Qt::Key_Escape);
      return;
    }
    for (QAction* action : menu->actions())
      if (action->text() == text) menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  auto choose = [&](const char* text) {
    wanted = text;
    poll.start(5);
  };
  choose("Initialise");
  EXPECT_EQ(backend.GetServices().popupMenu->Track(window->Handle(), Point{50, 50}, entries), 12010u);
  choose(nullptr);
  // A menu dismissed with Escape answers 0.
  EXPECT_EQ(backend.GetServices().popupMenu->Track(window->Handle(), Point{50, 50}, entries), 0u);
}

TEST_F(QtServicesTest, NativeListBoxDrawsItsLinesAndTellsItsOwner) {
  // 7 is the control ID that the list box reports in the low word of its WM_COMMAND wParam below.
  auto list = backend.CreateListBox(*window, 7, Region{10, 10, 209, 109});
  std::vector<int> drawn;
  // Item data 100..103 tells the draw callback which line it is painting.
  for (int i = 0; i < 4; ++i) list->SetItemData(list->AddLine(), 100 + i);
  list->SetItemHeight(20);
  list->SetDrawFunction([&](const ListBoxDrawItem& item) {
    drawn.push_back(static_cast<int>(item.itemData));
    item.dc->TextOut(item.rect.left + 2, item.rect.top + 2, "line", item.selected ? Rgb{255, 255, 255} : Rgb{});
  });
  QWidget* widget = backend.WidgetOf(list->Handle());
  ASSERT_NE(widget, nullptr);
  // Grabbing forces a paint, so the draw function runs once for each of the four lines, in order.
  widget->grab();
  EXPECT_EQ(drawn, (std::vector<int>{100, 101, 102, 103}));

  // With 20-pixel lines, y 50 falls on the third line, index 2.
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(20, 50));
  ASSERT_TRUE(Pump([&] { return TookRaw(WM_COMMAND, window->Handle()); }));
  EXPECT_EQ(list->CurrentSelection(), 2);
  const auto command = std::find_if(taken.begin(), taken.end(), [](const KitEvent& e) { return e.message.message == WM_COMMAND; });
  // wParam packs the notification code in the high 16 bits and the control ID in the low ones:
  // (LBN_SELCHANGE << 16) | 7. lParam carries the list box's handle.
  EXPECT_EQ(command->message.wParam, (static_cast<std::uintptr_t>(LBN_SELCHANGE) << 16) | 7u);
  EXPECT_EQ(static_cast<NativeWindow>(command->message.lParam), list->Handle());
  EXPECT_TRUE(TookRaw(WM_PARENTNOTIFY, window->Handle()));

  taken.clear();
  QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(20, 50));
  ASSERT_TRUE(Pump([&] {
    return std::any_of(taken.begin(), taken.end(), [](const KitEvent& e) {
      // The high word of wParam holds the notification code.
      return e.message.message == WM_COMMAND && (e.message.wParam >> 16) == LBN_DBLCLK;
    });
  }));
}

TEST_F(QtServicesTest, CursorsCaptureProfileAndProgramBitmaps) {
  auto* ok = window->Add(std::make_unique<UIW_BUTTON>(10, 10, 80, "OK", BTF_SEND_VALUE, 0, nullptr, 14001));
  CursorService& cursor = *backend.GetServices().cursor;
  cursor.Capture(ok->Handle());
  EXPECT_EQ(cursor.Captured(), ok->Handle());
  cursor.Release();
  // After Release nothing is captured, reported as handle 0.
  EXPECT_EQ(cursor.Captured(), 0u);
  cursor.SetCursor(CursorShape::Wait);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  cursor.SetCursor(CursorShape::Arrow);
  // Going back to the arrow removes the override cursor rather than stacking another one.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  QTemporaryDir dir;
  QFile ini(dir.filePath("win.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // Sections and keys match without regard to case, so "INTL"/"slanguage" find "[intl] sLanguage",
  // and the spaces around '=' are trimmed, giving "jpn". A key that is absent gives its fallback,
  // "1".
  ini.write("[windows]\nload=\n[intl]\nsLanguage = jpn\n");
  ini.close();
  services().SetProfileFile(ini.fileName().toStdString());
  ProfileService& profile = *backend.GetServices().profile;
  EXPECT_EQ(profile.GetString("INTL", "slanguage", "enu"), "jpn");
  EXPECT_EQ(profile.GetString("intl", "sCountry", "1"), "1");

  // Two pixels, opaque red and fully transparent. Loaded by the name "110" from 110.png in the
  // resource directory, they become kLightRed and BITMAP_TRANSPARENT.
  QImage picture(2, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  picture.setPixel(1, 0, qRgba(0, 0, 0, 0));
  ASSERT_TRUE(picture.save(dir.filePath("110.png")));
  services().SetResourceDirectory(dir.path().toStdString());
  const KitBitmap* bitmap = backend.GetServices().resources->ProgramBitmap("110");
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->pixels, (std::vector<std::uint8_t>{kLightRed, BITMAP_TRANSPARENT}));
  // No 999.png exists, so there is no bitmap.
  EXPECT_EQ(backend.GetServices().resources->ProgramBitmap("999"), nullptr);
  backend.GetServices().sound->PlaySync("missing.wav");  // a beep, and back at once

  const std::string png = dir.filePath("shot.png").toStdString();
  // The saved shot must cover at least the window's 400 by 300 region.
  ASSERT_TRUE(qt::SaveScreenshot(*window, png));
  const QImage shot(QString::fromStdString(png));
  EXPECT_GE(shot.width(), 400);
  EXPECT_GE(shot.height(), 300);
}

// What stands in the place of a picture, the profile or the sound that is no file to read (a
// FIFO nobody writes, a directory, a loop of links, a huge file): each is refused at once, as
// if missing (the caller's default picture, the key's fallback, a beep), and the profile says
// why.
TEST_F(QtServicesTest, PicturesTheProfileAndTheSoundThatCannotBeReadAreRefusedAtOnce) {
  // For each kind of unreadable file, the picture, the profile and the sound are all replaced by
  // it.
  for (const rs::test::OddFile kind : rs::test::kOddFiles) {
    SCOPED_TRACE(rs::test::odd_file_name(kind));
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    for (const char* name : {"/111.png", "/win.ini", "/sound.wav"}) ASSERT_TRUE(rs::test::place_odd_file(base + name, kind));
    services().SetResourceDirectory(base);
    services().SetProfileFile(base + "/win.ini");
    EXPECT_EQ(backend.GetServices().resources->ProgramBitmap("111"), nullptr);
    ProfileService& profile = *backend.GetServices().profile;
    EXPECT_EQ(profile.GetString("windows", "load", "none"), "none");
    // The fault names the file without its directory, and its error is non-zero.
    EXPECT_EQ(profile.LastFault().file, "win.ini");
    EXPECT_NE(profile.LastFault().error, 0);
    backend.GetServices().sound->PlaySync("sound.wav");  // a beep, and back at once
  }
  // A profile that is missing is no fault.
  QTemporaryDir empty;
  services().SetProfileFile(empty.filePath("win.ini").toStdString());
  // A missing profile gives the fallback and leaves the fault's error at 0.
  EXPECT_EQ(backend.GetServices().profile->GetString("windows", "load", "none"), "none");
  EXPECT_EQ(backend.GetServices().profile->LastFault().error, 0);
}

// The sound goes to the player whole, read as the other fixed-name files are: a sound file far
// larger than a chime's is not played (it would hold the console for as long as it plays), a
// short one is handed over on the player's input. The player here notes what it got.
TEST_F(QtServicesTest, TheSoundIsHandedToThePlayerWholeAndBounded) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string played = base + "/played";
  std::ofstream(base + "/aplay") << "#!/bin/sh\necho \"$*\" $(wc -c) >> '" << played << "'\n";
  fs::permissions(base + "/aplay", fs::perms::owner_all);
  // The temporary directory goes first in PATH, so the script is found there as aplay.
  const rs::test::ScopedVariable path("PATH", base + ":" + std::getenv("PATH"));
  services().SetResourceDirectory(base);

  std::ofstream(base + "/sound.wav", std::ios::binary) << std::string(1964, 'w');
  backend.GetServices().sound->PlaySync("sound.wav");
  // The player got "-q -" and all 1964 bytes on its input, so the file was handed over whole.
  EXPECT_EQ(rs::test::read_file(played), "-q - 1964\n");

  fs::remove(played);
  std::ofstream(base + "/sound.wav", std::ios::binary).close();
  // A file of 1.5 GB is refused before any player runs, so "played" is never created.
  fs::resize_file(base + "/sound.wav", 1'500'000'000);
  backend.GetServices().sound->PlaySync("sound.wav");  // a beep, and back at once
  EXPECT_FALSE(fs::exists(played)) << rs::test::read_file(played);
}

TEST_F(QtServicesTest, OpenAndSaveDialogsAnswerThePathChosen) {
  QTemporaryDir dir;
  FileDialogRequest request;
  request.owner = window->Handle();
  request.save = true;
  request.title = "Save Configuration";
  // The filter is a '|'-separated list of description and pattern pairs; the dialog shows only the
  // descriptions, as checked below.
  request.filter = "Configuration files (*.cfg)|*.cfg|All files (*.*)|*.*";
  // With the default extension "cfg", the chosen name "adapter0" comes back as "adapter0.cfg".
  request.proposedName = " ";
  request.defaultExtension = "cfg";
  QStringList filters;
  QString title;
  QTimer poll;
  bool accept = true;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      poll.stop();
      filters = dialog->nameFilters();
      title = dialog->windowTitle();
      if (!accept) {
        dialog->reject();
        return;
      }
      dialog->selectFile(dir.filePath("adapter0"));
      static_cast<QDialog*>(dialog)->accept();
    }
  });
  poll.start(5);
  std::string path;
  ASSERT_TRUE(backend.GetServices().fileDialog->Run(request, path));
  EXPECT_EQ(path, dir.filePath("adapter0.cfg").toStdString());
  EXPECT_EQ(filters, (QStringList{"Configuration files (*.cfg)", "All files (*.*)"}));
  EXPECT_EQ(title, "Save Configuration");

  accept = false;
  poll.start(5);
  // A rejected dialog answers false.
  EXPECT_FALSE(backend.GetServices().fileDialog->Run(request, path));
}

TEST_F(QtKitTest, MdiChildrenLiveInTheirHostsArea) {
  auto host = std::make_unique<UIW_WINDOW>(KitDefinition("Progress", Region{0, 0, 599, 399}, WNF_MDI_HOST));
  windows->Add(host.get());
  auto* child = host->Add(std::make_unique<UIW_WINDOW>(KitDefinition("Rebuild Channel 0, Target 1", Region{0, 0, 299, 119})));
  child->AddStatus(WOS_MDI_CHILD);
  auto* other = host->Add(std::make_unique<UIW_WINDOW>(KitDefinition("Rebuild Channel 1, Target 2", Region{10, 10, 309, 129})));

  auto* sub = qobject_cast<QMdiSubWindow*>(WidgetOf(child));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->windowTitle(), "Rebuild Channel 0, Target 1");
  const NativeWindow area = host->GetPeer()->MdiClient();
  ASSERT_NE(area, 0u);
  auto* mdi = qobject_cast<QMdiArea*>(backend.WidgetOf(area));
  ASSERT_NE(mdi, nullptr);
  // The host's MDI area holds both windows added to it as sub-windows.
  EXPECT_EQ(mdi->subWindowList().size(), 2);
  // Tiling spreads the two children apart, so their top-left corners differ.
  host->GetPeer()->ArrangeMdi(WM_MDITILE);
  EXPECT_NE(WidgetOf(child)->geometry().topLeft(), WidgetOf(other)->geometry().topLeft());

  // Cascaded, each keeps the size it has and shows below the title bar of the one before.
  const QSize child_size = WidgetOf(child)->size(), other_size = WidgetOf(other)->size();
  host->GetPeer()->ArrangeMdi(WM_MDICASCADE);
  EXPECT_EQ(WidgetOf(child)->size(), child_size);
  EXPECT_EQ(WidgetOf(other)->size(), other_size);
  EXPECT_EQ(WidgetOf(child)->pos(), QPoint(0, 0));
  // The content widget's y inside the sub-window is the title bar height, and cascading offsets
  // each window by that much in x and y.
  const int title = sub->widget()->y();
  EXPECT_GT(title, 1);
  EXPECT_EQ(WidgetOf(other)->pos(), QPoint(title, title));

  // A child's close box asks the kit; the flow that made it decides.
  sub->close();
  // Closing the sub-window only sends WM_CLOSE to the kit. The child is removed here, by Subtract,
  // which returns it for deletion, leaving one sub-window.
  ASSERT_TRUE(Pump([&] { return TookRaw(WM_CLOSE, child->Handle()); }));
  delete host->Subtract(child);
  EXPECT_EQ(mdi->subWindowList().size(), 1);
}

}  // namespace

namespace {

// Counts its timer's ticks; at the third it closes whatever box or menu is open.
class TickingWindow : public UIW_WINDOW {
 public:
  TickingWindow() : UIW_WINDOW(KitDefinition("Ticks", Region{0, 0, 199, 99})) {}
  int Event(const KitEvent& event) override {
    // Counts raw WM_TIMER messages only; at the third it closes the open loop, and every event
    // still goes on to the base window.
    if (event.type == E_RAW && event.message.message == WM_TIMER && ++ticks == 3) CloseOpenLoop();
    return UIW_WINDOW::Event(event);
  }
  // Closes the active popup first, or else the active modal widget; returns false when neither is
  // open.
  static bool CloseOpenLoop() {
    QWidget* open = QApplication::activePopupWidget();
    if (open == nullptr) open = QApplication::activeModalWidget();
    if (open == nullptr) return false;
    open->close();
    return true;
  }
  int ticks = 0;
};

}  // namespace

// A Qt modal loop is the kit's wait too: the kit's timers reach their window while it runs.
TEST_F(QtServicesTest, TheKitsTimersGoOnWhileABoxAMenuOrADialogIsOpen) {
  struct Case {
    const char* what;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"message box", [&] { services().Show(MessageBoxRequest{}); }},
      {"popup menu", [&] { services().Track(window->Handle(), Point{50, 50}, {{0, 12010, "Initialise", {}}}); }},
      {"file dialog",
       [&] {
         std::string path;
         services().Run(FileDialogRequest{}, path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* ticking = new TickingWindow();
    windows->Add(ticking);
    // At 20 ms a tick, the third tick, which closes the loop, comes after about 60 ms.
    events->SetTimer(ticking->Handle(), 1, 20);
    // Without the kit's timers the loop would never end: a last resort closes it.
    bool lastResort = false;
    // Ten seconds is far past the third tick, so the rescue firing (lastResort true) means the
    // kit's timers did not reach the window during the loop.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] { lastResort = TickingWindow::CloseOpenLoop(); });
    rescue.start(10000);
    c.open();
    EXPECT_FALSE(lastResort);
    EXPECT_GE(ticking->ticks, 3);
    events->KillTimer(ticking->Handle(), 1);
    windows->Subtract(ticking);
    delete ticking;
  }
}
