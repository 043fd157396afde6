// The shell's helpers on the headless kit: the command-line reader, message boxes, the modal
// wait, the request wait, the busy state, the status bar, the hot-spare question, the adapter
// notices and the small conversions.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "console/access/engine_globals.h"
#include "adapter/trc_opcodes.h"
#include "console/access/notify_queue.h"
#include "console/access/request_queue.h"
#include "console/config/adapter_model.h"
#include "console/ui/busy_wait.h"
#include "console/ui/conversions.h"
#include "console/ui/draw_helpers.h"
#include "console/ui/hot_spare_target.h"
#include "console/ui/console_window.h"
#include "console/ui/list_helpers.h"
#include "console/ui/main_loop.h"
#include "console/ui/message_helpers.h"
#include "console/ui/option_value.h"
#include "console/ui/status_bar.h"
#include "console/ui/user_functions.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/support/kit_definition.h"
#include "tests/support/headless_peer.h"

namespace {

// Each case passes one command line and one option. It checks both the return value and the word
// written to `out`, so a lookup that fails must also leave `out` empty.
TEST(GetOptionValue, ReadsTheWordAfterTheOption) {
  struct Case {
    const char* line;
    const char* option;
    bool found;
    const char* value;
  } cases[] = {
      {"-server HOST -password pw", "-server", true, "HOST"},
      {"-server HOST -password pw", "-password", true, "pw"},
      {"-password pw -server HOST", "-server", true, "HOST"},
      {"-server", "-server", false, ""},                 // the last word is never an option
      {"-server ", "-server", false, ""},                // an empty value
      {"-server  HOST", "-server", false, ""},           // two blanks: the value is empty
      {"-Server HOST", "-server", false, ""},            // case-sensitive
      {"--server HOST", "-server", false, ""},           // the whole word must match
      {"x-server HOST", "-server", false, ""},
      {"-server HOST", "-password", false, ""},
      {"", "-server", false, ""},
      {"-password -server HOST", "-password", true, "-server"},  // the next word, whatever it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.option);
    // Seeding `out` with "stale" shows that the call overwrites it every time. A lookup that finds
    // nothing must clear it to "", not leave the old text behind.
    std::string out = "stale";
    EXPECT_EQ(get_option_value(c.line, c.option, out), c.found);
    EXPECT_EQ(out, c.value);
  }
}

// Every test on this fixture gets ShellTest's headless backend, event manager and
// RecordingWindowManager, published in the shell's globals before the test and withdrawn after it.
class ShellHelpersTest : public ShellTest {};

// The third argument picks the icon: 0 gives Exclamation, 2 gives Stop and 3 gives Information.
// The trailing ids are language strings, and each one shows the string one above it: 96 shows
// String(97), 101 shows String(102) and 53 shows String(54).
TEST_F(ShellHelpersTest, MessageBoxesShowLanguageStringsAsLines) {
  // No answer is queued, so the headless box answers OK. A zero cancel answer leaves the box with
  // only an OK button.
  EXPECT_EQ(message_box_id(windows.get(), nullptr, 0, ANSWER_OK, 0, 96), ANSWER_OK);
  EXPECT_EQ(message_box_id(windows.get(), "Caption", 2, ANSWER_OK, ANSWER_CANCEL, 96, 101, 53), ANSWER_OK);
  // Queued answers are used in order. Only the third box gets Cancel; the second, with an empty
  // queue, answers OK.
  backend.services.messageAnswers.push_back(kit::MessageAnswer::Cancel);
  EXPECT_EQ(message_box_id(windows.get(), nullptr, 3, ANSWER_OK, ANSWER_CANCEL, 96), ANSWER_CANCEL);
  const auto& boxes = backend.services.messageBoxes;
  ASSERT_EQ(boxes.size(), 3u);
  // A null caption falls back to language string 160.
  EXPECT_EQ(boxes[0].caption, windows->String(160));
  EXPECT_EQ(boxes[0].text, windows->String(97));
  EXPECT_EQ(boxes[0].buttons, kit::MessageButtons::Ok);
  EXPECT_EQ(boxes[0].icon, kit::MessageIcon::Exclamation);
  EXPECT_EQ(boxes[1].text, windows->String(97) + "\n" + windows->String(102) + "\n" + windows->String(54));
  EXPECT_EQ(boxes[1].buttons, kit::MessageButtons::OkCancel);
  EXPECT_EQ(boxes[1].icon, kit::MessageIcon::Stop);
  EXPECT_EQ(boxes[2].icon, kit::MessageIcon::Information);
}

// F5 is neither listed nor F1, so it is dispatched and the wait goes on. F1 ends the wait with
// L_HELP even though L_HELP is not in the list.
TEST_F(ShellHelpersTest, WaitForEventsAnswersListedCodesHelpAndAWindowThatLeft) {
  auto window = std::make_unique<kit::UIW_WINDOW>(KitDefinition("", kit::Region{0, 0, 99, 99}));
  windows->Add(window.get());
  events->Put(kit::KeyEvent(window->Handle(), kit::VK_F5));
  events->Put(kit::KeyEvent(window->Handle(), kit::VK_F1));
  EXPECT_EQ(wait_for_events(window.get(), {ANSWER_OK, ANSWER_CANCEL}), kit::L_HELP);
  // Event 12345 is not listed. It must be dispatched, and the wait must go on to the queued
  // ANSWER_CANCEL.
  events->Put(kit::KitEvent(12345));
  events->Put(kit::KitEvent(ANSWER_CANCEL));
  EXPECT_EQ(wait_for_events(window.get(), {ANSWER_OK, ANSWER_CANCEL}), ANSWER_CANCEL);
  EXPECT_EQ(events->Size(), 0u) << "the other event was dispatched, not left behind";
  // Once its window is out of the manager, the wait returns S_WINDOW_LEFT straight away, with
  // nothing queued.
  windows->Subtract(window.get());
  EXPECT_EQ(wait_for_events(window.get(), {ANSWER_OK}), kit::S_WINDOW_LEFT);
}

// A window that notes the events handed to it, with an OK button of its own; `inner`, when set,
// runs on event `opens` (a command that opens a window of its own and waits on it).
struct NotingWindow : kit::UIW_WINDOW {
  // `left` shifts each window sideways, so windows made at 0, 200 and 400 do not overlap.
  explicit NotingWindow(int left) : kit::UIW_WINDOW(KitDefinition("", kit::Region{left, 0, left + 99, 99})) {
    button = Add(std::make_unique<kit::UIW_BUTTON>(KitDefinition("OK", kit::Region{0, 0, 40, 20}, 0, ANSWER_OK)));
  }
  // Each type is noted before the base class handles it. `inner` runs inside this dispatch, so a
  // wait it starts nests within the wait that dispatched the event.
  int Event(const kit::KitEvent& event) override {
    seen.push_back(event.type);
    if (inner && event.type == opens) inner();
    return kit::UIW_WINDOW::Event(event);
  }
  // The event its OK button's click puts: the button as object, the window as target.
  kit::KitEvent Clicked(int type = ANSWER_OK) {
    // Both fields are set, which makes the event point unambiguously at this window and its
    // button.
    kit::KitEvent event(type);
    event.object = button;
    event.target = this;
    return event;
  }
  kit::UI_WINDOW_OBJECT* button;
  std::vector<int> seen;
  // With `opens` left at 0 and `inner` unset, the hook never fires.
  int opens = 0;
  std::function<void()> inner;
};

// A wait takes an answer only from its own window: another window's click, a key in it or an
// event put for the front one while that is another window goes to that window as the main loop
// would hand it, and the wait goes on to its own answer.
TEST_F(ShellHelpersTest, WaitForEventsTakesOnlyItsOwnWindowsAnswer) {
  // `first` builds the event under test from the two windows. `answer` and `other_got_it` are the
  // expected results.
  struct Case {
    const char* name;
    bool other_in_front;
    std::function<kit::KitEvent(NotingWindow& waiting, NotingWindow& other)> first;
    int answer;          // what the wait answers
    bool other_got_it;   // the first event was handed to the other window
  };
  const Case cases[] = {
      {"the other's OK button", false, [](NotingWindow&, NotingWindow& o) { return o.Clicked(); }, ANSWER_CANCEL, true},
      {"the other's OK, the other in front", true, [](NotingWindow&, NotingWindow& o) { return o.Clicked(); }, ANSWER_CANCEL, true},
      // Not taken; the dispatch hands an event without target to the front window.
      {"an object of the other, no target", false,
       [](NotingWindow&, NotingWindow& o) { kit::KitEvent e(ANSWER_OK); e.object = o.button; return e; }, ANSWER_CANCEL, false},
      {"put for the front, the other in front", true, [](NotingWindow&, NotingWindow&) { return kit::KitEvent(ANSWER_OK); },
       ANSWER_CANCEL, true},
      {"the other's login OK (its user function)", false,
       [this](NotingWindow&, NotingWindow& o) {
         // The login OK user function is called directly on the other window's button. The event
         // it puts is taken back off the queue and returned, so the loop puts it like every other
         // case.
         kit::KitEvent click(kit::E_NONE);
         OnOKofServerSelection(o.button, click, kit::L_SELECT);
         kit::KitEvent put;
         events->Get(put);
         return put;
       },
       ANSWER_CANCEL, true},
      {"F1 in the other", false, [](NotingWindow&, NotingWindow& o) { return kit::KeyEvent(o.Handle(), kit::VK_F1); },
       ANSWER_CANCEL, true},
      {"its own OK button", true, [](NotingWindow& w, NotingWindow&) { return w.Clicked(); }, ANSWER_OK, false},
      {"put for the front, itself in front", false, [](NotingWindow&, NotingWindow&) { return kit::KitEvent(ANSWER_OK); },
       ANSWER_OK, false},
      {"F1 in itself", true, [](NotingWindow& w, NotingWindow&) { return kit::KeyEvent(w.Handle(), kit::VK_F1); },
       kit::L_HELP, false},
  };
  // Fresh windows for each case keep the `seen` lists of one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotingWindow waiting(0), other(200);
    // The window added second is the one the case names call "in front".
    windows->Add(c.other_in_front ? &waiting : &other);
    windows->Add(c.other_in_front ? &other : &waiting);
    const kit::KitEvent first = c.first(waiting, other);
    // The waiting window's own CANCEL click follows the event under test. An answer of
    // ANSWER_CANCEL therefore means the first event was not taken.
    events->Put(first);
    events->Put(waiting.Clicked(ANSWER_CANCEL));
    EXPECT_EQ(wait_for_events(&waiting, {ANSWER_OK, ANSWER_CANCEL}), c.answer);
    // The other window must have seen the first event's type exactly once, or not at all.
    EXPECT_EQ(std::count(other.seen.begin(), other.seen.end(), first.type) == 1, c.other_got_it);
    // Leftover events are drained so the next case starts with an empty queue.
    kit::KitEvent left;
    while (events->Size() != 0) events->Get(left);
    windows->Subtract(&waiting);
    windows->Subtract(&other);
  }
}

// A window opened while another waits waits on top of it: an answer given meanwhile in the
// window below is neither taken by the window on top nor lost. It is kept and taken once the
// window on top has its own; the answer that only closes the window below closes it at once.
TEST_F(ShellHelpersTest, AnAnswerInTheWindowBelowIsItsOwnWhileAWindowOnTopWaits) {
  // An event type chosen for this test; the main window reacts to it by opening `on_top`.
  constexpr int kOpenTheSecond = 31111;
  struct Case {
    const char* name;
    // 0 means the wait below has no closing answer.
    int closing;            // the closing answer of the wait below
    int below_answer;       // what the wait below answers
    bool below_left_first;  // the window below had gone while the window on top waited
  };
  const Case cases[] = {
      {"an answer", 0, ANSWER_OK, false},
      {"the closing answer", ANSWER_OK, kit::S_WINDOW_LEFT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotingWindow below(0), on_top(200), main_window(400);
    // `below` is added after `main_window`, so `below` is in front when its wait starts.
    windows->Add(&main_window);
    windows->Add(&below);
    int on_top_answer = 0;
    bool below_left = false;
    main_window.opens = kOpenTheSecond;
    // When the open event reaches `main_window`, this adds `on_top` and waits on it. That wait
    // runs inside the dispatch done by the wait on `below`.
    main_window.inner = [&] {
      windows->Add(&on_top);
      on_top_answer = wait_for_events(&on_top, {ANSWER_OK, ANSWER_CANCEL});
      // Read right after the inner wait ends, this shows whether `below` was already gone at that
      // point.
      below_left = !windows->Contains(&below);
      windows->Subtract(&on_top);
    };
    kit::KitEvent open(kOpenTheSecond);
    // The open event targets `main_window`, so it reaches that window even though `below` is in
    // front.
    open.target = &main_window;
    events->Put(open);
    // `below`'s OK arrives while `on_top` is waiting. The inner wait must keep it for the outer
    // wait rather than take it or drop it.
    events->Put(below.Clicked(ANSWER_OK));
    events->Put(on_top.Clicked(ANSWER_CANCEL));
    // With ANSWER_OK as the closing answer, that answer closes `below` immediately. The outer wait
    // then reports S_WINDOW_LEFT instead of ANSWER_OK.
    EXPECT_EQ(wait_for_events(&below, {ANSWER_OK, ANSWER_CANCEL}, c.closing), c.below_answer);
    EXPECT_EQ(on_top_answer, ANSWER_CANCEL);
    EXPECT_EQ(below_left, c.below_left_first);
    // `below` never receives its OK through Event, because the wait took it as its answer.
    EXPECT_EQ(std::count(below.seen.begin(), below.seen.end(), ANSWER_OK), 0) << "taken as the answer, not handed on";
    // In the closing case `below` has already been taken out.
    if (windows->Contains(&below)) windows->Subtract(&below);
    windows->Subtract(&main_window);
  }
}

// An adapter notice that comes while a window waits is shown, once, as the main loop shows it.
TEST_F(ShellHelpersTest, AnAdapterNoticeThatComesDuringAWaitIsShown) {
  // The notice is put before the window's own OK. The wait has to show it on the way and still
  // return ANSWER_OK.
  constexpr int kRebuildFailedNotice = 27507;
  NotingWindow waiting(0);
  windows->Add(&waiting);
  events->Put(kit::KitEvent(kRebuildFailedNotice));
  events->Put(waiting.Clicked(ANSWER_OK));
  EXPECT_EQ(wait_for_events(&waiting, {ANSWER_OK, ANSWER_CANCEL}), ANSWER_OK);
  ASSERT_EQ(backend.services.messageBoxes.size(), 1u);
  // Exactly one box, carrying language string 41, shows the notice was displayed once.
  EXPECT_EQ(backend.services.messageBoxes[0].text, windows->String(41));
  windows->Subtract(&waiting);
}

// Engine globals are reset, and adapter calls are routed to `routes`, so each run's firmware
// status comes from `routes.script`. The destructor removes the route selector again.
class RunCommandWaitTest : public ShellHelpersTest {
 protected:
  RunCommandWaitTest() {
    // `reset_engine_globals` runs before the two globals below are set, so neither is wiped by it.
    reset_engine_globals();
    SessionOpen = 1;
    PollState = POLL_BUSY;  // no change poll in these runs
    set_route_selector(&routes);
  }
  ~RunCommandWaitTest() override { set_route_selector(nullptr); }
  enginetest::ScriptedRoutes routes;
  RequestQueue queue;
};

TEST_F(RunCommandWaitTest, ReturnsWhenTheStatusLeavesPending) {
  // A script returning 3 makes the command end with status 3. The wait then returns 1 and leaves 3
  // in `block.status`.
  routes.script = [](AdapterCall&) { return 3; };  // a firmware status: not success
  RequestBlock block;
  block.status = REQUEST_PENDING;
  std::uint8_t cell[4] = {};
  block.data = cell;
  EXPECT_EQ(run_command_wait(&block, 71, queue, 0, store_request_status, 0), 1);
  EXPECT_EQ(block.status, 3);
  // With no script the command succeeds, and the same call returns 0.
  routes.script = nullptr;
  block.status = REQUEST_PENDING;
  EXPECT_EQ(run_command_wait(&block, 71, queue, 0, store_request_status, 0), 0);
}

TEST_F(RunCommandWaitTest, ADeferredRequestCompletesAtTheQueueRunOfAnotherEvent) {
  // A window whose timer tick runs the queue, as the main window's does.
  struct Ticking : kit::UIW_WINDOW {
    // The window carries the headless backend so it can move the clock as events arrive.
    Ticking(RequestQueue& q, kit::HeadlessBackend& b) : kit::UIW_WINDOW(KitDefinition("", kit::Region{0, 0, 9, 9})), queue(q), clock(b) {}
    int Event(const kit::KitEvent& event) override {
      // Each event handled moves the clock 50 ms forward, so a wait that dispatches events
      // eventually reaches the 500 ms tick.
      clock.AdvanceMs(50);  // time passes while events are handled
      if (event.type == kit::E_RAW && event.message.message == kit::WM_TIMER) queue.run_requests();
      return kit::UIW_WINDOW::Event(event);
    }
    RequestQueue& queue;
    kit::HeadlessBackend& clock;
  } window(queue, backend);
  windows->Add(&window);
  // Timer 1 fires every 500 ms. Its tick is the only place the queue runs here.
  events->SetTimer(window.Handle(), 1, 500);
  RequestBlock block;
  block.status = REQUEST_PENDING;
  std::uint8_t cell[4] = {};
  block.data = cell;
  // The request stays pending until a tick runs the queue. The wait must keep dispatching events
  // until then before it can return 0.
  EXPECT_EQ(run_command_wait(&block, 19, queue, 0, store_request_status, 0), 0);
  EXPECT_GE(backend.NowMs(), 500) << "it waited for the tick";
  windows->Subtract(&window);
}

TEST_F(RunCommandWaitTest, AFullQueueFailsAtOnce) {
  // Every slot gets a nonzero code, so no slot is free for the new request.
  for (RequestSlot& slot : queue.slots) slot.code = 17;
  RequestBlock block;
  block.status = REQUEST_PENDING;
  // A full queue ends the wait at once with 1 and TRC_ST_FAILED, and no adapter call is made.
  EXPECT_EQ(run_command_wait(&block, 71, queue, 0, store_request_status, 0), 1);
  EXPECT_EQ(block.status, TRC_ST_FAILED);
  EXPECT_TRUE(routes.calls.empty());
}

TEST_F(ShellHelpersTest, BusyConsoleSwallowsMouseInputWithTheWaitCursor) {
  kit::MouseDevice mouse(kit::D_ON, kit::DM_NORMAL);
  events->Add(&mouse);
  // Counts the raw events that actually reach the main window, so swallowed input can be told
  // apart from delivered input.
  struct Counting : kit::UIW_WINDOW {
    using kit::UIW_WINDOW::UIW_WINDOW;
    int Event(const kit::KitEvent& event) override {
      if (event.type == kit::E_RAW) ++raw;
      return kit::UIW_WINDOW::Event(event);
    }
    int raw = 0;
  } main(KitDefinition("", kit::Region{0, 0, 99, 99}));
  windows->Add(&main);
  windows->SetMainWindow(&main);

  // Busy mode switches the mouse image to the wait image and captures the mouse for the main
  // window.
  begin_busy(events.get(), windows.get());
  EXPECT_EQ(mouse.Image(), kit::DM_WAIT);
  EXPECT_EQ(backend.services.capture, main.Handle());
  // Both a button press and a system command are swallowed. `main.raw` stays 0 because neither
  // reaches the window.
  EXPECT_EQ(windows->Event(kit::RawEvent(main.Handle(), kit::WM_LBUTTONDOWN)), kit::S_SWALLOWED);
  EXPECT_EQ(windows->Event(kit::RawEvent(main.Handle(), kit::WM_SYSCOMMAND)), kit::S_SWALLOWED);
  EXPECT_EQ(main.raw, 0);
  EXPECT_EQ(backend.services.cursors.back(), kit::CursorShape::Wait);
  // Releasing the capture stands for losing it while busy. The activation that follows must take
  // the capture back.
  backend.services.Release();
  windows->Event(kit::RawEvent(main.Handle(), kit::WM_ACTIVATEAPP, 1));
  EXPECT_EQ(backend.services.capture, main.Handle()) << "activation captures the mouse again";

  // Ending busy mode restores the normal image, releases the capture and sets the window class
  // cursor back to the arrow.
  end_busy(events.get(), windows.get());
  EXPECT_EQ(mouse.Image(), kit::DM_NORMAL);
  EXPECT_EQ(backend.services.capture, 0u);
  EXPECT_EQ(backend.services.classCursors[main.Handle()], kit::CursorShape::Arrow);
  windows->Event(kit::RawEvent(main.Handle(), kit::WM_LBUTTONDOWN));
  // The count must be above one. So besides this click, the activation sent after the earlier
  // check also reached the window once busy mode ended.
  EXPECT_GT(main.raw, 1);
  windows->Subtract(&main);
  events->Subtract(&mouse);
}

TEST_F(ShellHelpersTest, StatusBarSitsOnTheBottomEdgeAndDrawsItsCells) {
  kit::UIW_WINDOW window(KitDefinition("", kit::Region{0, 0, 999, 399}));
  // `Add` returns the bar itself, so the test can read the bar's region and text directly.
  auto* bar = window.Add(std::make_unique<StatusBar>(2, 70));
  windows->Add(&window);
  const kit::Region client = window.GetPeer()->ClientRect();
  // The bar sits one pixel outside the client area on the left, right and bottom. Its top is 14
  // above the client bottom: a client bottom of 380 gives a top of 366 and a bar bottom of 381.
  EXPECT_EQ(bar->GetRegion().left, client.left - 1);
  EXPECT_EQ(bar->GetRegion().right, client.right + 1);
  EXPECT_EQ(bar->GetRegion().bottom, client.bottom + 1);
  EXPECT_EQ(bar->GetRegion().top, client.bottom - 16 + 2);

  // A null text is stored as a single blank.
  bar->SetText(nullptr, 1);
  EXPECT_EQ(bar->FirstText(), " ");
  bar->SetText("Devices: 6", 2);
  EXPECT_EQ(bar->SecondText(), "Devices: 6");
  // Clearing the recorded calls leaves only what DrawItem draws to be searched.
  backend.dcCalls().clear();
  bar->DrawItem(kit::KitEvent(kit::S_REDISPLAY), kit::S_REDISPLAY);
  bool drew_second = false;
  for (const kit::DrawCall& call : backend.dcCalls()) drew_second |= call.call.find("Devices: 6") != std::string::npos;
  EXPECT_TRUE(drew_second);
  windows->Subtract(&window);
}

TEST_F(ShellHelpersTest, HotSpareTargetAnswers) {
  // With adapter 0 current, Adapter8LdFlags[0] is the flag read for that adapter.
  CurrentAdapter = 0;
  struct Case {
    // These events are queued ahead of the answer, so the dialog handles them before its wait
    // returns.
    std::vector<int> choices;  // events put before the answer
    int answer;
    bool offer_new;
    std::uint8_t eight_ld;
    int expected;
  } cases[] = {
      {{}, ANSWER_OK, false, 0, HOT_SPARE_GLOBAL},
      {{29001}, ANSWER_OK, false, 0, 0},
      {{29001, 29000}, ANSWER_OK, false, 0, HOT_SPARE_GLOBAL},
      {{}, ANSWER_CANCEL, false, 1, 8},
      {{}, ANSWER_CANCEL, false, 0, 40},
  };
  // Event 29001 before OK gives 0, and a following 29000 restores HOT_SPARE_GLOBAL. With Cancel,
  // the answer is 8 when the adapter's 8-LD flag is set and 40 when it is clear.
  for (const Case& c : cases) {
    Adapter8LdFlags[0] = c.eight_ld;
    for (int choice : c.choices) events->Put(kit::KitEvent(choice));
    events->Put(kit::KitEvent(c.answer));
    // Each case must leave no window behind, so the next case starts with an empty manager.
    EXPECT_EQ(ask_hot_spare_target(3, c.offer_new, windows.get()), c.expected);
    EXPECT_EQ(windows->First(), nullptr) << "the window is taken out";
  }
  // The flag is cleared again so later tests are not affected.
  Adapter8LdFlags[0] = 0;
}

TEST_F(ShellHelpersTest, TheArrayBeingBuiltIsTheEntryAfterTheArrays) {
  HotSpareTargetDialog dialog(20, 4, 457, 59, 2, "Hot spare", true);
  // After event 29001 the dialog's arrays combo box must be selectable.
  dialog.Event(kit::KitEvent(29001));
  auto* combo = dialog.FindAs<kit::UIW_COMBO_BOX>("");
  ASSERT_EQ(combo, nullptr);  // the combo box carries no name: reach it through the children
  kit::UIW_COMBO_BOX* arrays = nullptr;
  // Keeps the first child that is a combo box.
  for (kit::UI_WINDOW_OBJECT* child : dialog.Children()) arrays = arrays ? arrays : dynamic_cast<kit::UIW_COMBO_BOX*>(child);
  ASSERT_NE(arrays, nullptr);
  EXPECT_TRUE(arrays->Selectable());
  ASSERT_EQ(arrays->ItemCount(), 3);
  // Picking the last of the three entries makes Target() return 2.
  arrays->SetCurrent(arrays->Item(2));
  EXPECT_EQ(dialog.Target(), 2);
}

TEST_F(ShellHelpersTest, AdapterNoticesShowTheirBoxAndRedrawTheFrontWindow) {
  kit::UIW_WINDOW window(KitDefinition("", kit::Region{0, 0, 99, 99}));
  windows->Add(&window);
  auto* peer = HeadlessPeerOf(window);
  const int redraws = peer->redisplayCount;
  // The event's value packs the channel and the target: 2*16+5 = 37 gives the caption "Channel 2,
  // Target 5".
  show_adapter_notice(windows.get(), kit::KitEvent(27502, 2 * 16 + 5));
  show_adapter_notice(windows.get(), kit::KitEvent(27512, 2 * 16 + 5));
  // Neither 27541 nor 27599 shows a box, because only two boxes exist afterwards.
  show_adapter_notice(windows.get(), kit::KitEvent(27541));
  show_adapter_notice(windows.get(), kit::KitEvent(27599));
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0], Boxes()[1]) << "27512 shows the box of 27502";
  EXPECT_EQ(backend.services.messageBoxes[0].caption, "Channel 2, Target 5");
  EXPECT_EQ(backend.services.messageBoxes[0].text, windows->String(32));
  // Four notices lead to exactly three redraws of the front window.
  EXPECT_EQ(peer->redisplayCount - redraws, 3);
  windows->Subtract(&window);
}

TEST(Conversions, LogicalDriveOfAnIcon) {
  // The pairs pin the mapping: 199 gives 0 while 200 stays 200; 201 and 216 drop 200; 237 and 260
  // drop 220; 5 is unchanged.
  const std::pair<int, int> cases[] = {{199, 0}, {5, 5}, {200, 200}, {201, 1}, {216, 16}, {237, 17}, {260, 40}};
  for (const auto& [value, drive] : cases) EXPECT_EQ(ld_number_of_icon(value), drive) << value;
}

TEST(Conversions, ADriveIsBusyWhileItsLogicalDriveShowsAnOperation) {
  // `ChannelCount` is set before the model gets its disks.
  ChannelCount = 4;
  AdapterModel model;
  configtest::AddDisk(model.current(), {0, 1}, 10'000);
  configtest::AddDisk(model.current(), {0, 2}, 10'000);
  configtest::AddDisk(model.current(), {1, 3}, 10'000);
  // Disks (0,1) and (0,2) belong to the logical drive. Disk (1,3) belongs to none.
  configtest::AddLd(model.current(), 1, {{{0, 1}, {0, 2}}}, 1000);
  struct Case {
    const char* what;
    LdMarks marks;
    int busy;
  } cases[] = {
      {"nothing runs", {}, 0},
      {"a check", {1, 0, 0, 0}, 1},
      {"an initialisation", {0, 1, 0, 0}, 1},
      {"added and never initialised", {0, -1, 0, 0}, 0},
      {"a migration", {0, 0, 1, 0}, 1},
      {"only an abort asked", {0, 0, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    // Each case sets the marks of logical drive index 0 before the two drives are checked.
    model.marks(0) = c.marks;
    EXPECT_EQ(device_in_busy_logical_drive(model, 0, 2), c.busy) << c.what;
    // A drive in no logical drive is never busy, whatever marks are set.
    EXPECT_EQ(device_in_busy_logical_drive(model, 1, 3), 0) << "a drive of no logical drive, " << c.what;
  }
}

TEST_F(ShellHelpersTest, ModelNamesAreCutAtTheFirstSuffixFound) {
  // The suffix table is searched in order, not by where a suffix appears in the name.
  std::strcpy(ModelSuffixes[0], "-A");
  std::strcpy(ModelSuffixes[1], "-");
  std::strcpy(ModelSuffixes[2], "Pro");
  // "-" appears earlier in the name, but "-A" is the first table entry found in it. The name is
  // cut there and " (2)" is appended.
  EXPECT_EQ(model_display_name("Raid-Pro-A 428", " (2)"), "Raid-Pro (2)") << "only the first entry of the table that occurs";
  EXPECT_EQ(model_display_name("Plain 100", ""), "Plain 100");
  // Each run of four x becomes four blanks. In the run of five, the fifth x is left.
  std::string text = "axxxxbxxxxxc";
  blank_placeholders(text);
  EXPECT_EQ(text, "a    b    xc");
}

}  // namespace

namespace {

TEST_F(ShellHelpersTest, EnableItemGreysMenuEntriesOnlyWithoutTheNonSelectableForm) {
  // The window is built from the default screen file published by the fixture.
  kit::UIW_WINDOW main("MAIN_RAID_WINDOW_KX");
  kit::UI_WINDOW_OBJECT* item = main.Find("WIZARD_ITEM");
  ASSERT_NE(item, nullptr);
  // With the fourth argument true, the item becomes unselectable and is not greyed.
  enable_item(&main, "WIZARD_ITEM", false, true);
  EXPECT_FALSE(item->Selectable());
  EXPECT_FALSE(item->HasStatus(kit::WOS_GREYED));
  enable_item(&main, "WIZARD_ITEM", true, false);
  EXPECT_TRUE(item->Selectable());
  // With the fourth argument false, disabling only greys the item, and the kit still counts it as
  // selectable.
  enable_item(&main, "WIZARD_ITEM", false, false);
  EXPECT_TRUE(item->Selectable()) << "still selectable to the kit";
  EXPECT_TRUE(item->HasStatus(kit::WOS_GREYED));
  // An unknown name changes nothing and must not fail.
  enable_item(&main, "NO_SUCH_ITEM", false, false);  // nothing happens
}

TEST_F(ShellHelpersTest, ConfirmBoxAsksWithCancelAsTheDefault) {
  // The first confirm returns the queued Cancel. The second finds the queue empty and returns OK.
  backend.services.messageAnswers.push_back(kit::MessageAnswer::Cancel);
  EXPECT_EQ(confirm_box(nullptr, "Logical Drive 1", "Delete"), ANSWER_CANCEL);
  EXPECT_EQ(confirm_box(nullptr, "Logical Drive 1", "Delete"), ANSWER_OK);
  const kit::MessageBoxRequest& box = backend.services.messageBoxes[0];
  // The text is "You have chosen: " plus the first argument and a full stop, then language string
  // 403 on its own line. The second argument becomes the caption.
  EXPECT_EQ(box.text, "You have chosen: Logical Drive 1.\n" + windows->String(403));
  EXPECT_EQ(box.caption, "Delete");
  EXPECT_EQ(box.defaultButton, 1);
  EXPECT_EQ(box.buttons, kit::MessageButtons::OkCancel);
}

TEST_F(ShellHelpersTest, UnusedChannelColumnsAreHatched) {
  // `ChannelCount` is a global, so it is saved here and restored after the cases.
  const std::int8_t saved = ChannelCount;
  struct Case {
    std::int8_t channels;
    const char* hatch;  // the recorded hatch call, or none
  } cases[] = {{4, nullptr}, {1, "hatch 101 1 399 99"}, {3, "hatch 301 1 399 99"}};
  for (const Case& c : cases) {
    ChannelCount = c.channels;
    backend.dcCalls().clear();
    hatch_unused_channels(1, 0, 0, 400, 100);
    std::string hatch;
    for (const kit::DrawCall& call : backend.dcCalls()) {
      // Only the rectangle before " style" is compared. The last hatch call recorded wins.
      if (call.call.rfind("hatch", 0) == 0) hatch = call.call.substr(0, call.call.find(" style"));
    }
    EXPECT_EQ(hatch, c.hatch ? c.hatch : "") << int{c.channels};
  }
  ChannelCount = saved;
}

}  // namespace

namespace {

TEST_F(ShellHelpersTest, ListSelectionHelpers) {
  kit::UIW_WINDOW window(KitDefinition("", kit::Region{0, 0, 199, 199}));
  auto* list = window.Add(std::make_unique<kit::UIW_VT_LIST>(kit::Region{0, 0, 99, 99}, 0, 0));
  list->SetName("DRIVES");
  for (const char* text : {"one", "two", "three"}) {
    list->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, text, 0, 0));
  }
  // After this call, item 1 is found under both kind 1 and kind 2.
  select_list_item(&window, "DRIVES", 1, 3);
  EXPECT_EQ(find_list_selection(&window, "DRIVES", 1), 1);
  EXPECT_EQ(find_list_selection(&window, "DRIVES", 2), 1);
  // This moves kind 2 to item 2 and clears kind 1, which the assertion message calls the current
  // mark.
  select_list_item(&window, "DRIVES", 2, 2);
  EXPECT_EQ(find_list_selection(&window, "DRIVES", 1), -1) << "the current mark was cleared";
  EXPECT_EQ(find_list_selection(&window, "DRIVES", 2), 2);

  // The 9s mark entries the call does not write.
  std::uint8_t flags[4] = {9, 9, 9, 9};
  // A last index of 3 goes past the three items. The call returns -1 but still writes 0, 0, 1 for
  // the items and leaves flags[3] alone.
  EXPECT_EQ(read_list_selection(&window, "DRIVES", flags, 3), -1) << "three items, last index 3";
  EXPECT_EQ((std::vector<int>{flags[0], flags[1], flags[2], flags[3]}), (std::vector<int>{0, 0, 1, 9}));
  EXPECT_EQ(read_list_selection(&window, "DRIVES", flags, 2), 0);
  // A list name that is not found gives -1 from both readers.
  EXPECT_EQ(read_list_selection(&window, "MISSING", flags, 2), -1);
  EXPECT_EQ(find_list_selection(&window, "MISSING", 1), -1);
}

}  // namespace

namespace {

// The two windows whose screen-file objects name the console's user functions.
struct AboutWindowUnderTest : kit::UIW_WINDOW, AboutClickCounter {
  // The window is built from the screen file. Its logo object names AboutFunction, which finds its
  // click count through AboutClickCounter.
  AboutWindowUnderTest() : kit::UIW_WINDOW("ABOUT_WINDOW") {}
  std::int32_t& AboutClicks() override { return clicks; }
  std::int32_t clicks = 0;
};
struct RateWindowUnderTest : kit::UIW_WINDOW, RebuildRateChoice {
  // The screen file binds HScrollBack to the scroll bar. That function reports the new rate
  // through RebuildRateChoice.
  RateWindowUnderTest() : kit::UIW_WINDOW("REBUILDRATE") {}
  void SetCurrentRate(std::int32_t value) override { rate = value; }
  std::int32_t rate = -1;
};

TEST_F(ShellHelpersTest, TheFourthClickInTheAboutWindowPutsItsEventOnce) {
  AboutWindowUnderTest about;
  kit::UI_WINDOW_OBJECT* logo = about.Find("ABOUT_LOGO");
  ASSERT_NE(logo, nullptr);
  ASSERT_EQ(logo->UserFunctionOf(), &AboutFunction) << "bound by name from the screen file";
  kit::KitEvent none;
  // Only a selection counts as a click, so a redisplay call is returned unchanged.
  EXPECT_EQ(AboutFunction(logo, none, kit::S_REDISPLAY), kit::S_REDISPLAY) << "not a selection: not counted";
  std::vector<int> put_after;
  for (int click = 1; click <= 6; ++click) {
    logo->Activate();
    kit::KitEvent event;
    while (events->Get(event, kit::GetMode::NoWait) == 0) put_after.push_back(click * 100000 + event.type);
  }
  EXPECT_EQ(about.clicks, 6);
  // Clicks go on counting to 6, but only the fourth puts an event, and only once.
  EXPECT_EQ(put_after, std::vector<int>{4 * 100000 + 30001});
}

TEST_F(ShellHelpersTest, ScrollingTheRebuildRateWritesTheNewValueOverTheOld) {
  RateWindowUnderTest window;
  auto* bar = window.FindAs<kit::UIW_SCROLL_BAR>("HSCROLL_OBJECT");
  const kit::UI_WINDOW_OBJECT* field = window.Find("RATE_STATE");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(bar->UserFunctionOf(), &HScrollBack);
  // The rate starts at 30. The cases step 1 per line and 10 per page, and the thumb sets 100.
  bar->SetScroll({30, 0, 100, 10, 1});
  // `at` is the field's top-left corner, where both text calls draw.
  const std::string at = std::to_string(field->GetRegion().left) + " " + std::to_string(field->GetRegion().top);
  struct Case {
    int type;
    int thumb;
    int rate;
  } cases[] = {{kit::SCROLL_LINE_RIGHT, 0, 31}, {kit::SCROLL_PAGE_RIGHT, 0, 41}, {kit::SCROLL_LINE_LEFT, 0, 40},
               {kit::SCROLL_PAGE_LEFT, 0, 30}, {kit::SCROLL_THUMB, 100, 100}};
  for (const Case& c : cases) {
    backend.dcCalls().clear();
    bar->Scrolled(c.type, c.thumb);
    EXPECT_EQ(window.rate, c.rate) << c.type;
    ASSERT_EQ(backend.dcCalls().size(), 2u) << c.type;
    // Each scroll first draws "10000" in the colour of its own background, covering the old value.
    // It then writes the new rate between blanks.
    EXPECT_EQ(backend.dcCalls()[0].call, "textout " + at + " \"10000\" C0C0C0 on C0C0C0");
    EXPECT_EQ(backend.dcCalls()[1].call, "textout " + at + " \" " + std::to_string(c.rate) + " \" 0000FF");
  }
  // Only scrolls count.
  backend.dcCalls().clear();
  // A selection event is not a scroll, so its current value of 7 is ignored. The rate stays 100
  // and nothing is drawn.
  kit::KitEvent pressed(kit::L_SELECT);
  pressed.scroll.current = 7;
  EXPECT_EQ(HScrollBack(bar, pressed, kit::L_SELECT), kit::L_SELECT);
  EXPECT_EQ(window.rate, 100);
  EXPECT_TRUE(backend.dcCalls().empty());
}

// A main window that answers -1 (not now) to the first delivery of one drive's notification.
class RefusingMainWindow : public ConsoleWindow {
 public:
  RefusingMainWindow() : ConsoleWindow(KitDefinition("", kit::Region{0, 0, 199, 99})) {}
  RequestQueue& Queue() override { return queue; }
  StatusBar& Status() override { return bar; }
  void RefreshView(int) override {}
  void QueryReconstruction() override {}
  void RefreshStates() override {}
  int MayExit() override { return 1; }
  // Records each delivery's rawCode. It returns -1 only for the first delivery matching
  // `refuse_once`.
  int Event(const kit::KitEvent& event) override {
    delivered.push_back(event.rawCode);
    if (event.rawCode == refuse_once) {
      // Clearing `refuse_once` makes the refusal happen only once.
      refuse_once = -1;
      return -1;
    }
    return event.type;
  }
  RequestQueue queue;
  StatusBar bar{2, 70};
  std::vector<int> delivered;
  int refuse_once = -1;
};

TEST_F(ShellHelpersTest, ANotificationTheMainWindowCannotTakeYetComesAgainAfterThoseBehindIt) {
  NotifyQueue notifications;
  set_notify_queue(&notifications);
  for (int channel = 1; channel <= 3; ++channel) {
    NotifyRecord record;
    record.code = NOTIFY_DRIVE_STATE;
    record.event_code = 26501;
    // Each record's `first` comes back to the window as `rawCode`, which gives 1, 2 and 3.
    record.first = channel;
    post_notification(record);
  }
  RefusingMainWindow main;
  main.refuse_once = 1;
  // Five passes cover three deliveries, one repeat of the refused record and one spare pass on the
  // empty queue.
  for (int pass = 0; pass < 5; ++pass) deliver_notification(*windows, main);
  // The refused record 1 is retried only after 2 and 3, and it is not delivered twice on success.
  EXPECT_EQ(main.delivered, (std::vector<int>{1, 2, 3, 1}));
  EXPECT_TRUE(notifications.empty());
  set_notify_queue(nullptr);
}

// A notice that a command's busy wait hands on (dispatch_in_wait) is not shown inside that
// wait, but by the main loop's next pass, once.
TEST_F(ShellHelpersTest, AnAdapterNoticeMetByABusyWaitIsShownByTheNextPass) {
  constexpr int kRebuildFailedNotice = 27502;
  // Inside a wait the notice is held back, so no box appears yet.
  dispatch_in_wait(kit::KitEvent(kRebuildFailedNotice));
  EXPECT_TRUE(backend.services.messageBoxes.empty());
  RefusingMainWindow main;
  // Two passes show the notice only once. The box carries language string 32, the same text 27502
  // shows elsewhere.
  main_loop_pass(*windows, main, kit::KitEvent(kit::S_WAKE));
  main_loop_pass(*windows, main, kit::KitEvent(kit::S_WAKE));
  ASSERT_EQ(backend.services.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.services.messageBoxes[0].text, windows->String(32));
}

}  // namespace
