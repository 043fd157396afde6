// Waits inside native modal loops (message boxes, popup menus, file and print dialogs): the
// kit's timers and the window system's messages go on reaching the windows, while the
// program's own events wait for its loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/platform/kit/kit_fixture.h"
#include "tests/support/kit_definition.h"

using namespace kit;

namespace {

// A window that records the raw messages it gets (and the other event types as such) and can
// run a hook on its timer.
class TickWindow : public UIW_WINDOW {
 public:
  TickWindow() : UIW_WINDOW(KitDefinition("TICKS", Region{0, 0, 199, 99})) {}
  int Event(const KitEvent& event) override {
    if (event.type == E_RAW) {
      messages.push_back(event.message.message);
      if (event.message.message == WM_TIMER && onTick) onTick();
      return 0;
    }
    types.push_back(event.type);
    return UIW_WINDOW::Event(event);
  }
  int Count(std::uint32_t message) const { return static_cast<int>(std::count(messages.begin(), messages.end(), message)); }

  std::vector<std::uint32_t> messages;
  std::vector<int> types;
  std::function<void()> onTick;
};

class CountingPoller : public InputDevice {
 public:
  CountingPoller() : InputDevice(80, D_ON) {}
  void Poll() override { ++polls; }
  bool Polls() const override { return true; }
  int polls = 0;
};

struct ModalCase {
  const char* what;
  std::function<void(ScriptedServices&)> open;
};

const ModalCase kModalLoops[] = {
    {"message box", [](ScriptedServices& s) { s.Show(MessageBoxRequest{}); }},
    {"popup menu", [](ScriptedServices& s) { s.Track(0, Point{}, {}); }},
    {"file dialog",
     [](ScriptedServices& s) {
       std::string path;
       s.Run(FileDialogRequest{}, path);
     }},
    {"print dialog", [](ScriptedServices& s) { s.Begin(0); }},
};

}  // namespace

class ModalWaitTest : public KitTest {
 protected:
  // A window on screen whose timer 1 ticks every 500 ms.
  TickWindow* AddTickingWindow() {
    auto* window = new TickWindow();
    windows->Add(window);
    events->SetTimer(window->Handle(), 1, 500);
    return window;
  }
};

TEST_F(ModalWaitTest, TimersAndWindowSystemMessagesGoOnWhileTheProgramsEventsWait) {
  for (const ModalCase& c : kModalLoops) {
    SCOPED_TRACE(c.what);
    TickWindow* window = AddTickingWindow();
    window->types.clear();  // its creation
    // Waiting when the loop opens: a program's event, and a message of the window system.
    events->Put(KitEvent(27504));
    events->Put(RawEvent(window->Handle(), WM_POWERBROADCAST, 7));
    // Arriving while it is open: input.
    backend.QueueInput(RawEvent(window->Handle(), WM_MOUSEMOVE));

    backend.services.modalOpenMs = 2000;
    c.open(backend.services);
    backend.services.modalOpenMs = 0;

    EXPECT_EQ(window->Count(WM_TIMER), 4);  // a tick every 500 ms of the 2 s
    EXPECT_EQ(window->Count(WM_POWERBROADCAST), 1);
    EXPECT_EQ(window->Count(WM_MOUSEMOVE), 1);
    EXPECT_TRUE(window->types.empty());
    // The program's event is still there for its own loop, and nothing else is.
    const std::vector<KitEvent> left = Drain();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].type, 27504);

    events->KillTimer(window->Handle(), 1);
    windows->Subtract(window);
    delete window;
  }
}

// The main window kills its timer around a run of its queue, so that no run starts inside
// another: a box its tick opens meanwhile gets no tick of it, not even one already waiting.
TEST_F(ModalWaitTest, ATimerKilledAroundABoxItsTickOpensSendsNoTickInside) {
  TickWindow* window = AddTickingWindow();
  int depth = 0, deepest = 0, boxes = 0;
  window->onTick = [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    events->KillTimer(window->Handle(), 1);
    ++boxes;
    backend.services.Show(MessageBoxRequest{});
    events->SetTimer(window->Handle(), 1, 500);
    --depth;
  };
  backend.services.modalOpenMs = 1200;
  backend.services.Show(MessageBoxRequest{});  // a tick at 500, whose box lasts past this one's end
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(boxes, 1);

  // A tick that waits in the queue when its timer is killed never arrives.
  backend.services.modalOpenMs = 0;
  window->onTick = nullptr;
  events->Put(KitEvent(14001));
  backend.AdvanceMs(600);
  KitEvent taken;
  ASSERT_EQ(events->Get(taken, GetMode::NoWait), 0);  // queues the tick behind 14001
  EXPECT_EQ(taken.type, 14001);
  EXPECT_EQ(events->Size(), 1u);
  events->KillTimer(window->Handle(), 1);
  EXPECT_TRUE(Drain().empty());
}

// A box that the keep-alive's own work opens (a failed adapter call's notice in a tick whose
// timer stays on) does not keep alive itself: no tick opens the next box inside it. The boxes
// come one after the other, each after the last was answered.
TEST_F(ModalWaitTest, ABoxThatATickOpensGetsNoTickInside) {
  TickWindow* window = AddTickingWindow();
  int depth = 0, deepest = 0, boxes = 0;
  window->onTick = [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    ++boxes;
    backend.services.modalOpenMs = 1200;
    backend.services.Show(MessageBoxRequest{});
    --depth;
  };
  backend.services.modalOpenMs = 2500;
  backend.services.Show(MessageBoxRequest{});
  // Ticks at 500 and 1700: each box waits 1200 ms for its answer, then the tick due meanwhile
  // opens the next; the first box has closed (at 2500) when the second is answered.
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(boxes, 2);
  events->KillTimer(window->Handle(), 1);
}

// While the timer is off (start-up, a server switch) the poll device keeps the session
// alive: a box open then polls it too.
TEST_F(ModalWaitTest, APollingDeviceIsPolledWhileABoxIsOpen) {
  CountingPoller poller;
  events->Add(&poller);
  backend.services.modalOpenMs = 100;
  backend.services.Show(MessageBoxRequest{});
  EXPECT_GE(poller.polls, 50);
  events->Subtract(&poller);
}

// A poll that opens a box (a keep-alive whose call fails and says so) is not polled again from
// inside that box: each box's wait would poll it once more and open the next box, without end.
TEST_F(ModalWaitTest, APollThatOpensABoxIsNotPolledInsideIt) {
  struct BoxOpeningPoller : CountingPoller {
    explicit BoxOpeningPoller(ScriptedServices& s) : services(s) {}
    void Poll() override {
      ++polls;
      ++depth;
      deepest = std::max(deepest, depth);
      if (polls == 1) {
        const std::int64_t outer = services.modalOpenMs;
        services.modalOpenMs = 20;  // closes well before the box that polled it
        services.Show(MessageBoxRequest{});
        services.modalOpenMs = outer;
      }
      --depth;
    }
    ScriptedServices& services;
    int depth = 0, deepest = 0;
  } poller(backend.services);
  events->Add(&poller);
  backend.services.modalOpenMs = 100;
  backend.services.Show(MessageBoxRequest{});
  EXPECT_EQ(poller.deepest, 1);
  EXPECT_GE(poller.polls, 2) << "polled again once its own box has closed";
  events->Subtract(&poller);
}
