// The property windows, the channel view and the enclosure windows drawn by the kit's Qt
// backend (offscreen) over an emulated 4-channel adapter; a picture of each.
#include <QCoreApplication>
#include <fstream>
#include <memory>

#include "console/config/model_queries.h"
#include "console/ui/message_helpers.h"
#include "console/views/adapter_windows.h"
#include "console/views/channel_view.h"
#include "console/views/logical_property_window.h"
#include "console/views/physical_property_window.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/ui/shell_qt_fixture.h"
#include "tests/console/views/four_channel_topology.h"
#include "tests/console/views/view_fixture.h"

namespace viewtest {
namespace {

// Takes a picture of each modal window the first time an event reaches it.
class PictureWindowManager : public RaidWindowManager {
 public:
  using RaidWindowManager::RaidWindowManager;
  // Before the base class handles the event, a picture event with a window in front gets special
  // handling. Pending Qt events are flushed so the window is painted, then the screenshot's
  // success is stored under the window's name. A second picture event for the same name overwrites
  // the entry. The base class still receives the picture event afterwards.
  int Event(const kit::KitEvent& event) override {
    kit::UIW_WINDOW* front = First();
    if (front != nullptr && event.type == kPictureEvent) {
      QCoreApplication::processEvents();
      saved[front->Name()] =
          kit::qt::SaveScreenshot(*front, picture_path("raidgui_" + front->Name()));
    }
    return RaidWindowManager::Event(event);
  }
  // Queued by Answer ahead of each modal window; the headless test queues the same number, 29001,
  // for the same purpose.
  static constexpr int kPictureEvent = 29001;
  // Maps a window name to whether its screenshot was written. Reading a name that was never
  // pictured through operator[] gives false, so the final check fails for any modal window that
  // never received the picture event.
  std::map<std::string, bool> saved;
};

class PropertyWindowsQtTest : public ShellQtFixture<PictureWindowManager>, protected configtest::EngineSetup {
 protected:
  // Copies the window manager's strings 1 through 999 into the services' table. It then writes the
  // four-channel topology, creates the emulated adapter from it and injects an enclosure reading
  // on channel 2, target 6, the enclosure later pictured by show_conner_property.
  PropertyWindowsQtTest() : machine("PROPSQT", rs::test::test_address("engine.PROPSQT"), "40ld") {
    for (int n = 1; n < 1000; ++n) services.strings[n] = windows->String(n);

    // These static flags outlive a test, so they are cleared here; otherwise one left set could
    // stop the refresh below.
    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    const std::string topology = machine.root() + "/topology.txt";
    std::ofstream(topology) << kFourChannelTopology;
    EXPECT_EQ(machine.Emu({"create", "--topology", topology}), 0);
    EXPECT_EQ(machine.Emu({"inject", "enclosure", "2", "6", "fan", "1", "1"}), 0);
    // The session is opened before the probe and full refresh, since both reach the adapter
    // through the host's request queue.
    OpenSession(machine, host);
    ChannelCount = 4;
    view.ProbeAdapterFeatures();
    view.Refresh(REFRESH_FULL);
  }
  // Works on a copy of the window list because Subtract changes windows->Windows() while the loop
  // runs; each window still open is taken out of the manager before it is deleted.
  ~PropertyWindowsQtTest() override {
    for (kit::UIW_WINDOW* window : std::vector<kit::UIW_WINDOW*>(windows->Windows())) {
      windows->Subtract(window);
      delete window;
    }
  }
  // A non-modal window: added, drawn, pictured.
  void Show(kit::UIW_WINDOW* window, const std::string& name) {
    // Pump(300) runs the backend's events between adding the window and taking its screenshot, so
    // the window has been drawn when it is captured.
    windows->Add(window);
    Pump(300);
    EXPECT_TRUE(kit::qt::SaveScreenshot(*window, Picture(name)));
  }
  // A modal window's events: the picture, then close.
  void Answer(int code) {
    // Both events are queued before the call that shows a modal window. The picture event is
    // caught by PictureWindowManager::Event while that window is in front, and `code` then closes
    // the window.
    events->Put(kit::KitEvent(PictureWindowManager::kPictureEvent));
    events->Put(kit::KitEvent(code));
  }

  enginetest::EngineMachine machine;
  RecordingHost host;
  AdapterView view{host};
};

TEST_F(PropertyWindowsQtTest, EveryWindowIsDrawn) {
  // The three non-modal windows are pictured directly through Show; the windows after them are
  // modal and are pictured through Answer.
  Show(new PhysicalPropertyWindow("PHY_PROP", view, DevicePosition{0, 0, 0}), "raidgui_PHY_PROP");
  Show(new LogicalPropertyWindow("LOGICAL_PROPERTY", view, 1), "raidgui_LOGICAL_PROPERTY");
  ChannelView::Open(view);
  ASSERT_NE(ChannelView::Current(), nullptr);
  Show(ChannelView::Current(), "raidgui_ENCLOSURE_MANAGE");
  ChannelView* channels = ChannelView::Current();

  // Queued before the lamp click because that click opens the SAFTE_PROPERTY window modally.
  Answer(ANSWER_OK);
  kit::KitEvent lamp(EVENT_LAMP_CLICKED);
  lamp.object = channels->Lamp(2, LAMP_FAN);
  channels->Event(lamp);
  Answer(ANSWER_OK);
  const std::string adapter = "Adapter 0 (40 logical drives)";
  show_configuration(view, nullptr, "PROPSQT", &adapter);
  Answer(ANSWER_OK);
  show_array_properties(view, 0);
  Answer(ANSWER_OK);
  show_adapter_properties(view);
  Answer(ANSWER_OK);
  show_conner_property(view, 2, 6);
  // Each listed name is one modal window opened above, in order; the test fails for any one that
  // was not saved.
  for (const char* name : {"SAFTE_PROPERTY", "DISPLAY_CONFIG", "ARRAY_PROPERTIES", "ADAPTER_PROPERTIES_NEW", "CONNER_PROPERTY"}) {
    EXPECT_TRUE(windows->saved[name]) << name;
  }
}

}  // namespace
}  // namespace viewtest
