// The window manager: front window, dispatch, the close and exit rules, and the modal waits
// that see -1 when their window leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window_lifetime.h"
#include "tests/platform/kit/kit_fixture.h"
#include "tests/support/kit_definition.h"
#include "tests/support/headless_peer.h"

using namespace kit;

namespace {

// A window that records its events and its deletion, and runs a hook on one event type.
class ProbeWindow : public UIW_WINDOW {
 public:
  ProbeWindow(std::string name, bool* deleted = nullptr, std::uint32_t advanced = 0)
      : UIW_WINDOW(KitDefinition(name, Region{0, 0, 199, 99})), deleted_(deleted) {
    SetName(std::move(name));
    SetAdvancedFlags(advanced);
  }
  ~ProbeWindow() override {
    if (deleted_ != nullptr) *deleted_ = true;
  }
  int Event(const KitEvent& event) override {
    seen.push_back(event.type);
    if (hook && event.type == hookType) return hook(event);
    if (swallowClose && event.type == S_CLOSE) return S_CLOSE;
    return UIW_WINDOW::Event(event);
  }

  std::vector<int> seen;
  int hookType = 0;
  std::function<int(const KitEvent&)> hook;
  bool swallowClose = false;

 private:
  bool* deleted_;
};

// The console's modal wait: take events, return a listed code, dispatch the rest, and answer
// -1 once the window is no longer managed.
int WaitForEvents(EventManager& events, WindowManager& windows, UIW_WINDOW* window, std::vector<int> codes) {
  do {
    KitEvent event;
    if (events.Get(event) != 0) return -2;  // nothing more can come (a test fault)
    for (int code : codes) {
      if (event.type == code) return code;
    }
    windows.Event(event);
  } while (windows.Contains(window));
  return S_WINDOW_LEFT;
}

}  // namespace

using WindowManagerTest = KitTest;

TEST_F(WindowManagerTest, AddedWindowsComeToTheFrontAndGetTheirPeers) {
  auto* first = new ProbeWindow("FIRST");
  auto* second = new ProbeWindow("SECOND");
  windows->Add(first);
  windows->Add(second);
  EXPECT_EQ(windows->First(), second);
  EXPECT_TRUE(first->Realized());
  EXPECT_EQ(first->seen, (std::vector<int>{S_CREATE}));

  windows->MakeActive(first);
  EXPECT_EQ(windows->First(), first);
  // Events without a target go to the front window.
  windows->Event(KitEvent(14001));
  EXPECT_EQ(first->seen.back(), 14001);
  EXPECT_NE(second->seen.back(), 14001);

  windows->Subtract(first);
  EXPECT_FALSE(first->Realized());
  EXPECT_EQ(first->seen.back(), S_REMOVED);
  EXPECT_EQ(windows->First(), second);
  delete first;
}

TEST_F(WindowManagerTest, TargetedAndRawEventsReachTheirWindowBehindTheFront) {
  auto* main = new ProbeWindow("MAIN");
  auto* button = main->Add(std::make_unique<UIW_BUTTON>(10, 10, 80, "OK", BTF_SEND_VALUE, 0, nullptr, 14001));
  auto* dialog = new ProbeWindow("DIALOG");
  windows->Add(main);
  windows->Add(dialog);

  KitEvent targeted(15031);
  targeted.target = main;
  windows->Event(targeted);
  EXPECT_EQ(main->seen.back(), 15031);

  // A click on the main window's button is the main window's event, and its base handler
  // hands it to the button, whose peer performs the native processing.
  windows->Event(RawEvent(button->Handle(), WM_LBUTTONDOWN));
  EXPECT_EQ(main->seen.back(), E_RAW);
  EXPECT_EQ(HeadlessPeerOf(*button)->replayed, (std::vector<std::uint32_t>{WM_LBUTTONDOWN}));
  EXPECT_EQ(dialog->seen, (std::vector<int>{S_CREATE}));

  // What the click then does (the button's event) is the main window's too.
  button->Activate();
  KitEvent pressed;
  ASSERT_EQ(events->Get(pressed, GetMode::NoWait), 0);
  windows->Event(pressed);
  EXPECT_EQ(main->seen.back(), 14001);
  EXPECT_EQ(dialog->seen, (std::vector<int>{S_CREATE}));
}

// The window the user activates (the window system's activation, or a press in it) is the
// front window from then on, so the events its handling puts reach it; other input leaves the
// order alone. Its native window is not activated again (no activation loop).
TEST_F(WindowManagerTest, TheWindowTheUserActivatesComesToTheFront) {
  auto* main = new ProbeWindow("MAIN");
  auto* button = main->Add(std::make_unique<UIW_BUTTON>(10, 10, 80, "OK", BTF_SEND_VALUE, 0, nullptr, 14001));
  auto* about = new ProbeWindow("ABOUT");
  windows->Add(main);
  windows->Add(about);
  const auto partOfMain = [&](std::uint32_t message, std::uintptr_t wParam) {
    return RawEvent(button->Handle(), message, wParam);
  };
  const auto frameOfMain = [&](std::uint32_t message, std::uintptr_t wParam) {
    return RawEvent(main->Handle(), message, wParam);
  };
  struct Case {
    const char* what;
    KitEvent event;
    bool activates;
  };
  const Case cases[] = {
      {"activated by the window system", frameOfMain(WM_ACTIVATE, WA_ACTIVE), true},
      {"activated by a click", frameOfMain(WM_ACTIVATE, WA_CLICKACTIVE), true},
      {"deactivated", frameOfMain(WM_ACTIVATE, WA_INACTIVE), false},
      {"left press on a child", partOfMain(WM_LBUTTONDOWN, 0), true},
      {"right press on a child", partOfMain(WM_RBUTTONDOWN, 0), true},
      {"double click", partOfMain(WM_LBUTTONDBLCLK, 0), true},
      {"press on the frame", frameOfMain(WM_NCLBUTTONDOWN, 0), true},
      {"press in a list box", frameOfMain(WM_PARENTNOTIFY, WM_LBUTTONDOWN), true},
      {"list box created", frameOfMain(WM_PARENTNOTIFY, WM_CREATE), false},
      {"release", partOfMain(WM_LBUTTONUP, 0), false},
      {"mouse move", partOfMain(WM_MOUSEMOVE, 0), false},
      {"key", KeyEvent(button->Handle(), 'A'), false},
      {"timer", frameOfMain(WM_TIMER, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    windows->MakeActive(about);
    const int nativeActivations = HeadlessPeerOf(*main)->activations;
    windows->Event(c.event);
    EXPECT_EQ(windows->First(), c.activates ? static_cast<UIW_WINDOW*>(main) : about);
    EXPECT_EQ(HeadlessPeerOf(*main)->activations, nativeActivations);
    // An untargeted event reaches the window the user sees active.
    windows->Event(KitEvent(25120));
    EXPECT_EQ((c.activates ? main : about)->seen.back(), 25120);
  }

  // A targeted event still reaches its target behind the front, and an activation of a
  // window that already left changes nothing.
  windows->MakeActive(main);
  KitEvent targeted(15031);
  targeted.target = about;
  windows->Event(targeted);
  EXPECT_EQ(about->seen.back(), 15031);
  EXPECT_EQ(windows->First(), main);
  windows->Subtract(about);
  windows->Event(RawEvent(about->Handle(), WM_ACTIVATE, WA_ACTIVE));
  EXPECT_EQ(windows->First(), main);
  delete about;
}

TEST_F(WindowManagerTest, CloseTakesOutTheFrontWindowAndDeletesItUnlessNoDestroy) {
  struct Case {
    const char* name;
    std::uint32_t advanced;
    bool deleted;
  };
  for (const Case& c : {Case{"kit deletes", 0, true}, Case{"caller deletes", WOAF_NO_DESTROY, false}}) {
    SCOPED_TRACE(c.name);
    bool deleted = false;
    auto* keeper = new ProbeWindow("KEEPER");
    auto* closing = new ProbeWindow("CLOSING", &deleted, c.advanced);
    windows->Add(keeper);
    windows->Add(closing);
    EXPECT_EQ(windows->Event(KitEvent(S_CLOSE)), S_CLOSE);
    EXPECT_FALSE(windows->Contains(closing));
    EXPECT_EQ(windows->First(), keeper);
    EXPECT_EQ(deleted, c.deleted);
    if (!c.deleted) delete closing;
    windows->Subtract(keeper);
    delete keeper;
  }
}

TEST_F(WindowManagerTest, AWindowThatSwallowsCloseStays) {
  auto* mdi = new ProbeWindow("MDI_WINDOW");
  mdi->swallowClose = true;
  windows->Add(mdi);
  EXPECT_EQ(windows->Event(KitEvent(S_CLOSE)), S_CLOSE);
  EXPECT_TRUE(windows->Contains(mdi));
}

TEST_F(WindowManagerTest, TheCloseBoxBecomesTheKitCloseOfItsWindow) {
  bool deleted = false;
  auto* other = new ProbeWindow("OTHER");
  auto* boxed = new ProbeWindow("BOXED", &deleted);
  windows->Add(boxed);
  windows->Add(other);  // in front of the window whose close box is pressed
  windows->Event(RawEvent(boxed->Handle(), WM_CLOSE));
  const auto queued = Drain();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].type, S_CLOSE);
  EXPECT_EQ(windows->Event(queued[0]), S_CLOSE);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(windows->Contains(other));
}

TEST_F(WindowManagerTest, ACloseForAWindowThatAlreadyLeftClosesNothingElse) {
  auto* front = new ProbeWindow("FRONT");
  auto* gone = new ProbeWindow("GONE", nullptr, WOAF_NO_DESTROY);
  windows->Add(front);
  windows->Add(gone);
  windows->Event(RawEvent(gone->Handle(), WM_CLOSE));  // its close box; the close is queued
  windows->Subtract(gone);                              // its owner takes it out first
  const auto queued = Drain();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(windows->Event(queued[0]), S_WAKE);
  EXPECT_TRUE(windows->Contains(front));
  EXPECT_EQ(std::count(front->seen.begin(), front->seen.end(), S_CLOSE), 0);
  delete gone;
}

TEST_F(WindowManagerTest, CloseOfTheMainWindowAsksTheExitFunction) {
  auto* main = new ProbeWindow("MAIN_RAID_WINDOW_KX");
  windows->Add(main);
  windows->SetMainWindow(main);
  int answer = S_WAKE;
  int asked = 0;
  windows->SetExitFunction([&](EventManager&, WindowManager&) {
    ++asked;
    return answer;
  });
  EXPECT_EQ(windows->Event(KitEvent(S_CLOSE)), S_WAKE);  // "go on"
  EXPECT_TRUE(windows->Contains(main));
  answer = L_EXIT;
  EXPECT_EQ(windows->Event(KitEvent(S_CLOSE)), L_EXIT);
  EXPECT_EQ(asked, 2);
  // The main window never saw the close itself.
  EXPECT_EQ(std::count(main->seen.begin(), main->seen.end(), S_CLOSE), 0);
}

TEST_F(WindowManagerTest, WithNoWindowLeftTheAnswerIsMinusThree) {
  EXPECT_EQ(windows->Event(KitEvent(14001)), S_NO_WINDOW);
  auto* last = new ProbeWindow("LAST");
  windows->Add(last);
  EXPECT_EQ(windows->Event(KitEvent(S_CLOSE)), S_NO_WINDOW);
}

TEST_F(WindowManagerTest, AModalWaitAnswersMinusOneWhenItsWindowIsClosedByAnotherEvent) {
  auto* main = new ProbeWindow("MAIN");
  auto* dialog = new ProbeWindow("DIALOG", nullptr, WOAF_NO_DESTROY);
  windows->Add(main);
  windows->Add(dialog);
  events->Put(KitEvent(15013));   // not listed: dispatched to the dialog
  events->Put(KitEvent(S_CLOSE)); // closes the dialog
  events->Put(KitEvent(14001));   // would have been the answer
  EXPECT_EQ(WaitForEvents(*events, *windows, dialog, {14001, 14002}), S_WINDOW_LEFT);
  EXPECT_EQ(dialog->seen, (std::vector<int>{S_CREATE, 15013, S_CLOSE, S_REMOVED}));
  delete dialog;  // the caller deletes what it waited on
  // With the window still there, a listed code comes back undispatched.
  auto* second = new ProbeWindow("SECOND", nullptr, WOAF_NO_DESTROY);
  windows->Add(second);
  EXPECT_EQ(WaitForEvents(*events, *windows, second, {14001, 14002}), 14001);
  EXPECT_EQ(second->seen, (std::vector<int>{S_CREATE}));
  windows->Subtract(second);
  delete second;
}

TEST_F(WindowManagerTest, AWindowClosedInsideItsOwnHandlerIsDeletedOnlyAfterTheDispatch) {
  bool deleted = false;
  bool aliveAfterNestedLoop = false;
  auto* main = new ProbeWindow("MAIN");
  auto* window = new ProbeWindow("PHY_PROP", &deleted);
  windows->Add(main);
  windows->Add(window);
  // 21050 runs a nested loop (as a command wait does) in which the window's close arrives.
  window->hookType = 21050;
  window->hook = [&](const KitEvent&) {
    events->Put(KitEvent(S_CLOSE));
    KitEvent event;
    events->Get(event);
    windows->Event(event);
    aliveAfterNestedLoop = !deleted;
    return 21050;
  };
  windows->Event(KitEvent(21050));
  EXPECT_TRUE(aliveAfterNestedLoop);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(windows->Contains(window));
}

// A box that a window opened outlives the window: what runs while the box is open deletes
// the window (or the window that hosts it); the box's answer is dropped, the code after the
// box still finds its window, which goes once the dispatch has returned. A window that is not
// the box's takes its answer with it.
TEST_F(WindowManagerTest, ABoxOutlivesTheWindowThatOpenedIt) {
  enum class Box { OkCancel, YesNo, OkOnly, File, Menu };
  enum class Goes { Itself, Host, Other };
  struct Case {
    const char* name;
    Box box;
    bool namedOwner;  // the box names its owner; else it is the window whose event runs
    Goes goes;
    int answer;       // what the window got: the box's answer, true/false, the command
  };
  const Case cases[] = {
      {"confirmation, window ended", Box::OkCancel, true, Goes::Itself, static_cast<int>(MessageAnswer::Cancel)},
      {"confirmation of a hosted window, host ended", Box::OkCancel, true, Goes::Host,
       static_cast<int>(MessageAnswer::Cancel)},
      {"question without owner, window ended", Box::YesNo, false, Goes::Itself, static_cast<int>(MessageAnswer::No)},
      {"notice without owner, host ended", Box::OkOnly, false, Goes::Host, static_cast<int>(MessageAnswer::Ok)},
      {"file dialog, window ended", Box::File, true, Goes::Itself, 0},
      {"popup menu, host ended", Box::Menu, true, Goes::Host, 0},
      {"confirmation, another window ended", Box::OkCancel, true, Goes::Other, static_cast<int>(MessageAnswer::Ok)},
      {"popup menu, another window ended", Box::Menu, false, Goes::Other, 4711},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool windowDeleted = false, hostDeleted = false, otherDeleted = false;
    auto* host = new ProbeWindow("HOST", &hostDeleted);
    auto* window = new ProbeWindow("PD_PROG_17", &windowDeleted);  // hosted in HOST
    auto* other = new ProbeWindow("OTHER", &otherDeleted);
    host->Add(window);
    windows->Add(other);
    windows->Add(host);
    UIW_WINDOW* goes = c.goes == Goes::Itself ? window : c.goes == Goes::Host ? host : other;
    backend.services.whileOpen = [&] {
      if (goes->Parent() != nullptr) {
        goes->Parent()->Subtract(goes);
      } else {
        windows->Subtract(goes);
      }
      DeleteWindow(goes);
    };
    backend.services.messageAnswers = {c.box == Box::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok};
    backend.services.fileDialogPaths = {"/tmp/chosen.cfg"};
    backend.services.popupCommands = {4711};
    int got = -1;
    bool aliveAfterBox = false;
    window->hookType = 21050;
    window->hook = [&](const KitEvent&) {
      const NativeWindow owner = c.namedOwner ? window->Handle() : 0;
      const Services services = CurrentBackend().GetServices();
      MessageBoxRequest request;
      request.owner = owner;
      std::string path;
      switch (c.box) {
        case Box::OkCancel: request.buttons = MessageButtons::OkCancel; break;
        case Box::YesNo: request.buttons = MessageButtons::YesNo; break;
        case Box::OkOnly: break;
        case Box::File: {
          FileDialogRequest dialog;
          dialog.owner = owner;
          got = services.fileDialog->Run(dialog, path) ? 1 : 0;
          break;
        }
        case Box::Menu: {
          PopupEntry rebuild;
          rebuild.command = 4711;
          got = static_cast<int>(services.popupMenu->Track(owner, Point{}, {rebuild}));
          break;
        }
      }
      if (c.box != Box::File && c.box != Box::Menu) got = static_cast<int>(services.messageBox->Show(request));
      aliveAfterBox = !windowDeleted && window->Name() == "PD_PROG_17";
      return 21050;
    };
    KitEvent pressed(21050);
    pressed.target = window;
    windows->Event(pressed);
    EXPECT_EQ(got, c.answer);
    EXPECT_TRUE(aliveAfterBox);
    EXPECT_TRUE(otherDeleted == (c.goes == Goes::Other));
    EXPECT_TRUE(hostDeleted == (c.goes == Goes::Host));
    EXPECT_TRUE(windowDeleted == (c.goes != Goes::Other));
    if (!hostDeleted) {
      windows->Subtract(host);
      delete host;
    }
    if (!otherDeleted) {
      windows->Subtract(other);
      delete other;
    }
    backend.services.whileOpen = nullptr;
  }
}

// A window whose deletion waits for a box is deleted by its owner first (a modal window's
// caller that saw it leave): the waiting deletion is void, nothing is deleted twice.
TEST_F(WindowManagerTest, AWaitingDeletionGivesWayToTheOwnersOwn) {
  bool deleted = false;
  auto* dialog = new ProbeWindow("PERF_LOG_DRV_SEL", &deleted, WOAF_NO_DESTROY);
  windows->Add(dialog);
  {
    const BoxScope box(0);
    windows->Subtract(dialog);
    DeleteWindow(dialog);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(DeletionPending(dialog));
    delete dialog;  // its caller's own deletion
    EXPECT_TRUE(deleted);
  }
  EXPECT_FALSE(DeletionPending(dialog));
}

// The program's end from inside a box (the console's teardown, which never returns to the code
// below it): the window whose deletion waits goes first, while the window it refers to (its
// host) still lives, and a window taken out afterwards goes at once. In a process of its own:
// the end is for good.
TEST_F(WindowManagerTest, AtTheEndAWaitingDeletionGoesBeforeTheWindowsItRefersTo) {
  const auto end = [this] {
    bool hostDeleted = false, guestDeleted = false;
    auto* host = new ProbeWindow("HOST", &hostDeleted);
    auto* guest = new ProbeWindow("GUEST", &guestDeleted);
    windows->Add(host);
    windows->Add(guest);
    const BoxScope box(0);
    windows->Subtract(guest);
    DeleteWindow(guest);
    const bool waited = !guestDeleted && DeletionPending(guest);
    EndWaitingDeletions();
    const bool hostAliveAtGuestsEnd = guestDeleted && !hostDeleted;
    windows->Subtract(host);
    DeleteWindow(host);
    std::_Exit(waited && hostAliveAtGuestsEnd && hostDeleted ? 0 : 1);
  };
  EXPECT_EXIT(end(), ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowManagerTest, AnOwnerMayDeleteAManagedWindowDirectly) {
  auto* window = new ProbeWindow("OWNED");
  auto* main = new ProbeWindow("MAIN");
  windows->Add(window);
  windows->Add(main);
  windows->SetMainWindow(window);
  delete window;
  EXPECT_FALSE(windows->Contains(window));
  EXPECT_EQ(windows->MainWindow(), nullptr);
  EXPECT_EQ(windows->Windows().size(), 1u);
}

TEST_F(WindowManagerTest, CenterPlacesTheWindowInTheMiddleOfTheScreen) {
  auto* window = new ProbeWindow("CENTRED");
  windows->Center(window);
  const Region region = window->GetRegion();
  EXPECT_EQ(region.Width(), 200);
  EXPECT_EQ(region.left, (1280 - 200) / 2);
  EXPECT_EQ(region.top, (1024 - 100) / 2);
  delete window;
}

// A user's action on an object is the event of the window that holds the object, as
// WM_COMMAND goes to the control's parent: a window hosted inside another managed window (an
// MDI child, a pane) gets it itself, whichever window is in front, and its host never sees it.
TEST_F(WindowManagerTest, AnActionGoesToTheWindowThatHoldsItsObject) {
  auto* main = new ProbeWindow("MAIN");
  auto* mainButton = main->Add(std::make_unique<UIW_BUTTON>(10, 10, 80, "Go", BTF_SEND_VALUE, 0, nullptr, 15031));
  auto* host = new ProbeWindow("HOST");
  auto* hostItem = host->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "Tile", BTF_SEND_VALUE, 0, nullptr, 26610));
  auto* hosted = host->Add(std::make_unique<ProbeWindow>("HOSTED"));
  auto* abort = hosted->Add(std::make_unique<UIW_BUTTON>(10, 10, 80, "Abort", BTF_SEND_VALUE, 0, nullptr, 14002));
  auto* group = hosted->Add(std::make_unique<UIW_GROUP>(Region{0, 40, 99, 99}, "Test"));
  auto* radio = group->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "Quick", BTF_SEND_VALUE, 0, nullptr, 28108));
  auto* list = hosted->Add(std::make_unique<UIW_VT_LIST>(Region{100, 0, 199, 99}, 0, 0));
  list->SetValue(25005);
  auto* line = list->Add(std::make_unique<UIW_STRING>(0, 0, 80, "LD 0", 0, 0, 0));
  auto* dialog = new ProbeWindow("DIALOG");
  windows->Add(main);
  windows->Add(host);
  windows->Add(dialog);  // in front of both

  struct Case {
    const char* what;
    std::function<void()> act;
    int type;
    ProbeWindow* receiver;
  };
  const Case cases[] = {
      {"a button of a window behind the front", [&] { mainButton->Activate(); }, 15031, main},
      {"the host's own menu item", [&] { hostItem->Activate(); }, 26610, host},
      {"the button of a hosted window", [&] { abort->Activate(); }, 14002, hosted},
      {"a button in a group of a hosted window", [&] { radio->Activate(); }, 28108, hosted},
      {"a line chosen in a list of a hosted window", [&] { list->Choose(line); }, 25005, hosted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (ProbeWindow* window : {main, host, hosted, dialog}) window->seen.clear();
    c.act();
    EXPECT_EQ(RunUntilIdle(), 1);
    for (ProbeWindow* window : {main, host, hosted, dialog}) {
      EXPECT_EQ(window->seen, window == c.receiver ? std::vector<int>{c.type} : std::vector<int>{}) << window->Name();
    }
    EXPECT_EQ(windows->First(), dialog);
  }

  // A hosted window deleted while its event waited gets nothing, and nothing else gets it.
  abort->Activate();
  host->Subtract(hosted);
  delete hosted;
  host->seen.clear();
  dialog->seen.clear();
  EXPECT_EQ(RunUntilIdle(), 1);
  EXPECT_TRUE(host->seen.empty());
  EXPECT_TRUE(dialog->seen.empty());
}
