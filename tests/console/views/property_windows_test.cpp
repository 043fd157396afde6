// The property windows, the channel view and the enclosure windows on an emulated 4-channel
// adapter, through the real request engine on the console's local route and the kit's
// headless core.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <array>
#include <map>

#include "console/access/activity_log.h"
#include "console/config/config_report.h"
#include "console/config/model_queries.h"
#include "console/ui/message_helpers.h"
#include "console/views/adapter_windows.h"
#include "console/views/channel_view.h"
#include "console/views/enclosure_monitor.h"
#include "console/views/logical_property_window.h"
#include "console/views/physical_property_window.h"
#include "platform/kit/format.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/console/views/four_channel_topology.h"
#include "tests/console/views/view_fixture.h"

namespace viewtest {
namespace {

// Every named object's text, and the texts of every list's items, of a window.
std::map<std::string, std::string> Texts(const kit::UI_WINDOW_OBJECT& window) {
  // Visits direct children only. Named children map to their text. A named list also gets a
  // "<name>[]" key holding each item's text followed by a newline, so items "A" and "B" give
  // "A\nB\n". Unnamed children and unnamed lists add nothing.
  std::map<std::string, std::string> texts;
  for (const kit::UI_WINDOW_OBJECT* child : window.Children()) {
    if (!child->Name().empty()) texts[child->Name()] = child->Text();
    if (const auto* list = dynamic_cast<const kit::ItemContainer*>(child)) {
      std::string lines;
      for (const kit::UI_WINDOW_OBJECT* item : list->Items()) lines += item->Text() + "\n";
      if (!child->Name().empty()) texts[child->Name() + "[]"] = lines;
    }
  }
  return texts;
}

// Reports whether the named child can currently be chosen; the tests use it for the Prev/Next and
// reset buttons.
bool Selectable(const kit::UIW_WINDOW& window, const char* name) { return window.Find(name)->Selectable(); }

class PropertyWindowsTest : public ShellTest, protected configtest::EngineSetup {
 protected:
  // Logs in through the machine directly rather than through OpenSession, then marks polling busy.
  // The probe and full refresh run before any window opens. The `seen` hook copies the texts of
  // whichever window the manager has in front, keyed by window name. A later window with the same
  // name replaces the earlier entry, so `shown` holds the last state seen.
  PropertyWindowsTest() : machine("PROPS", rs::test::test_address("engine.PROPS"), "40ld") {
    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    const std::string topology = machine.root() + "/topology.txt";
    std::ofstream(topology) << kFourChannelTopology;
    EXPECT_EQ(machine.Emu({"create", "--topology", topology}), 0);
    for (int n = 1; n < 1000; ++n) services.strings[n] = windows->String(n);
    machine.Enter();
    EXPECT_TRUE(machine.Login(routes, host.queue, false));
    PollState = POLL_BUSY;
    ChannelCount = 4;
    view.ProbeAdapterFeatures();
    view.Refresh(REFRESH_FULL);
    // Fires from the window manager, so the texts are those of the live modal window before
    // Answer's code closes it.
    windows->seen = [this](kit::UIW_WINDOW& front) { shown[front.Name()] = Texts(front); };
  }
  ~PropertyWindowsTest() override {
    // The channel view and the drive windows it opened are the kit's to delete.
    for (kit::UIW_WINDOW* window : std::vector<kit::UIW_WINDOW*>(windows->Windows())) {
      windows->Subtract(window);
      delete window;
    }
  }

  // The events a modal window takes: one it passes on (so its state is seen), then `code`.
  void Answer(int code) {
    // The same number as PictureWindowManager::kPictureEvent in the Qt test.
    events->Put(kit::KitEvent(29001));
    events->Put(kit::KitEvent(code));
  }

  enginetest::EngineMachine machine;
  RecordingHost host;
  AdapterView view{host};
  // Window name to that window's Texts, as last recorded by the `seen` hook.
  std::map<std::string, std::map<std::string, std::string>> shown;
};

TEST_F(PropertyWindowsTest, PhysicalPropertiesOfDisksTapesAndEmptyPositions) {
  const DeviceRecord& disk = device_of(view.model().current(), 0, 0);
  ASSERT_EQ(disk.type, DEV_TYPE_DISK);
  PhysicalPropertyWindow window("PHY_PROP", view, DevicePosition{0, 0, 0});
  auto texts = Texts(window);
  // The inquiry's fields whole, blanks and all.
  EXPECT_EQ(texts["VENDOR"], "SEAGATE ");
  EXPECT_EQ(texts["PRODUCT"], "ST39103LW       ");
  EXPECT_EQ(texts["REVISION"], "0004");
  // The shift divides the block count by 2048; 4194304 blocks, for example, read as "2048 MB".
  EXPECT_EQ(texts["SIZE"], std::to_string(disk.size_blocks >> 11) + " MB");
  EXPECT_EQ(texts["STATE"], "Online");
  // The three address fields are joined so a single check covers channel, target and LUN.
  EXPECT_EQ(texts["CHANNEL"] + ":" + texts["ID"] + ":" + texts["LUN"], "0:0:0");
  EXPECT_EQ(texts["TERMINATION"], "");
  EXPECT_FALSE(Selectable(window, "PHY_PROP_PREV")) << "the first position";
  EXPECT_TRUE(Selectable(window, "PHY_PROP_NEXT"));
  EXPECT_EQ(disk.type, DEV_TYPE_DISK) << "the image keeps the console's type";

  // Stepping back and forth: LUNs first, the failed disk on the next channel.
  window.Event(kit::KitEvent(WALK_NEXT));
  // A step walks the LUNs of a target first: 0:0:0 moves to 0:0:1, not 0:1:0.
  EXPECT_EQ(window.Position(), (DevicePosition{0, 0, 1}));
  EXPECT_TRUE(Selectable(window, "PHY_PROP_PREV"));
  window.Event(kit::KitEvent(WALK_PREVIOUS));
  EXPECT_EQ(window.Position(), (DevicePosition{0, 0, 0}));
  EXPECT_FALSE(Selectable(window, "PHY_PROP_PREV"));

  // The failure is made on the emulated adapter, and a full refresh follows before the window is
  // built, so the new window reads the failed state from the refreshed model.
  ASSERT_EQ(machine.Emu({"fail", "0", "1"}), 0);
  view.Refresh(REFRESH_FULL);
  PhysicalPropertyWindow failed("PHY_PROP", view, DevicePosition{0, 1, 0});
  EXPECT_EQ(Texts(failed)["STATE"], "Failed");

  // For the tape at 1:5 the vendor is shown, but size and state stay blank because they apply to
  // disks only.
  PhysicalPropertyWindow tape("PHY_PROP", view, DevicePosition{1, 5, 0});
  texts = Texts(tape);
  EXPECT_EQ(texts["VENDOR"], "EXABYTE ");
  EXPECT_EQ(texts["SIZE"], "");
  EXPECT_EQ(texts["STATE"], "");
  EXPECT_EQ(device_of(view.model().current(), 1, 5).type, DEV_TYPE_TAPE);

  // An empty position at 0:9 shows the placeholder vendor and product, no size and a zero
  // media-error count.
  PhysicalPropertyWindow empty("PHY_PROP", view, DevicePosition{0, 9, 0});
  texts = Texts(empty);
  EXPECT_EQ(texts["VENDOR"], "UNKNOWN");
  EXPECT_EQ(texts["PRODUCT"], "UNKNOWN DEVICE");
  EXPECT_EQ(texts["SIZE"], "");
  EXPECT_EQ(texts["MEDIA_ERR"], "0");

  // The last position is channel 3, target 15, last LUN, so Next is disabled while Prev is still
  // available.
  PhysicalPropertyWindow last("PHY_PROP", view, DevicePosition{3, 15, LunsPerTarget - 1});
  EXPECT_FALSE(Selectable(last, "PHY_PROP_NEXT"));
  EXPECT_TRUE(Selectable(last, "PHY_PROP_PREV"));
}

TEST_F(PropertyWindowsTest, ErrorCountersAreResetOnlyWithFullAccess) {
  // The count of 5 is injected on drive 0:3, and the window built afterwards shows it without a
  // view refresh.
  ASSERT_EQ(machine.Emu({"inject", "media", "0", "3", "5"}), 0);
  PhysicalPropertyWindow window("PHY_PROP", view, DevicePosition{0, 3, 0});
  EXPECT_EQ(Texts(window)["MEDIA_ERR"], "5");
  EXPECT_EQ(Texts(window)["STATE"], "Ready");

  // With AccessMode 1 the reset button is not selectable, and the reset event sent anyway leaves
  // the count at 5.
  AccessMode = 1;
  PhysicalPropertyWindow viewing("PHY_PROP", view, DevicePosition{0, 3, 0});
  EXPECT_FALSE(Selectable(viewing, "RESET_ERR_COUNTERS"));
  viewing.Event(kit::KitEvent(EVENT_RESET_ERROR_COUNTERS));
  EXPECT_EQ(Texts(viewing)["MEDIA_ERR"], "5");

  AccessMode = 0;
  // The window was built before the mode changed, yet it reports the button selectable again once
  // AccessMode is back to 0.
  EXPECT_TRUE(Selectable(window, "RESET_ERR_COUNTERS"));
  window.Event(kit::KitEvent(EVENT_RESET_ERROR_COUNTERS));
  EXPECT_EQ(Texts(window)["MEDIA_ERR"], "0");
}

TEST_F(PropertyWindowsTest, WalkOverTheChosenDevices) {
  std::vector<DevicePosition> chosen = {{0, 1, 0}, {2, 3, 0}};
  // This window takes its positions from the callable, which is called again on each step, so
  // later changes to `chosen` affect the walk.
  PhysicalPropertyWindow window([&] { return chosen; }, "PHY_PROP", view);
  EXPECT_EQ(window.Position(), chosen[0]);
  EXPECT_FALSE(Selectable(window, "PHY_PROP_PREV"));
  EXPECT_TRUE(Selectable(window, "PHY_PROP_NEXT"));
  window.Event(kit::KitEvent(WALK_NEXT));
  EXPECT_EQ(window.Position(), chosen[1]);
  EXPECT_TRUE(Selectable(window, "PHY_PROP_PREV"));
  EXPECT_FALSE(Selectable(window, "PHY_PROP_NEXT"));
  // After the list is emptied, stepping back leaves the position at 2:3:0 and disables both
  // directions.
  chosen.clear();  // emptied while the window is open
  window.Event(kit::KitEvent(WALK_PREVIOUS));
  EXPECT_EQ(window.Position(), (DevicePosition{2, 3, 0}));
  EXPECT_FALSE(Selectable(window, "PHY_PROP_PREV"));
  EXPECT_FALSE(Selectable(window, "PHY_PROP_NEXT"));
}

TEST_F(PropertyWindowsTest, LogicalDriveProperties) {
  // Drive 0 of the preset: RAID 5 with a 64 KB stripe and write-through.
  LogicalPropertyWindow window("LOGICAL_PROPERTY", view, 0);
  auto texts = Texts(window);
  EXPECT_EQ(texts["LD"], "0");
  EXPECT_EQ(texts["RAIDLEVEL"], "RAID 5");
  EXPECT_EQ(texts["STRIPESIZE"], "64 KB");
  EXPECT_EQ(texts["STATE"], "Optimal");
  EXPECT_EQ(texts["SPANDEPTH"], "1");
  EXPECT_EQ(texts["WRITEPOLICY"], "Write through");
  EXPECT_EQ(texts["V__SIZE"], "Off");
  const LdRecord& ld = view.model().current().ld[0];
  // The expected size uses the same conversion as the window: the drive's capacity in MB rounded
  // by round_to_cylinders.
  EXPECT_EQ(texts["SIZE"], std::to_string(round_to_cylinders(ld_capacity_mb(ld))) + " MB");
  EXPECT_FALSE(Selectable(window, "LOG_PROP_PREV"));
  EXPECT_TRUE(Selectable(window, "LOG_PROP_NEXT"));

  window.Event(kit::KitEvent(WALK_NEXT));
  texts = Texts(window);
  EXPECT_EQ(texts["LD"] + " " + texts["RAIDLEVEL"] + " " + texts["STRIPESIZE"] + " " + texts["WRITEPOLICY"],
            "1 RAID 1 8 KB Write back");
  EXPECT_TRUE(Selectable(window, "LOG_PROP_PREV"));
  EXPECT_FALSE(Selectable(window, "LOG_PROP_NEXT"));
  // Drive 1 is the last of the preset's two drives; stepping past it keeps the window on drive 1.
  window.Event(kit::KitEvent(WALK_NEXT));
  EXPECT_EQ(window.Number(), 1) << "no step past the last";

  // A drive deleted while its window is open shows empty fields.
  LogicalPropertyWindow gone("LOGICAL_PROPERTY", view, 3);
  // Drive 3 does not exist among the preset's drives, so the fields that depend on the drive
  // record come out empty.
  EXPECT_EQ(Texts(gone)["RAIDLEVEL"], "");
}

TEST_F(PropertyWindowsTest, ChannelViewOfAFourChannelAdapter) {
  // Drive 0:2 is failed before the view is opened so its entry in channel 0's list is drawn from
  // the failed state.
  ASSERT_EQ(machine.Emu({"fail", "0", "2"}), 0);
  view.Refresh(REFRESH_FULL);
  ChannelView::Open(view);
  ChannelView* channels = ChannelView::Current();
  ASSERT_NE(channels, nullptr);
  EXPECT_EQ(windows->First(), channels);
  // A second Open brings the existing view to the front rather than building a second one.
  ChannelView::Open(view);
  EXPECT_EQ(ChannelView::Current(), channels) << "a second request brings the open view forward";
  // The expected left edge of each channel's list, in channel order.
  const int lefts[] = {44, 315, 601, 872};
  for (int c = 0; c < 4; ++c) {
    DragList* list = channels->List(c);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Name(), "CHANNELVT_" + std::to_string(c));
    EXPECT_EQ(list->GetRegion().left, lefts[c]);
    // Each list holds one item per target, 16 in all, and the adapter's own entry sits at that
    // channel's HostTargetIds index.
    ASSERT_EQ(list->ItemCount(), 16);
    EXPECT_EQ(list->Item(HostTargetIds[c])->BitmapName(), "ADAPTER");
  }
  EXPECT_EQ(channels->List(0)->Item(0)->BitmapName(), "hdhandle_2");
  EXPECT_EQ(channels->List(0)->Item(2)->BitmapName(), "hdhandle_3");
  EXPECT_EQ(channels->List(0)->Item(9)->BitmapName(), "hdhandle_1");
  EXPECT_EQ(channels->List(1)->Item(0)->BitmapName(), "hdhandle_2");
  EXPECT_EQ(channels->List(1)->Item(5)->BitmapName(), "tphandle");
  EXPECT_EQ(channels->List(2)->Item(3)->BitmapName(), "cdhandle");
  EXPECT_EQ(channels->List(2)->Item(6)->BitmapName(), "PROCESSOR");
  EXPECT_EQ(channels->Lamp(3, LAMP_TEMPERATURE)->GetRegion().left, 991);

  // The lower of two enclosures; a plain processor is none.
  EXPECT_EQ(channels->Monitor(0)->Target(), -1);
  // Target -1 means the channel has no enclosure. On channel 2 the monitor follows the enclosure
  // at target 6, and on channel 3 the one at target 9.
  EXPECT_EQ(channels->Monitor(2)->Target(), 6);
  EXPECT_EQ(channels->Monitor(3)->Target(), 9);
  EXPECT_FALSE(channels->Monitor(2)->Readings().fans.empty()) << "polled when the view was built";

  // A right click on the adapter's own entry opens nothing; on a drive its properties.
  kit::KitEvent click(EVENT_DRIVE_PROPERTIES);
  // The adapter's own entry is rejected, and the channel view stays in front.
  click.object = channels->List(0)->Item(HostTargetIds[0]);
  channels->Event(click);
  EXPECT_EQ(windows->First(), channels);
  click.object = channels->List(0)->Item(3);
  channels->Event(click);
  // A drive's entry opens a PhysicalPropertyWindow at that drive's channel and target, LUN 0.
  auto* properties = dynamic_cast<PhysicalPropertyWindow*>(windows->First());
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->Position(), (DevicePosition{0, 3, 0}));

  // A drive chosen asks the main window for the drive's menu (event 12108: the channel, the
  // target and no sub-item), also in a list with a scroll bar (channel 3), whose bar is no item.
  const std::vector<kit::UI_WINDOW_OBJECT*>& children = channels->List(3)->Children();
  ASSERT_TRUE(std::any_of(children.begin(), children.end(),
                          [](kit::UI_WINDOW_OBJECT* child) { return dynamic_cast<kit::UIW_SCROLL_BAR*>(child) != nullptr; }));
  for (auto [channel, target] : {std::pair{1, 5}, std::pair{3, 9}}) {
    SCOPED_TRACE(channel);
    kit::KitEvent queued;
    // Drains the queue first, so only the events caused by Choose are counted below.
    while (events->Get(queued, kit::GetMode::NoWait) == 0) {
    }
    channels->List(channel)->Choose(channels->List(channel)->Item(target));
    std::vector<std::array<int, 4>> menus;
    while (events->Get(queued, kit::GetMode::NoWait) == 0) {
      // Each 12108 event is reduced to its code, value and the two record fields; exactly one such
      // event is expected for each choice.
      if (queued.type == 12108) menus.push_back({queued.rawCode, queued.value, queued.record[2], queued.record[3]});
    }
    EXPECT_EQ(menus, (std::vector<std::array<int, 4>>{{channel, target, 0, -1}}));
  }
}

TEST_F(PropertyWindowsTest, AFanFailureShowsInTheEnclosureWindowOfItsLamp) {
  ChannelView::Open(view);
  ChannelView* channels = ChannelView::Current();
  ASSERT_NE(channels, nullptr);
  // Queues Answer(14001) before the lamp click opens the modal window, then returns a copy of the
  // texts last recorded for SAFTE_PROPERTY, which is that window's latest state.
  auto click = [&](int channel, int kind) {
    Answer(14001);
    kit::KitEvent lamp(EVENT_LAMP_CLICKED);
    lamp.object = channels->Lamp(channel, kind);
    channels->Event(lamp);
    return shown["SAFTE_PROPERTY"];
  };
  auto texts = click(2, LAMP_FAN);
  EXPECT_EQ(texts["PROMPT_TYPE"], "Fan status");
  EXPECT_EQ(texts["PROPERTY_LIST[]"].find("Failed"), std::string::npos) << texts["PROPERTY_LIST[]"];
  EXPECT_NE(texts["PROPERTY_LIST[]"].find("Fan 1: Working"), std::string::npos);

  // No view refresh comes between the injection and the click. The lamp click alone brings the new
  // fan reading into both the window and the monitor's readings.
  ASSERT_EQ(machine.Emu({"inject", "enclosure", "2", "6", "fan", "0", "1"}), 0);
  texts = click(2, LAMP_FAN);
  EXPECT_NE(texts["PROPERTY_LIST[]"].find("Fan 1: Failed\n"), std::string::npos) << texts["PROPERTY_LIST[]"];
  EXPECT_EQ(channels->Monitor(2)->Readings().fans.front(), 1);

  texts = click(2, LAMP_TEMPERATURE);
  EXPECT_NE(texts["PROPERTY_LIST[]"].find("Temperature 1: "), std::string::npos);
  texts = click(2, LAMP_POWER_SUPPLY);
  EXPECT_NE(texts["PROPERTY_LIST[]"].find("Power supply 1: "), std::string::npos) << texts["PROPERTY_LIST[]"];
  texts = click(0, LAMP_POWER_SUPPLY);
  // Channel 0's monitor has target -1, so the list holds the single fallback line.
  EXPECT_EQ(texts["PROPERTY_LIST[]"], "None reported.\n") << "no enclosure on channel 0";
}

TEST_F(PropertyWindowsTest, ConfigurationArrayAndAdapterWindows) {
  // Each show_* call shows a modal window, so an Answer is queued before each one.
  Answer(ANSWER_OK);
  show_configuration(view, nullptr, "PROPS");
  auto texts = shown["DISPLAY_CONFIG"];
  EXPECT_EQ(texts["SERVER_ID"], "PROPS");
  EXPECT_EQ(texts["ADAPTER_ID"], view.AdapterCaption());
  // The configuration list is expected to contain the first 13 characters of string 200.
  EXPECT_NE(texts["PROP_LIST[]"].find(windows->String(200).substr(0, 13)), std::string::npos) << texts["PROP_LIST[]"];
  // Once the modal window is closed, no window is left in front.
  EXPECT_EQ(windows->First(), nullptr);

  Answer(ANSWER_OK);
  show_array_properties(view, 0);
  texts = shown["ARRAY_PROPERTIES"];
  EXPECT_EQ(texts["ARRAY_NO"], "Array 0");
  EXPECT_EQ(texts["STRIPE_NO"], "3");
  EXPECT_NE(texts["ARRAY_LIST[]"].find("Channel 0, Target 0, "), std::string::npos);
  EXPECT_NE(texts["ARRAY_LIST[]"].find("SEAGATE"), std::string::npos);

  Answer(ANSWER_OK);
  show_adapter_properties(view);
  texts = shown["ADAPTER_PROPERTIES_NEW"];
  EXPECT_EQ(texts["VERSION"].size(), 7u) << texts["VERSION"];
  EXPECT_EQ(texts["REBUILD_RATE"], "30");
  EXPECT_EQ(texts["CACHE_SIZE"], "64 MB");
  EXPECT_NE(texts["RAIDINFO"].find("\r\n"), std::string::npos) << "RAID.CON's lines as they are";
  EXPECT_TRUE(texts["RMW"] == "Enabled" || texts["RMW"] == "Disabled");
  EXPECT_FALSE(texts["SCSI_CAP"].empty());
}

TEST_F(PropertyWindowsTest, ThePrintedConfigurationIsTheReportOfTheCurrentImage) {
  // With printing accepted, the lines of every printed page are gathered in order, keeping each
  // line's text.
  backend.services.printAccepted = true;
  print_configuration(view);
  std::vector<std::string> printed;
  for (const auto& page : backend.services.printedPages) {
    for (const auto& line : page) printed.push_back(line.second);
  }
  // Every line is printed without its last character (the file's CR).
  std::vector<std::string> report = {""};
  // The expected report starts with one empty line, followed by every line of config_report_lines
  // for the current image.
  for (const std::string& line : config_report_lines(view.model().current())) report.push_back(line);
  EXPECT_EQ(printed, report);
}

// A directory in RAID.CON's place: the report cannot be written, and neither printing it nor
// the adapter's properties window may end the console on the read that fails; the print is
// a failure with its warning.
TEST_F(PropertyWindowsTest, AnUnreadableReportIsAFailedPrintAndAnEmptyPropertiesWindow) {
  // A directory in RAID.CON's place makes the report file impossible to write or read.
  std::filesystem::create_directories(console_files.path() / "RAID.CON");
  backend.services.printAccepted = true;
  print_configuration(view);
  EXPECT_TRUE(backend.services.printedPages.empty());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  // The last message box is the print warning: string 647 formatted with the report's path, after
  // the "ZarqPrint|" prefix.
  EXPECT_EQ(boxes.back(), "ZarqPrint|" + kit::Sprintf(windows->String(647), {console_report_path()}));

  Answer(ANSWER_OK);
  show_adapter_properties(view);
  // No properties window is shown at all, so `shown` has no entry under its name.
  EXPECT_EQ(shown.count("ADAPTER_PROPERTIES_NEW"), 0u) << "no report to show";
}

TEST_F(PropertyWindowsTest, EnclosureUnitSlotCounts) {
  Answer(ANSWER_OK);
  show_conner_property(view, 2, 6);
  auto texts = shown["CONNER_PROPERTY"];
  EXPECT_EQ(texts["POWERONMINUTE"], "Not available");
  EXPECT_FALSE(texts["VENDORID"].empty());
  // The first line of the drive list is slot 0.
  EXPECT_EQ(texts["INSERT_DRIVE_LIST[]"].substr(0, 7), "Slot 0\n");
  unsigned char status[ENCLOSURE_UNIT_STATUS_SIZE] = {};
  // The assertion sets slot 3's count as bytes 58 and 59 read low byte first: 0x34 + 0x12 × 256 =
  // 0x1234.
  status[58] = 0x34;
  status[59] = 0x12;
  EXPECT_EQ(slot_insertion_count(status, 3), 0x1234);
  // A slot number equal to ENCLOSURE_UNIT_SLOTS is past the status buffer and gives 0.
  EXPECT_EQ(slot_insertion_count(status, ENCLOSURE_UNIT_SLOTS), 0) << "no slot past the status";
}

}  // namespace
}  // namespace viewtest
