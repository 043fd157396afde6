// The progress window (bar geometry, abort asked once, details of a migration), the operation
// hosts, the rebuild-rate dialog and the about window on the kit's headless core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "console/access/config_records.h"
#include "console/ui/message_helpers.h"
#include "console/views/about_window.h"
#include "console/views/rebuild_rate_window.h"
#include "platform/kit/window_lifetime.h"
#include "tests/console/views/flow_fixture.h"
#include "tests/support/kit_definition.h"
#include "tests/support/headless_peer.h"

namespace flowtest {
namespace {

struct BarCase {
  kit::Region area;
  int progress;
  int percent;
  kit::Region bar;
  int fillRight;
  const char* text;
  int textX;
};

TEST(ProgressBarLayout, GeometryAndClamping) {
  const BarCase cases[] = {
      // 380 x 151: the bar from 76 to 304, 28 high around the middle.
      {{0, 0, 380, 150}, 50, 50, {76, 55, 304, 83}, 76 + 50 * 224 / 100, "50%", 76 + 114 - 12},
      {{0, 0, 380, 150}, 99, 99, {76, 55, 304, 83}, 76 + 99 * 224 / 100, "99%", 76 + 114 - 12},
      {{0, 0, 380, 150}, 100, 100, {76, 55, 304, 83}, 76 + 224, "100%", 76 + 114 - 16},
      {{0, 0, 380, 150}, 250, 100, {76, 55, 304, 83}, 76 + 224, "100%", 76 + 114 - 16},
      {{0, 0, 380, 150}, 0, 0, {76, 55, 304, 83}, 76, "0%", 76 + 114 - 8},
      {{0, 0, 380, 150}, -7, 0, {76, 55, 304, 83}, 76, "0%", 76 + 114 - 8},
      // Offsets of the area carry over.
      {{10, 20, 110, 60}, 50, 50, {30, 20, 90, 48}, 30 + 50 * 56 / 100, "50%", 30 + 30 - 12},
      // A window narrower than 5 pixels: nothing to fill, nothing fails.
      {{0, 0, 3, 40}, 100, 100, {0, 0, 3, 28}, 0 + 100 * -1 / 100, "100%", 0 + 1 - 16},
  };
  for (const BarCase& c : cases) {
    const ProgressBarLayout layout = progress_bar_layout(c.area, c.progress);
    SCOPED_TRACE(testing::Message() << c.area.right << " " << c.progress);
    EXPECT_EQ(layout.percent, c.percent);
    EXPECT_EQ(layout.bar.left, c.bar.left);
    EXPECT_EQ(layout.bar.top, c.bar.top);
    EXPECT_EQ(layout.bar.right, c.bar.right);
    EXPECT_EQ(layout.bar.bottom, c.bar.bottom);
    EXPECT_EQ(layout.fill.left, c.bar.left + 4);
    EXPECT_EQ(layout.fill.right, c.fillRight);
    EXPECT_EQ(layout.fill.top, c.bar.top + 4);
    EXPECT_EQ(layout.fill.bottom, c.bar.bottom - 4);
    EXPECT_EQ(layout.text, c.text);
    EXPECT_EQ(layout.textX, c.textX);
    EXPECT_EQ(layout.textY, c.bar.top + 6);
  }
}

class WindowsTest : public FlowTest {
 protected:
  // Dispatches what the queue holds; answers the event types seen.
  std::vector<int> Pump() {
    std::vector<int> seen;
    kit::KitEvent event;
    while (events->Get(event, kit::GetMode::NoWait) == 0) {
      seen.push_back(event.type);
      windows->Event(event);
    }
    return seen;
  }
  kit::HeadlessPeer* PeerOf(const kit::UI_WINDOW_OBJECT& object) { return HeadlessPeerOf(object); }
};

TEST_F(WindowsTest, ProgressWindowNamesAndTitles) {
  ProgressWindow drive(REBUILD_PROGRESS_WINDOW, 17, false, false);
  EXPECT_EQ(drive.Name(), "PD_PROG_17");
  EXPECT_EQ(drive.Text(), "Channel 1 Target 1");
  EXPECT_EQ(drive.Find("ABORT_BUTTON")->Text(), "Abort");
  ProgressWindow ld(REBUILD_PROGRESS_WINDOW, 3, true, true);
  EXPECT_EQ(ld.Name(), "LD_PROG_3");
  EXPECT_EQ(ld.Text(), "Logical Drive 3");
  EXPECT_EQ(ld.Find("ABORT_BUTTON")->Text(), "Details...");
}

TEST_F(WindowsTest, AbortIsConfirmedOnceAndRefusedInViewOnly) {
  ProgressWindow window(REBUILD_PROGRESS_WINDOW, 17, false, false);
  backend.services.messageAnswers = {kit::MessageAnswer::Cancel};
  window.Event(kit::KitEvent(ANSWER_CANCEL));
  EXPECT_FALSE(window.AbortRequested());
  window.Event(kit::KitEvent(ANSWER_CANCEL));  // asked again, confirmed
  EXPECT_TRUE(window.AbortRequested());
  EXPECT_FALSE(window.Find("ABORT_BUTTON")->Selectable());
  window.ClearAbortRequest();  // the poll took it
  window.Event(kit::KitEvent(ANSWER_CANCEL));  // a press still queued asks nothing more
  EXPECT_FALSE(window.AbortRequested());
  EXPECT_EQ(backend.services.messageBoxes.size(), 2u);

  AccessMode = TRC_ACCESS_VIEW_ONLY;
  ProgressWindow viewer(REBUILD_PROGRESS_WINDOW, 18, false, false);
  viewer.Event(kit::KitEvent(ANSWER_CANCEL));
  EXPECT_FALSE(viewer.AbortRequested());
  EXPECT_TRUE(viewer.Find("ABORT_BUTTON")->Selectable());
  ASSERT_EQ(backend.services.messageBoxes.size(), 3u);
  EXPECT_EQ(backend.services.messageBoxes.back().text, windows->String(47));
}

TEST_F(WindowsTest, MigrationWindowOpensItsDetailsOnceAndClosesThemWhenItGoes) {
  std::memset(ReconstructionRecord, 0, RECONSTRUCTION_RECORD_SIZE);
  ReconstructionRecord[0] = 2;
  ReconstructionRecord[1] = 1;
  ReconstructionRecord[2] = 1;
  ReconstructionRecord[3] = 0x12;
  ReconstructionRecord[36] = 5;
  auto* window = new ProgressWindow(REBUILD_PROGRESS_WINDOW, 1, true, true);
  window->Event(kit::KitEvent(ANSWER_CANCEL));
  window->Event(kit::KitEvent(ANSWER_CANCEL));
  EXPECT_FALSE(window->AbortRequested());
  EXPECT_TRUE(backend.services.messageBoxes.empty());
  ReconstructionWindow* details = window->Details();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(std::count(windows->Windows().begin(), windows->Windows().end(), details), 1);
  EXPECT_EQ(details->Find("LDNO")->Text(), "1");
  EXPECT_EQ(details->Find("PHY_NO")->Text(), "1");
  std::vector<std::string> present, desired;
  for (kit::UI_WINDOW_OBJECT* line : details->Find("PRESENT_LIST")->Children()) present.push_back(line->Text());
  for (kit::UI_WINDOW_OBJECT* line : details->Find("DESIRED_LIST")->Children()) desired.push_back(line->Text());
  EXPECT_EQ(present, (std::vector<std::string>{"RAID level 1", "Stripe size 64 KB", "Present configuration:", " ",
                                               "Channel 1 Target 0", "Channel 1 Target 1"}));
  EXPECT_EQ(desired, (std::vector<std::string>{"RAID level 5", "Stripe size 64 KB",
                                               windows->String(436), " ", "Channel 1 Target 2"}));
  delete window;  // the migration ended while the details were open
  EXPECT_TRUE(windows->Windows().empty());
}

// The button of a progress window inside its operation host reaches the progress window (not
// the host), whichever window is in front, as a person's press does: Abort asks with string
// 413 under the window's title and greys itself once confirmed; a migration's "Details..."
// opens its details window.
TEST_F(WindowsTest, TheButtonOfEveryHostedProgressWindowReachesIt) {
  std::memset(ReconstructionRecord, 0, RECONSTRUCTION_RECORD_SIZE);
  ReconstructionRecord[0] = 1;
  ReconstructionRecord[36] = 5;
  struct Case {
    const char* what;
    const ProgressHostKind* kind;
    const char* screen;
    int number;
    bool logicalDrive;
    bool migration;
  };
  const Case cases[] = {
      {"rebuild", &REBUILD_HOST, REBUILD_PROGRESS_WINDOW, 17, false, false},
      {"initialisation", &INITIALIZE_HOST, REBUILD_PROGRESS_WINDOW, 0, true, false},
      {"background initialisation", &BACKGROUND_INIT_HOST, REBUILD_PROGRESS_WINDOW, 1, true, false},
      {"check consistency", &CHECK_HOST, REBUILD_PROGRESS_WINDOW, 1, true, false},
      {"diagnostics", &DIAGNOSTICS_HOST, DIAG_PROGRESS_WINDOW, 18, false, false},
      {"migration", &RECONSTRUCTION_HOST, REBUILD_PROGRESS_WINDOW, 1, true, true},
  };
  auto* front = new kit::UIW_WINDOW(KitDefinition("FRONT", kit::Region{0, 0, 99, 99}));
  windows->Add(front);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgressWindow* window =
        open_progress_window(*c.kind, std::make_unique<ProgressWindow>(c.screen, c.number, c.logicalDrive, c.migration));
    windows->MakeActive(front);
    backend.services.messageBoxes.clear();
    kit::UI_WINDOW_OBJECT* button = window->Find("ABORT_BUTTON");
    ASSERT_NE(button, nullptr);
    button->Activate();
    Pump();
    if (c.migration) {
      EXPECT_TRUE(backend.services.messageBoxes.empty());
      ASSERT_NE(window->Details(), nullptr);
      EXPECT_TRUE(windows->Contains(window->Details()));
      EXPECT_TRUE(button->Selectable());
    } else {
      ASSERT_EQ(backend.services.messageBoxes.size(), 1u);
      EXPECT_EQ(backend.services.messageBoxes[0].caption, window->Text());
      EXPECT_NE(backend.services.messageBoxes[0].text.find(windows->String(413)), std::string::npos);
      EXPECT_TRUE(window->AbortRequested());
      EXPECT_FALSE(button->Selectable());
    }
    close_progress_window(*c.kind->host, window, c.kind->menu);
  }
  windows->Subtract(front);
  delete front;
}

namespace {

// A window whose timer ends the operation of a progress window (its callback closes it).
class OperationEnder : public kit::UIW_WINDOW {
 public:
  explicit OperationEnder(ProgressWindow* progress) : kit::UIW_WINDOW(KitDefinition("ENDER", kit::Region{0, 0, 99, 99})), progress_(progress) {}
  int Event(const kit::KitEvent& event) override {
    if (event.type == kit::E_RAW && event.message.message == kit::WM_TIMER && progress_ != nullptr) {
      close_progress_window(RebuildMdi, progress_, REBUILD_HOST.menu);
      progress_ = nullptr;
      return 0;
    }
    return kit::UIW_WINDOW::Event(event);
  }

 private:
  ProgressWindow* progress_;
};

}  // namespace

// The console goes on while the abort box is open: the rebuild may end and its window go
// meanwhile. The confirmation then touches nothing of it.
TEST_F(WindowsTest, AnAbortConfirmedAfterItsOperationEndedTouchesNothing) {
  ProgressWindow* window =
      open_progress_window(REBUILD_HOST, std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, 17, false, false));
  auto* ender = new OperationEnder(window);
  windows->Add(ender);
  events->SetTimer(ender->Handle(), 1, 500);
  backend.services.modalOpenMs = 1000;
  window->Find("ABORT_BUTTON")->Activate();
  Pump();
  EXPECT_EQ(backend.services.messageBoxes.size(), 1u);
  EXPECT_EQ(RebuildMdi, nullptr);  // the window and its host went while the box was open
  events->KillTimer(ender->Handle(), 1);
  windows->Subtract(ender);
  delete ender;
}

namespace {

// A rebuild's window that tells, when it is deleted, whether an abort was asked of it.
class ProbedProgressWindow : public ProgressWindow {
 public:
  ProbedProgressWindow(bool& deleted, bool& abortAsked)
      : ProgressWindow(REBUILD_PROGRESS_WINDOW, 17, false, false), deleted_(deleted), abortAsked_(abortAsked) {}
  ~ProbedProgressWindow() override {
    deleted_ = true;
    abortAsked_ = AbortRequested();
  }

 private:
  bool& deleted_;
  bool& abortAsked_;
};

}  // namespace

// The abort question of a rebuild's window left open while the window goes: the rebuild ends
// (its completion closes the window, and its host with it), or the server switch closes the
// host with every other window. The answer then goes nowhere, OK as well as Cancel: the
// window, deleted once the press's dispatch has returned, had no abort asked of it.
TEST_F(WindowsTest, AnAbortQuestionOutlivesItsWindow) {
  enum class Goes { Nothing, OperationEnds, ServerSwitch };
  const struct {
    const char* name;
    Goes goes;
    kit::MessageAnswer answer;
    bool asked;
  } cases[] = {
      {"answered while the rebuild runs", Goes::Nothing, kit::MessageAnswer::Ok, true},
      {"OK after the rebuild ended", Goes::OperationEnds, kit::MessageAnswer::Ok, false},
      {"Cancel after the rebuild ended", Goes::OperationEnds, kit::MessageAnswer::Cancel, false},
      {"OK after a server switch", Goes::ServerSwitch, kit::MessageAnswer::Ok, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool deleted = false, asked = false;
    ProgressWindow* window = open_progress_window(REBUILD_HOST, std::make_unique<ProbedProgressWindow>(deleted, asked));
    backend.services.messageAnswers = {c.answer};
    backend.services.whileOpen = [&] {
      if (c.goes == Goes::OperationEnds) close_progress_window(RebuildMdi, window, REBUILD_MENU_ITEM);
      if (c.goes == Goes::ServerSwitch) {
        windows->Subtract(RebuildMdi);
        kit::DeleteWindow(RebuildMdi);
        forget_progress_hosts();
      }
      EXPECT_FALSE(deleted) << "deleted under its open box";
    };
    window->Find("ABORT_BUTTON")->Activate();
    Pump();
    backend.services.whileOpen = nullptr;
    if (c.goes == Goes::Nothing) {
      EXPECT_TRUE(window->AbortRequested());
      close_progress_window(RebuildMdi, window, REBUILD_MENU_ITEM);
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(RebuildMdi, nullptr);
  }
}

TEST_F(WindowsTest, StripeLineOfEveryCode) {
  const std::pair<int, const char*> cases[] = {{1, "Stripe size 512 bytes"}, {2, "Stripe size 1 KB"},
                                               {8, "Stripe size 64 KB"},     {9, "Stripe size 128 KB"},
                                               {0, ""},                      {10, ""}};
  for (auto [code, line] : cases) EXPECT_EQ(stripe_line(code), line) << code;
}

TEST_F(WindowsTest, ProgressHostsGreyTheirCloseAndTile) {
  auto* mdi = new MdiWindow(MDI_WINDOW_NAME, "Rebuild", 0);
  windows->Add(mdi);
  EXPECT_FALSE(mdi->CloseEnabled());
  EXPECT_EQ(mdi->Event(kit::KitEvent(kit::S_CLOSE)), kit::S_CLOSE);
  Pump();
  EXPECT_TRUE(windows->Contains(mdi));
  mdi->Event(kit::KitEvent(E_MDI_TILE));
  mdi->Event(kit::KitEvent(E_MDI_CASCADE));
  EXPECT_EQ(PeerOf(*mdi)->mdiArranged, (std::vector<std::uint32_t>{kit::WM_MDITILE, kit::WM_MDICASCADE}));
  EXPECT_EQ(std::count(mdi->selection.begin(), mdi->selection.end(), PERF_SELECTED), PERF_INITIALLY_SELECTED);
  auto* perf = new MdiWindow(PERFORM_WINDOW_NAME, "Performance", 1);
  windows->Add(perf);
  EXPECT_TRUE(perf->CloseEnabled());
  windows->Subtract(mdi);
  windows->Subtract(perf);
  delete mdi;
  delete perf;
}

TEST_F(WindowsTest, WindowMenuBringsAHostToTheFront) {
  bring_progress_host_to_front(E_SHOW_REBUILD_HOST);  // no host: nothing
  RebuildMdi = new MdiWindow(MDI_WINDOW_NAME, "Rebuild", 0);
  windows->Add(RebuildMdi);
  RebuildMdi->AddStatus(kit::WOS_MINIMIZED | kit::WOS_SELECTED);
  bring_progress_host_to_front(E_SHOW_REBUILD_HOST);
  EXPECT_FALSE(RebuildMdi->HasStatus(kit::WOS_MINIMIZED));
  EXPECT_FALSE(RebuildMdi->HasStatus(kit::WOS_SELECTED));
  EXPECT_EQ(PeerOf(*RebuildMdi)->shown, kit::ShowCommand::Restore);
}

struct RateCase {
  const char* name;
  int answer;            // the event the dialog gets: OK, Cancel, or the close box
  int main_window_event;
};

TEST_F(WindowsTest, RebuildRateDialogOkCancelAndClose) {
  const RateCase cases[] = {{"ok", ANSWER_OK, E_RATE_CHOSEN},
                            {"cancel", ANSWER_CANCEL, E_RATE_DIALOG_ENDED},
                            {"close box", kit::WM_CLOSE, E_RATE_DIALOG_ENDED}};
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t rate = 30;
    // The main window's stand-in, behind the dialog: the dialog's end is its own, also when
    // another window is in front by then.
    kit::UIW_WINDOW receiver("RATE_RECEIVER");
    kit::UIW_WINDOW front("FRONT");
    auto* window = new RebuildRateWindow(rate, REBUILD_RATE_WINDOW, &receiver);
    EXPECT_EQ(window->CurrentRate(), 30);
    windows->Center(window);
    windows->Add(window);
    auto* bar = window->FindAs<kit::UIW_SCROLL_BAR>("HSCROLL_OBJECT");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Scroll().maximum, 100);
    bar->Scrolled(kit::SCROLL_THUMB, 70);
    EXPECT_EQ(window->CurrentRate(), 70);
    windows->Add(&receiver);
    if (c.answer == kit::WM_CLOSE) {
      events->Put(kit::RawEvent(window->Handle(), kit::WM_CLOSE));
    } else {
      kit::KitEvent answer(c.answer);
      answer.target = window;
      events->Put(answer);
    }
    windows->Add(&front);
    kit::KitEvent ended;
    std::vector<int> seen;
    while (events->Get(ended, kit::GetMode::NoWait) == 0) {
      seen.push_back(ended.type);
      if (ended.type == c.main_window_event) {
        EXPECT_EQ(ended.target, &receiver);
      }
      // The rate chosen goes to the receiver, which keeps it once the adapter took it.
      if (ended.type == E_RATE_CHOSEN) {
        EXPECT_EQ(ended.value, 70);
      }
      windows->Event(ended);
    }
    windows->Subtract(&front);
    windows->Subtract(&receiver);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c.main_window_event), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c.main_window_event == E_RATE_CHOSEN ? E_RATE_DIALOG_ENDED
                                                                                         : E_RATE_CHOSEN),
              0);
    EXPECT_FALSE(windows->Contains(window));  // closed and deleted by the kit
  }
}

TEST_F(WindowsTest, AboutTextAndItsFourthClick) {
  EXPECT_EQ(about_text("RAID Console version 0.00"), "RAID Console version B.02.02");
  EXPECT_EQ(about_text("No placeholder "), "No placeholder B.02.02");
  EXPECT_EQ(about_text(std::string(80, 'x')).size(), 63u);
  auto* about = new AboutWindow(ABOUT_WINDOW_NAME);
  EXPECT_EQ(about->Find("ABOUT_INFO")->Text(), "RAID Console version B.02.02");
  windows->Add(about);
  kit::UI_WINDOW_OBJECT* logo = about->Find("ABOUT_LOGO");
  ASSERT_NE(logo, nullptr);
  for (int i = 0; i < 5; ++i) logo->Activate();
  std::vector<int> seen = Pump();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), E_ABOUT_FOURTH_CLICK), 1);
  events->Put(kit::KitEvent(ANSWER_OK));
  seen = Pump();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), E_ABOUT_CLOSED), 1);
  EXPECT_FALSE(windows->Contains(about));
}

}  // namespace
}  // namespace flowtest
