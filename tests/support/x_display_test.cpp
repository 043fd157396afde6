// The tests' X server as the X tests see it: its list of windows holds every window that shows,
// also while other windows come and go.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/waits.h"
#include "tests/support/x_display.h"

namespace rs::test {
namespace {

// xdotool's search fails whole, listing nothing, when a window vanishes while it walks the
// windows: a progress window closing as a test takes its list of windows hid the console's main
// window from it.
TEST(XDisplayTest, TheListOfWindowsHoldsWhatShowsWhileOtherWindowsComeAndGo) {
  XDisplay display;
  ASSERT_TRUE(display.ok());
  Display* own = XOpenDisplay(display.name().c_str());
  ASSERT_NE(own, nullptr);
  const Window kept = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 100, 100, 0, 0, 0);
  XStoreName(own, kept, "kept");
  XMapWindow(own, kept);
  XSync(own, False);
  const std::string id = std::to_string(kept);
  ASSERT_TRUE(eventually([&] { return display.windows("^kept$") == std::vector<std::string>{id}; }, std::chrono::seconds(60)));

  // For a second another client makes and destroys twenty windows at a time, over and over.
  std::atomic<bool> churning{true};
  std::thread churn([&] {
    Display* other = XOpenDisplay(display.name().c_str());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (other != nullptr && std::chrono::steady_clock::now() < until) {
      std::vector<Window> made;
      for (int n = 0; n < 20; ++n) {
        made.push_back(XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 10, 50, 50, 0, 0, 0));
        XStoreName(other, made.back(), "churn");
        XMapWindow(other, made.back());
      }
      XFlush(other);
      for (const Window window : made) XDestroyWindow(other, window);
      XFlush(other);
    }
    if (other != nullptr) XCloseDisplay(other);
    churning = false;
  });
  int searches = 0, missed = 0;
  while (churning) {
    const std::vector<std::string> shown = display.windows(".*");
    ++searches;
    if (std::find(shown.begin(), shown.end(), id) == shown.end()) ++missed;
  }
  churn.join();
  EXPECT_EQ(missed, 0) << "of " << searches << " lists of windows";
  XDestroyWindow(own, kept);
  XCloseDisplay(own);
}

}  // namespace
}  // namespace rs::test
