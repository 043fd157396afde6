// The property windows, the channel view and the enclosure windows drawn by the kit's Qt
// backend (offscreen) over an emulated 4-channel adapter; a picture of each.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "console/shell/raid_window_manager.h"
#include "console/shell/shell_globals.h"
#include "console/shell/text_tables.h"
#include "console/config/model_queries.h"
#include "console/shell/message_helpers.h"
#include "console/views/adapter_windows.h"
#include "console/views/channel_view.h"
#include "console/views/logical_property_window.h"
#include "console/views/physical_property_window.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/screen_file.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/views/view_fixture.h"
#include "tests/platform/dialog/offscreen_app.h"

namespace viewtest {
namespace {

const std::string kBin = RAIDSUITE_BIN_DIR;

constexpr char kTopology[] = R"(adapter class=40 channels=4
disk 0 0 size=8G vendor=SEAGATE product=ST39103LW revision=0004
disk 0 1 size=8G
disk 0 2 size=8G
disk 1 0 size=4G state=failed
disk 1 1 size=4G
disk 1 2 size=4G
device 1 5 type=tape
device 2 3 type=cdrom
device 2 6 type=saf-te
device 3 9 type=saf-te
ld raid=5 drives=0:0,0:1,0:2 stripe=64
ld raid=1 drives=1:1,1:2 stripe=8 write=1
)";

std::string Picture(const std::string& name) {
  std::filesystem::create_directories(kBin + "/../screenshots");
  return kBin + "/../screenshots/" + name + ".png";
}

// Takes a picture of each modal window the first time an event reaches it.
class PictureWindowManager : public RaidWindowManager {
 public:
  using RaidWindowManager::RaidWindowManager;
  int Event(const kit::KitEvent& event) override {
    kit::UIW_WINDOW* front = First();
    if (front != nullptr && event.type == kPictureEvent) {
      QCoreApplication::processEvents();
      saved[front->Name()] = kit::qt::SaveScreenshot(*front, Picture("raidgui_" + front->Name()));
    }
    return RaidWindowManager::Event(event);
  }
  static constexpr int kPictureEvent = 29001;
  std::map<std::string, bool> saved;
};

class PropertyWindowsQtTest : public ::testing::Test, protected configtest::EngineSetup {
 protected:
  PropertyWindowsQtTest() : app((testing_gui::App(), true)), machine("PROPSQT", 61, "40ld") {
    kit::qt::InstallQtBackend();
    events = std::make_unique<kit::EventManager>();
    auto language = kit::LanguageModule::Load(kBin + "/language.dll");
    fill_text_tables(*language);
    windows = std::make_unique<PictureWindowManager>(*events, std::move(language));
    screen = kit::ScreenFile::Open(kBin + "/raidscrn.dat");
    kit::SetDefaultScreenFile(screen.get());
    TheEventManager = events.get();
    TheWindowManager = windows.get();
    for (int n = 1; n < 1000; ++n) services.strings[n] = windows->String(n);

    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    const std::string topology = machine.root() + "/topology.txt";
    std::ofstream(topology) << kTopology;
    EXPECT_EQ(machine.Emu({"create", "--topology", topology}), 0);
    EXPECT_EQ(machine.Emu({"inject", "enclosure", "2", "6", "fan", "1", "1"}), 0);
    OpenSession(machine, host);
    ChannelCount = 4;
    view.ProbeAdapterFeatures();
    view.Refresh(REFRESH_FULL);
  }
  ~PropertyWindowsQtTest() override {
    for (kit::UIW_WINDOW* window : std::vector<kit::UIW_WINDOW*>(windows->Windows())) {
      windows->Subtract(window);
      delete window;
    }
    kit::SetDefaultScreenFile(nullptr);
    TheWindowManager = nullptr;
    TheEventManager = nullptr;
    windows.reset();
    events.reset();
    kit::InstallBackend(nullptr);
  }
  void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      QCoreApplication::processEvents();
      kit::KitEvent event;
      while (events->Get(event, kit::GetMode::NoWait) == 0) windows->Event(event);
    }
  }
  // A non-modal window: added, drawn, pictured.
  void Show(kit::UIW_WINDOW* window, const std::string& name) {
    windows->Add(window);
    Pump(300);
    EXPECT_TRUE(kit::qt::SaveScreenshot(*window, Picture(name)));
  }
  // A modal window's events: the picture, then close.
  void Answer(int code) {
    events->Put(kit::KitEvent(PictureWindowManager::kPictureEvent));
    events->Put(kit::KitEvent(code));
  }

  bool app;
  enginetest::EngineMachine machine;
  RecordingHost host;
  AdapterView view{host};
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<PictureWindowManager> windows;
  std::unique_ptr<kit::ScreenFile> screen;
};

TEST_F(PropertyWindowsQtTest, EveryWindowIsDrawn) {
  Show(new PhysicalPropertyWindow("PHY_PROP", view, DevicePosition{0, 0, 0}), "raidgui_PHY_PROP");
  Show(new LogicalPropertyWindow("LOGICAL_PROPERTY", view, 1), "raidgui_LOGICAL_PROPERTY");
  ChannelView::Open(view);
  ASSERT_NE(ChannelView::Current(), nullptr);
  Show(ChannelView::Current(), "raidgui_ENCLOSURE_MANAGE");
  ChannelView* channels = ChannelView::Current();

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
  for (const char* name : {"SAFTE_PROPERTY", "DISPLAY_CONFIG", "ARRAY_PROPERTIES", "ADAPTER_PROPERTIES_NEW", "CONNER_PROPERTY"}) {
    EXPECT_TRUE(windows->saved[name]) << name;
  }
}

}  // namespace
}  // namespace viewtest
