// A real X server for the console's tests, as a person would use it: Xvfb on a display number
// of its own (tests run in parallel), input through xdotool, window titles read back, and
// screenshots. Programs started by the test after construction show on this display.
//
// The display is the test's own: its number is claimed with the X servers' lock file in /tmp
// (which every network namespace of the machine shares) before Xvfb starts on it, Xvfb refuses
// to start when any of its sockets is taken, it never resets (a reset drops every client
// between two polls), it ends with the test process, and no tool is sent to the display once
// the test's Xvfb has gone (another server could have taken the number by then).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace rs::test {

class XDisplay {
 public:
  // Starts Xvfb (1280x1024, 24 bits, no TCP) on a free display and makes it the DISPLAY of the
  // test process (QT_QPA_PLATFORM is cleared). ok() is false when Xvfb could not start; the
  // DISPLAY the test inherited is cleared either way, so nothing runs on someone else's screen.
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Whether the test's Xvfb started and still runs.
  bool ok() const;
  const std::string& name() const { return name_; }  // ":N"

  // The ids of the visible windows whose title matches the regular expression (of process
  // `pid` only when it is not 0).
  std::vector<std::string> windows(const std::string& title, pid_t pid = 0) const;
  // Waits until such a window exists; its id, or "" when none appeared in time.
  // The limits are for a loaded two-core machine; a window that shows waits no longer.
  std::string wait_window(const std::string& title, pid_t pid = 0,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  bool wait_window_gone(const std::string& title, pid_t pid = 0,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  std::string window_title(const std::string& window) const;
  // Whether the window is mapped and viewable now.
  bool shown(const std::string& window) const;
  // The window's width and height; (0, 0) when it cannot be read.
  std::pair<int, int> size(const std::string& window) const;
  // The top-level windows in the X server's stacking order, the bottom one first.
  std::vector<std::string> stacking() const;

  // The top-level window that holds the keyboard focus now; "" when none does.
  std::string focused() const;
  // Gives the window the keyboard focus (there is no window manager to do it).
  void focus(const std::string& window) const;
  // Puts the window above the others (there is no window manager to do it on a click).
  void raise(const std::string& window) const;
  // Gives the window that size, as a person dragging its frame would.
  void resize(const std::string& window, int width, int height) const;
  // A left click at (x, y) of the window's client area.
  void click(const std::string& window, int x, int y) const;
  // A right click at (x, y) of the window's client area (a context menu).
  void right_click(const std::string& window, int x, int y) const;
  // Presses keys into whatever holds the keyboard (an open popup menu).
  void press(const std::string& keys) const;
  // A left double click at (x, y) of the window's client area.
  void double_click(const std::string& window, int x, int y) const;
  // Moves the pointer to (x, y) of the window's client area without clicking.
  void move(const std::string& window, int x, int y) const;
  // A drag with the left button as a hand makes it: pressed at (x, y), moved to (to_x, to_y)
  // of the window's client area in `steps` moves; the button stays down until mouse_up().
  void mouse_down(const std::string& window, int x, int y) const;
  void drag_to(const std::string& window, int from_x, int from_y, int to_x, int to_y, int steps) const;
  void mouse_up() const;
  // The pointer's picture now, as a signature ("WxH:hash"): equal for one cursor, different
  // for two; "" when it cannot be read.
  std::string cursor() const;
  // The text on the display's clipboard (CLIPBOARD as UTF-8), asked of its owner with a guard
  // of ten seconds; "" when there is none.
  std::string clipboard() const;
  // Types text into whatever holds the keyboard, as press() does keys.
  void type_here(const std::string& text) const;
  // Types text into whatever holds the keyboard with the pointer off the window (below and
  // right of it), once the window has painted: the text reaches it only if it holds the keyboard.
  void type_with_the_pointer_away(const std::string& window, const std::string& text) const;
  // Types text, or presses keys ("Return", "Escape", "Tab") into the window.
  void type(const std::string& window, const std::string& text) const;
  void key(const std::string& window, const std::string& keys) const;

  // A signature of what the window (the whole screen for "") shows now, whatever lies over it
  // included: equal for one picture, different for two; "" when it cannot be read.
  std::string picture(const std::string& window) const;
  // Waits until the window shows the same picture at two looks a moment apart, or again the
  // one of the look before (a text cursor blinking): it has painted what it was asked to; false
  // when it still changed at the end.
  bool settle(const std::string& window, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The pictures the window shows at rest, once settled: one, or two while a text cursor
  // blinks in it (seen for longer than the cursor's period); empty when it cannot be read.
  std::set<std::string> resting_pictures(const std::string& window) const;

  // How many pixels of the window's rectangle (client coordinates) have exactly that colour
  // ("#FFFF00") on the screen now, whatever lies over the window included; -1 when it cannot be
  // read. A look without a picture file, for waits that look often.
  int count_shown(const std::string& window, const std::string& color, int x, int y, int width, int height) const;

  // A PNG of one window (or of the whole screen for ""), once it has painted; false when it
  // could not be taken.
  bool screenshot(const std::string& path, const std::string& window = "") const;
  // How many pixels of a PNG's rectangle have exactly that colour ("#FFFF00"); -1 when the
  // picture cannot be read.
  static int count_color(const std::string& path, const std::string& color, int x, int y, int width, int height);

 private:
  std::string xdotool(const std::vector<std::string>& args, bool with_errors = false) const;

  // Claims display number n with its lock file; false when another process holds it.
  bool claim(int n);
  // Starts Xvfb on the claimed display n and waits until it accepts clients.
  bool start(int n);

  pid_t pid_ = -1;
  std::string name_;
  std::string lock_file_;
};

}  // namespace rs::test
