// raidgui with the keyboard and the mouse as a person uses them on a real X server: the first
// click after the enclosure window closed, the physical view's lines, and Escape and Enter in
// each window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/console/views/four_channel_topology.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

class KeysOnXTest : public OwnServerOnXTest {
 protected:
  KeysOnXTest() : OwnServerOnXTest("GUIKEYS", "raidgui.keys", "40ld") {}
  // Every test works on the four channels' adapters, logged in until the trees show them.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OwnServerOnXTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(CreateAdapters("topology.txt", kFourChannelTopology));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(TreesFilled(main));
  }
  static constexpr int kChannelViewCloseX = 895, kChannelViewCloseY = 223;
  static constexpr int kChannel2FanX = 656, kLampY = 167;
  static constexpr int kWizardX = 102, kViewLogX = 410;
  // Logical drive 0's line in the configuration tree.
  static constexpr int kFirstLdX = 120, kFirstLdY = 511;
  // The text of a drive's line in channel 0's tree.
  static constexpr int kDriveLineX = 90;

  // What Enter on the button reached with Tab did: the window went, it opened a window of
  // that title (then closed with the key given), or it shows something else.
  enum class Acted { Gone, Opened, Changed };
  struct KeyedWindow {
    const char* name;
    std::function<std::string()> open;  // the window, or "" when it did not open
    const char* title;
    bool asks;  // Escape asks first, as its Cancel does; Return answers OK
    int tabs;   // from the focus the window opens with to the button Enter presses (< 0: back)
    Acted acted;
    const char* opened = nullptr;
    const char* closed_with = nullptr;
  };
  // The pointer off the tool bar, on a spot other than the last one: a move to where the
  // pointer rests already waits for a motion that never comes.
  void Rest() {
    display.move(main, 600, 400 + 4 * (rests_++ % 2));
    display.settle(main);
  }
  std::string FromMenu(const char* menu, const char* item, const char* title) {
    std::string opened;
    for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
      if (ChooseFromMenu(console, main, menu, item)) opened = display.wait_window(title, console.pid(), std::chrono::seconds(15));
    }
    return opened;
  }
  std::string FromTree(int x, int y, const char* title) { return OpenFromTree(console, main, x, y, title); }
  std::string FromToolBar(int x, const char* title) {
    Rest();
    return ClickToOpen(console, main, x, kToolBarY, title);
  }
  // Gives the window keys until it is gone.
  bool KeyAway(const std::string& window, const char* keys) {
    return GiveUntil(window, [&] { display.key(window, keys); }, [&] { return !display.shown(window); });
  }

  int rests_ = 0;
};

// Enclosure management opened from the Adapter menu and closed with its Close button: the
// next click on the tool bar opens what it stands for, the first time.
TEST_F(KeysOnXTest, TheFirstClickAfterTheEnclosureWindowClosedActs) {
  Park(main);
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+a", "e"));
  const std::string channels = display.wait_window("^Enclosure Management$", console.pid());
  ASSERT_FALSE(channels.empty()) << console.errors();
  display.settle(channels);
  ASSERT_TRUE(ClickAway(channels, kChannelViewCloseX, kChannelViewCloseY));
  display.settle(main);

  display.click(main, kShowConfigurationX, kToolBarY);
  const std::string report = display.wait_window("^Configuration$", console.pid(), std::chrono::seconds(60));
  EXPECT_FALSE(report.empty()) << "the first click was lost";
  if (!report.empty()) {
    ASSERT_TRUE(ClickAway(report, 434 + 45, 420 + 13));
  }
  Park(main);
  ExitFromMenu(console, main, 0);
}

// Channel 0's tree scrolled to the end of its lines: the first drive's line ends in its state
// name, a word of its own after the drive's member number ("Array 0, member 0 Online").
TEST_F(KeysOnXTest, ThePhysicalViewSeparatesTheLabelFromTheState) {
  // Channel 0's tree: its columns, the first drive's line, the right arrow of its scroll bar.
  constexpr int kTreeLeft = 16, kTreeRight = 140, kLineTop = kFirstDriveY - 7, kLineHeight = 14;
  constexpr int kScrollRightX = 138, kScrollBarY = 413;
  for (int click = 0; click < 12; ++click) display.click(main, kScrollRightX, kScrollBarY);
  Park(main);
  Shot("raidgui_physical_view_line_ends", main);

  // The words of the line: columns with ink, apart where three columns or more are blank.
  std::vector<int> words;
  int blank = 3;
  for (int x = kTreeLeft; x <= kTreeRight; ++x) {
    if (display.count_shown(main, "#FFFFFF", x, kLineTop, 1, kLineHeight) == kLineHeight) {
      ++blank;
      continue;
    }
    if (blank >= 3) words.push_back(0);
    ++words.back();
    blank = 0;
  }
  ASSERT_GE(words.size(), 2u);
  EXPECT_LT(words[words.size() - 2], 10) << "the member's number, a word of its own before the state";
  EXPECT_GT(words.back(), 20) << "the state name";
  ExitFromMenu(console, main, 0);
}

// Each window a person closes or answers from the keyboard: Escape closes it by the path of its
// Close or Cancel button (the wizard asks whether to leave, as its Cancel does); Enter presses
// the button Tab took the focus to.
TEST_F(KeysOnXTest, EveryWindowClosesWithEscapeAndPressesTheFocusedButtonWithEnter) {
  std::string channels;  // the channel view the enclosure's window opens from
  // Tab counts, from the default button each window opens with: Close itself; back from Close to
  // Next (logical drive 1 shown); back past Print to Clear log (its question); Close past Help,
  // the four channel lists and six lamps to channel 2's fan lamp (its enclosure's fans); OK
  // itself, twice; the wizard's Next to Cancel (its question, answered OK).
  const KeyedWindow windows[] = {
      {"adapter_properties", [&] { return FromMenu("alt+a", "p", "^Adapter Properties$"); }, "^Adapter Properties$",
       false, 0, Acted::Gone},
      {"logical_drive_properties", [&] { return FromTree(kFirstLdX, kFirstLdY, "^Logical Drive Properties$"); },
       "^Logical Drive Properties$", false, -1, Acted::Changed},
      {"activity_log", [&] { return FromToolBar(kViewLogX, "^Activity Log$"); }, "^Activity Log$", false, -2,
       Acted::Opened, "^RAID Console$", "Escape"},
      {"enclosure_management", [&] { return FromMenu("alt+a", "e", "^Enclosure Management$"); },
       "^Enclosure Management$", false, 12, Acted::Opened, "^Enclosure Status$", "Escape"},
      {"enclosure_status",
       [&] {
         channels = FromMenu("alt+a", "e", "^Enclosure Management$");
         if (channels.empty()) return std::string();
         display.settle(channels);
         return ClickToOpen(console, channels, kChannel2FanX, kLampY, "^Enclosure Status$");
       },
       "^Enclosure Status$", false, 0, Acted::Gone},
      {"about", [&] { return FromMenu("alt+h", "a", "^About RAID Console$"); }, "^About RAID Console$", false, 0,
       Acted::Gone},
      {"wizard", [&] { return FromToolBar(kWizardX, "^Configuration Wizard$"); }, "^Configuration Wizard$", true, 1,
       Acted::Opened, "^RAID Console$", "Return"},
  };
  for (const KeyedWindow& keyed : windows) {
    SCOPED_TRACE(keyed.name);
    std::string window = keyed.open();
    ASSERT_FALSE(window.empty()) << console.errors();
    display.settle(window);
    if (keyed.asks) {
      ASSERT_TRUE(GiveUntil(window, [&] { display.key(window, "Escape"); },
                            [&] { return !display.windows("^RAID Console$", console.pid()).empty(); }))
          << "Escape asks as Cancel does";
      ASSERT_TRUE(Answer("^RAID Console$", console));
    } else {
      ASSERT_TRUE(KeyAway(window, "Escape"));
      EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "closed without a question";
    }
    EXPECT_TRUE(display.wait_window_gone(keyed.title, console.pid(), std::chrono::seconds(60)));
    if (!channels.empty()) {
      ASSERT_TRUE(KeyAway(channels, "Escape"));
    }
    channels.clear();

    window = keyed.open();
    ASSERT_FALSE(window.empty()) << console.errors();
    display.settle(window);
    for (int tab = 0; tab < std::abs(keyed.tabs); ++tab) display.key(window, keyed.tabs > 0 ? "Tab" : "shift+Tab");
    display.settle(window);
    const std::string before = display.picture(window);
    display.key(window, "Return");
    switch (keyed.acted) {
      case Acted::Gone:
        EXPECT_TRUE(display.wait_window_gone(keyed.title, console.pid(), std::chrono::seconds(60)));
        break;
      case Acted::Changed:
        EXPECT_TRUE(rs::test::eventually([&] { return display.picture(window) != before; }, std::chrono::seconds(60)));
        break;
      case Acted::Opened: {
        const std::string opened = display.wait_window(keyed.opened, console.pid(), std::chrono::seconds(60));
        EXPECT_FALSE(opened.empty()) << "the focused button opens " << keyed.opened;
        if (!opened.empty()) {
          EXPECT_TRUE(KeyAway(opened, keyed.closed_with));
        }
        break;
      }
    }
    for (const std::string& left : display.windows(keyed.title, console.pid())) KeyAway(left, "Escape");
    for (const std::string& left : display.windows("^RAID Console$", console.pid())) KeyAway(left, "Return");
    if (!channels.empty()) KeyAway(channels, "Escape");
    channels.clear();
  }
  ExitFromMenu(console, main, 0);
}

// Each window that opens with a default button, opened as a person opens it, focused as a
// window manager focuses it, and Enter pressed at once: the button drawn as the default acts,
// and nothing else. The questions keep the configuration; the property windows close.
TEST_F(KeysOnXTest, EnterInAWindowJustOpenedPressesTheButtonItShowsAsTheDefault) {
  constexpr int kLastLdY = kFirstLdY + 32;
  const std::string configured = rs::test::configured_adapters(server.root());
  ASSERT_NE(configured.find("LD 1"), std::string::npos) << configured;
  struct Opened {
    const char* name;
    std::function<std::string()> open;  // the window, or "" when it did not open
    const char* title;
    const char* next;  // a window the other button would open, which must not come
  };
  const Opened windows[] = {
      {"clear_configuration", [&] { return FromMenu("alt+c", "l", "^Clear Configuration$"); }, "^Clear Configuration$",
       "^Replace Configuration$"},
      {"delete_logical_drive",
       [&] {
         Rest();
         std::string opened;
         for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
           if (attempt != 0) display.press("Escape");  // a menu left open
           if (!OpenPopup(console, main, [&] { display.right_click(main, kFirstLdX, kLastLdY); })) continue;
           display.press("Down");  // Delete, offered for the last logical drive
           display.press("Return");
           opened = display.wait_window("^Delete Logical Drive$", console.pid(), std::chrono::seconds(10));
         }
         return opened;
       },
       "^Delete Logical Drive$", "^RAID Console$"},
      {"physical_drive_properties", [&] { return FromTree(kDriveLineX, kFirstDriveY, "^Physical Drive Properties$"); },
       "^Physical Drive Properties$", "^RAID Console$"},
      {"logical_drive_properties", [&] { return FromTree(kFirstLdX, kFirstLdY, "^Logical Drive Properties$"); },
       "^Logical Drive Properties$", "^RAID Console$"},
  };
  for (const Opened& opened : windows) {
    SCOPED_TRACE(opened.name);
    const std::string window = opened.open();
    ASSERT_FALSE(window.empty()) << console.errors();
    display.settle(window);
    Shot(std::string("raidgui_x_default_") + opened.name, window);
    display.key(window, "Return");
    EXPECT_TRUE(display.wait_window_gone(opened.title, console.pid(), std::chrono::seconds(60)))
        << "Enter pressed no button that closes the window";
    EXPECT_EQ(display.wait_window(opened.next, console.pid(), std::chrono::seconds(3)), "")
        << "Enter pressed the other button";
    for (const std::string& left : display.windows(opened.next, console.pid())) KeyAway(left, "Escape");
    for (const std::string& left : display.windows(opened.title, console.pid())) KeyAway(left, "Escape");
    EXPECT_EQ(rs::test::configured_adapters(server.root()), configured);
  }
  ExitFromMenu(console, main, 0);
}

// The windows a person opens from the main window take the keyboard, where no window manager
// gives it to them: keys typed next go to them.
TEST_F(KeysOnXTest, EveryWindowThatOpensTakesTheKeyboard) {
  struct Opened {
    const char* name;
    std::function<std::string()> open;
  };
  const Opened windows[] = {
      {"rebuild_rate", [&] { return FromMenu("alt+a", "r", "^Rebuild Rate$"); }},
      {"adapter_properties", [&] { return FromMenu("alt+a", "p", "^Adapter Properties$"); }},
      {"configuration_report", [&] { return FromToolBar(kShowConfigurationX, "^Configuration$"); }},
      {"physical_drive_properties", [&] { return FromTree(kDriveLineX, kFirstDriveY, "^Physical Drive Properties$"); }},
      {"logical_drive_properties", [&] { return FromTree(kFirstLdX, kFirstLdY, "^Logical Drive Properties$"); }},
      {"activity_log", [&] { return FromToolBar(kViewLogX, "^Activity Log$"); }},
  };
  for (const Opened& opened : windows) {
    SCOPED_TRACE(opened.name);
    display.focus(main);
    const std::string window = opened.open();
    ASSERT_FALSE(window.empty()) << console.errors();
    EXPECT_TRUE(rs::test::eventually([&] { return display.focused() == window; }, std::chrono::seconds(60)))
        << "the keyboard stays with " << display.window_title(display.focused());
    EXPECT_TRUE(KeyAway(window, "Escape"));
  }
  ExitFromMenu(console, main, 0);
}

// Each window a person closes from the keyboard, opened and closed twice: the keyboard goes back
// to the main window, where no window manager gives it back, so that its menu keys typed next
// (the pointer away from it) open its menu.
TEST_F(KeysOnXTest, TheKeyboardGoesBackToTheMainWindowWhenAWindowCloses) {
  struct Closed {
    const char* name;
    std::function<std::string()> open;  // the window, or "" when it did not open
    const char* keys;                   // that close it (null: the help window's Close clicked)
    bool asks;                          // it asks first (a box of the console's), answered with Return
  };
  // The help window, which has no keys of its own to close it: its Close button, at the right
  // of its bottom line, clicked.
  const auto help_close = [&](const std::string& window) {
    const auto [help_width, help_height] = display.size(window);
    display.click(window, help_width - 50, help_height - 25);
  };
  // Help from a window's Help button (Adapter Properties: Tab from Close), closed, then the
  // window itself; the help window is the one answered.
  std::string helped;
  const auto help_of_a_window = [&] {
    helped = FromMenu("alt+a", "p", "^Adapter Properties$");
    if (helped.empty()) return std::string();
    display.settle(helped);
    display.key(helped, "Tab");
    display.key(helped, "Return");
    return display.wait_window("^RAID Console Help", console.pid(), std::chrono::seconds(15));
  };
  const Closed windows[] = {
      {"about", [&] { return FromMenu("alt+h", "a", "^About RAID Console$"); }, "Return", false},
      {"adapter_properties", [&] { return FromMenu("alt+a", "p", "^Adapter Properties$"); }, "Escape", false},
      {"configuration_report", [&] { return FromToolBar(kShowConfigurationX, "^Configuration$"); }, "Escape", false},
      // Physical, Spin down with no drive chosen: the box of message 8.
      {"box", [&] { return FromMenu("alt+p", "s", "^RAID Console$"); }, "Return", false},
      {"wizard", [&] { return FromToolBar(kWizardX, "^Configuration Wizard$"); }, "Escape", true},
      {"help_of_a_window", help_of_a_window, nullptr, false},
      {"help", [&] { return FromMenu("alt+h", "c", "^RAID Console Help"); }, nullptr, false},
  };
  const auto [width, height] = display.size(main);
  for (const Closed& closed : windows) {
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(std::string(closed.name) + " round " + std::to_string(round));
      const std::string window = closed.open();
      ASSERT_FALSE(window.empty()) << console.errors();
      display.settle(window);
      const auto asked = [&] { return closed.asks && !display.windows("^RAID Console$", console.pid()).empty(); };
      const auto close = [&] {
        if (closed.keys != nullptr) {
          display.key(window, closed.keys);
        } else {
          help_close(window);
        }
      };
      ASSERT_TRUE(GiveUntil(window, close, [&] { return !display.shown(window) || asked(); }));
      if (closed.asks) {
        ASSERT_TRUE(Answer("^RAID Console$", console));
      }
      ASSERT_TRUE(rs::test::eventually([&] { return !display.shown(window); }, std::chrono::seconds(60)));
      if (!helped.empty()) {
        ASSERT_TRUE(KeyAway(helped, "Escape"));
        helped.clear();
      }
      EXPECT_TRUE(rs::test::eventually([&] { return display.focused() == main; }, std::chrono::seconds(60)))
          << "the keyboard is with " << display.focused() << " " << display.window_title(display.focused());
      display.move(main, width + 100, height + 100);
      const std::vector<std::string> before = display.windows(".*", console.pid());
      display.press("alt+h");
      std::string menu;
      rs::test::eventually([&] { return !(menu = NewWindow(console, before)).empty(); }, std::chrono::seconds(60));
      EXPECT_FALSE(menu.empty()) << "the Help menu did not open";
      if (!menu.empty()) display.press("Escape");
      ASSERT_TRUE(rs::test::eventually([&] { return menu.empty() || !display.shown(menu); }, std::chrono::seconds(60)));
      Rest();
    }
  }
  ExitFromMenu(console, main, 0);
}

// The performance monitor has no button: Escape closes it as its close box does.
TEST_F(KeysOnXTest, EscapeClosesThePerformanceMonitor) {
  const std::string monitor = FromMenu("alt+v", "f", "^Performance Monitor$");
  ASSERT_FALSE(monitor.empty()) << console.errors();
  display.settle(monitor);
  EXPECT_TRUE(KeyAway(monitor, "Escape"));
  Park(main);
  ExitFromMenu(console, main, 0);
}

// The password window takes the keyboard when it opens, where no window manager gives it:
// the password typed at once (the pointer away from the window) reaches its field, and
// Enter logs in.
TEST_F(RaidguiTest, APasswordTypedIntoThePasswordWindowJustOpenedReachesIt) {
  enginetest::EngineMachine server("GUIPWKEY", rs::test::test_address("raidgui.keys.typed_password"), "both");
  ASSERT_NO_FATAL_FAILURE(Serve(server, {root.path()}));
  Child console = Start({"-server", "GUIPWKEY", "-password", "wrong"});
  const std::string password_window = display.wait_window("^Server Password$", console.pid());
  ASSERT_FALSE(password_window.empty()) << console.errors();
  EXPECT_TRUE(rs::test::eventually([&] { return display.focused() == password_window; }, std::chrono::seconds(60)))
      << "the window holds the keyboard";
  display.type_with_the_pointer_away(password_window, kPassword);
  display.press("Return");
  const std::string main = display.wait_window("^RAID Console B\\.02\\.02$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(main.empty()) << "the password did not reach the window";
  ExitFromMenu(console, main, 0);
}

}  // namespace
