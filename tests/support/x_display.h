// A real X server for the console's tests, as a person would use it: Xvfb on a display number
// of its own (tests run in parallel), input through xdotool, window titles read back, and
// screenshots. Programs started by the test after construction show on this display.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace rs::test {

class XDisplay {
 public:
  // Starts Xvfb (1280x1024, 24 bits, no TCP) on a free display and makes it the DISPLAY of the
  // test process (QT_QPA_PLATFORM is cleared). ok() is false when Xvfb could not start.
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"

  // The ids of the visible windows whose title matches the regular expression (of process
  // `pid` only when it is not 0).
  std::vector<std::string> windows(const std::string& title, pid_t pid = 0) const;
  // Waits until such a window exists; its id, or "" when none appeared in time.
  std::string wait_window(const std::string& title, pid_t pid = 0,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool wait_window_gone(const std::string& title, pid_t pid = 0,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  std::string window_title(const std::string& window) const;

  // Gives the window the keyboard focus (there is no window manager to do it).
  void focus(const std::string& window) const;
  // Puts the window above the others (there is no window manager to do it on a click).
  void raise(const std::string& window) const;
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
  // Types text, or presses keys ("Return", "Escape", "Tab") into the window.
  void type(const std::string& window, const std::string& text) const;
  void key(const std::string& window, const std::string& keys) const;

  // A PNG of one window (or of the whole screen for ""); false when it could not be taken.
  bool screenshot(const std::string& path, const std::string& window = "") const;
  // How many pixels of a PNG's rectangle have exactly that colour ("#FFFF00"); -1 when the
  // picture cannot be read.
  static int count_color(const std::string& path, const std::string& color, int x, int y, int width, int height);

 private:
  std::string xdotool(const std::vector<std::string>& args) const;

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace rs::test
