#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/waits.h"

// Xlib last: its macros (None, Status, Bool) would otherwise reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

extern char** environ;

namespace rs::test {

namespace {

// Runs a program with arguments (no shell) and answers its standard output (with its errors
// when `with_errors`). A tool that has not ended after `limit` is killed: xdotool's --sync
// waits for ever when its window vanished in between, and a test must fail on its own waits,
// not hang.
std::string run_capture(const std::vector<std::string>& argv,
                        std::chrono::milliseconds limit = std::chrono::seconds(10), bool with_errors = false) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (with_errors) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool killed = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{pipe_fds[0], POLLIN, 0};
      const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {  // time is up (or poll failed): end the tool, its output is not wanted
        ::kill(pid, SIGKILL);
        killed = true;
        break;
      }
      char buffer[4096];
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (killed) out.clear();
  }
  ::close(pipe_fds[0]);
  return out;
}

// FNV-1a: a picture's signature.
std::uint64_t fnv1a(const char* bytes, std::size_t size, std::uint64_t hash = 1469598103934665603ULL) {
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ULL;
  return hash;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A PNG chunk: length, type, data and the CRC of type and data.
void put_chunk(std::string& png, const char type[4], const std::string& data) {
  const auto put32 = [&png](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>((value >> shift) & 0xFF));
  };
  put32(static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  put32(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

namespace {

// How long a loaded machine may take to bring Xvfb up.
constexpr auto kServerStartLimit = std::chrono::seconds(30);
// Display numbers tried: above those that desktops and -displayfd servers take first.
constexpr int kFirstDisplay = 100, kDisplays = 900, kDisplayTries = 50;

std::string lock_path(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }

// An image of the screen written as an 8-bit RGB PNG, as a look at it in a viewer shows it.
bool write_png(const std::string& path, XImage& image, int width, int height) {
  std::string rows;
  rows.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int row = 0; row < height; ++row) {
    rows.push_back(0);  // no filter
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(&image, column, row);
      rows.push_back(static_cast<char>((pixel >> 16) & 0xFF));
      rows.push_back(static_cast<char>((pixel >> 8) & 0xFF));
      rows.push_back(static_cast<char>(pixel & 0xFF));
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
                static_cast<uLong>(rows.size()), Z_BEST_SPEED) != Z_OK) {
    return false;
  }
  packed.resize(packed_size);
  std::string header;
  for (const std::uint32_t value : {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  // Written aside and renamed: a reader never sees half a picture.
  const std::string part = path + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return false;
  const bool complete = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  if (std::fclose(file) != 0 || !complete || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}

// Reads the rectangle (x, y, width, height) of the window's client area (all of it for a width
// of 0; the whole screen for window "") from the screen, clipped to it: what a person sees there,
// whatever lies over the window included. `use` gets the image and its size, unless nothing of
// the rectangle is on the screen. False when the window does not show or cannot be read.
bool read_screen(const std::string& display_name, const std::string& window, int x, int y, int width, int height,
                 const std::function<void(XImage& image, int width, int height)>& use) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  const Window id = window.empty() ? root : static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10));
  bool read = false;
  XWindowAttributes attributes{};
  int left = 0, top = 0;
  Window child = 0;
  if (XGetWindowAttributes(display, id, &attributes) != 0 && attributes.map_state == IsViewable &&
      XTranslateCoordinates(display, id, root, x, y, &left, &top, &child) != 0) {
    if (width <= 0) width = attributes.width, height = attributes.height;
    const int right = std::min(left + width, DisplayWidth(display, DefaultScreen(display)));
    const int bottom = std::min(top + height, DisplayHeight(display, DefaultScreen(display)));
    left = std::max(left, 0);
    top = std::max(top, 0);
    read = true;
    if (right > left && bottom > top) {
      XImage* image = XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                                static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
      read = image != nullptr;
      if (image != nullptr) {
        use(*image, right - left, bottom - top);
        XDestroyImage(image);
      }
    }
  }
  XCloseDisplay(display);
  return read;
}

// Xlib's default answer to a protocol error ends the process: a window that vanished between
// two looks is an ordinary event in a test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay() {
  ::unsetenv("DISPLAY");
  XSetErrorHandler(ignore_x_error);
  const int first = kFirstDisplay + static_cast<int>(::getpid() % kDisplays);
  for (int tried = 0; tried < kDisplayTries && name_.empty(); ++tried) {
    const int n = kFirstDisplay + (first - kFirstDisplay + tried) % kDisplays;
    if (!claim(n)) continue;
    if (start(n)) break;
    ::unlink(lock_file_.c_str());
    lock_file_.clear();
  }
  if (name_.empty()) return;
  ::setenv("DISPLAY", name_.c_str(), 1);
  ::unsetenv("QT_QPA_PLATFORM");
}

XDisplay::~XDisplay() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!lock_file_.empty()) ::unlink(lock_file_.c_str());
}

bool XDisplay::claim(int n) {
  const std::string path = lock_path(n);
  for (int round = 0; round < 2; ++round) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd >= 0) {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
      const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
      ::close(fd);
      if (!written) {
        ::unlink(path.c_str());
        return false;
      }
      lock_file_ = path;
      return true;
    }
    if (errno != EEXIST) return false;
    // A lock whose process has ended is stale; one still being written (empty) is held.
    const long holder = std::strtol(read_file(path).c_str(), nullptr, 10);
    if (holder <= 0 || ::kill(static_cast<pid_t>(holder), 0) == 0 || errno != ESRCH) return false;
    ::unlink(path.c_str());
  }
  return false;
}

bool XDisplay::start(int n) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const std::string display = ":" + std::to_string(n);
  pid_ = ::fork();
  if (pid_ == 0) {
    // The server must not outlive a test process that is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null_fd = ::open("/dev/null", O_RDWR);
    // Xvfb writes the display number to the descriptor 3 once it accepts clients.
    if (null_fd < 0 || ::dup2(fds[1], 3) < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 ||
        ::dup2(null_fd, 2) < 0) {
      ::_exit(127);
    }
    // -nolock: the lock file is the test's; -nopn: no start with one of the sockets taken.
    ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-nolock", "-nopn", "-noreset", "-nolisten", "tcp",
             "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
  while (pid_ > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    char c;
    if (ready <= 0 || ::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (pid_ > 0 && number == std::to_string(n)) {
    name_ = display;
    return true;
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  return false;
}

bool XDisplay::ok() const {
  if (pid_ <= 0 || name_.empty()) return false;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string XDisplay::clipboard() const {
  if (!ok()) return "";
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return "";
  const Atom selection = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "RAIDSUITE_CLIPBOARD", False);
  const Window asker = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(display, selection, utf8, property, asker, CurrentTime);
  XFlush(display);
  std::string text;
  XEvent event{};
  const bool answered = eventually(
      [&] { return XCheckTypedWindowEvent(display, asker, SelectionNotify, &event) == True; },
      std::chrono::seconds(10), std::chrono::milliseconds(20));
  if (answered && event.xselection.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, asker, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &items, &left,
                           &data) == Success &&
        data != nullptr) {
      text.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) XFree(data);
  }
  XDestroyWindow(display, asker);
  XCloseDisplay(display);
  return text;
}

std::string XDisplay::xdotool(const std::vector<std::string>& args, bool with_errors) const {
  if (!ok()) return "";
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_capture(argv, std::chrono::seconds(10), with_errors);
}

std::vector<std::string> XDisplay::windows(const std::string& title, pid_t pid) const {
  std::vector<std::string> args{"search", "--onlyvisible"};
  if (pid != 0) {
    args.push_back("--all");  // the name and the process, not either
    args.push_back("--pid");
    args.push_back(std::to_string(pid));
  }
  args.push_back("--name");
  args.push_back(title);
  // xdotool's search ends at the first X error, which a window vanishing while it is walked
  // past gives, and then lists nothing at all, not even the windows that show: such a search
  // is made again, for as long as windows keep vanishing (a guard of ten seconds). Each line of
  // a search that ended well is a window's id.
  std::string found;
  eventually(
      [&] {
        found = xdotool(args, true);
        return found.find("X Error") == std::string::npos;
      },
      std::chrono::seconds(10));
  std::vector<std::string> ids = lines_of(found);
  std::erase_if(ids, [](const std::string& line) {
    return line.find_first_not_of("0123456789") != std::string::npos;
  });
  return ids;
}

std::string XDisplay::wait_window(const std::string& title, pid_t pid, std::chrono::milliseconds timeout) const {
  std::string found;
  eventually(
      [&] {
        const std::vector<std::string> ids = windows(title, pid);
        if (!ids.empty()) found = ids.front();
        return !found.empty();
      },
      timeout, std::chrono::milliseconds(100));
  return found;
}

bool XDisplay::wait_window_gone(const std::string& title, pid_t pid, std::chrono::milliseconds timeout) const {
  return eventually([&] { return windows(title, pid).empty(); }, timeout, std::chrono::milliseconds(100));
}

std::string XDisplay::window_title(const std::string& window) const {
  const std::vector<std::string> lines = lines_of(xdotool({"getwindowname", window}));
  return lines.empty() ? "" : lines.front();
}

std::string XDisplay::focused() const {
  const std::vector<std::string> lines = lines_of(xdotool({"getwindowfocus"}));
  return lines.empty() ? "" : lines.front();
}

bool XDisplay::shown(const std::string& window) const {
  if (!ok()) return false;
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return false;
  XWindowAttributes attributes{};
  const bool viewable =
      XGetWindowAttributes(display, static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10)), &attributes) != 0 &&
      attributes.map_state == IsViewable;
  XCloseDisplay(display);
  return viewable;
}

std::pair<int, int> XDisplay::size(const std::string& window) const {
  if (!ok()) return {0, 0};
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return {0, 0};
  XWindowAttributes attributes{};
  std::pair<int, int> size{0, 0};
  if (XGetWindowAttributes(display, static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10)), &attributes) != 0) {
    size = {attributes.width, attributes.height};
  }
  XCloseDisplay(display);
  return size;
}

void XDisplay::focus(const std::string& window) const { xdotool({"windowfocus", "--sync", window}); }

void XDisplay::raise(const std::string& window) const { xdotool({"windowraise", window}); }

void XDisplay::resize(const std::string& window, int width, int height) const {
  xdotool({"windowsize", window, std::to_string(width), std::to_string(height)});
}

namespace {

// Moves the pointer to (x, y) of the window, from one pixel beside it: a pointer already
// resting there is not moved, and the click that follows such a move never arrives.
std::vector<std::string> point_at(const std::string& window, int x, int y, std::vector<std::string> then) {
  std::vector<std::string> args{"mousemove", "--window", window, std::to_string(x + 1), std::to_string(y),
                                "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)};
  args.insert(args.end(), then.begin(), then.end());
  return args;
}

}  // namespace

void XDisplay::click(const std::string& window, int x, int y) const { xdotool(point_at(window, x, y, {"click", "1"})); }

void XDisplay::right_click(const std::string& window, int x, int y) const {
  xdotool(point_at(window, x, y, {"click", "3"}));
}

void XDisplay::press(const std::string& keys) const { xdotool({"key", keys}); }

void XDisplay::double_click(const std::string& window, int x, int y) const {
  xdotool(point_at(window, x, y, {"click", "--repeat", "2", "--delay", "80", "1"}));
}

void XDisplay::move(const std::string& window, int x, int y) const {
  xdotool({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
}

void XDisplay::mouse_down(const std::string& window, int x, int y) const {
  xdotool({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y), "mousedown", "1"});
}

void XDisplay::drag_to(const std::string& window, int from_x, int from_y, int to_x, int to_y, int steps) const {
  for (int step = 1; step <= steps; ++step) {
    move(window, from_x + (to_x - from_x) * step / steps, from_y + (to_y - from_y) * step / steps);
    // A hand takes its time: the program sees each position.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

void XDisplay::mouse_up() const { xdotool({"mouseup", "1"}); }

std::vector<std::string> XDisplay::stacking() const {
  std::vector<std::string> order;
  if (!ok()) return order;
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return order;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) order.push_back(std::to_string(children[i]));
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return order;
}

std::string XDisplay::cursor() const {
  if (!ok()) return "";
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return "";
  std::string signature;
  if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
    std::uint64_t hash = fnv1a(nullptr, 0);  // over the ARGB pixels
    for (int i = 0; i < image->width * image->height; ++i) {
      const std::uint32_t pixel = static_cast<std::uint32_t>(image->pixels[i] & 0xFFFFFFFFUL);
      hash = fnv1a(reinterpret_cast<const char*>(&pixel), sizeof pixel, hash);
    }
    signature = std::to_string(image->width) + "x" + std::to_string(image->height) + ":" + std::to_string(hash);
    XFree(image);
  }
  XCloseDisplay(display);
  return signature;
}

void XDisplay::type_here(const std::string& text) const { xdotool({"type", "--delay", "20", text}); }

void XDisplay::type_with_the_pointer_away(const std::string& window, const std::string& text) const {
  const auto [width, height] = size(window);
  move(window, width + 100, height + 100);
  settle(window);
  type_here(text);
}

void XDisplay::type(const std::string& window, const std::string& text) const {
  focus(window);
  type_here(text);
}

void XDisplay::key(const std::string& window, const std::string& keys) const {
  focus(window);
  xdotool({"key", keys});
}

std::string XDisplay::picture(const std::string& window) const {
  if (!ok()) return "";
  std::string signature;
  read_screen(name_, window, 0, 0, 0, 0, [&](XImage& image, int width, int height) {
    const std::uint64_t hash =
        fnv1a(image.data, static_cast<std::size_t>(image.bytes_per_line) * static_cast<std::size_t>(image.height));
    signature = std::to_string(width) + "x" + std::to_string(height) + ":" + std::to_string(hash);
  });
  return signature;
}

int XDisplay::count_shown(const std::string& window, const std::string& color, int x, int y, int width,
                          int height) const {
  if (!ok() || color.size() != 7 || color[0] != '#' || width <= 0) return -1;
  const unsigned long wanted = std::strtoul(color.c_str() + 1, nullptr, 16);
  int count = 0;
  const bool read = read_screen(name_, window, x, y, width, height, [&](XImage& image, int shown_width, int shown_height) {
    for (int row = 0; row < shown_height; ++row) {
      for (int column = 0; column < shown_width; ++column) {
        if ((XGetPixel(&image, column, row) & 0xFFFFFFUL) == wanted) ++count;
      }
    }
  });
  return read ? count : -1;
}

bool XDisplay::settle(const std::string& window, std::chrono::milliseconds timeout) const {
  std::string last, before_last;
  return eventually(
      [&] {
        const std::string now = picture(window);
        const bool same = !now.empty() && (now == last || now == before_last);
        before_last = last;
        last = now;
        return same;
      },
      timeout, std::chrono::milliseconds(250));
}

std::set<std::string> XDisplay::resting_pictures(const std::string& window) const {
  settle(window);
  // A text cursor blinks once a second: a little more than that shows both its pictures.
  std::set<std::string> shown;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  do {
    const std::string now = picture(window);
    if (now.empty()) return {};
    shown.insert(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return shown;
}

bool XDisplay::screenshot(const std::string& path, const std::string& window) const {
  if (!ok()) return false;
  // A window mapped a moment ago may not have painted yet.
  settle(window);
  bool written = false;
  read_screen(name_, window, 0, 0, 0, 0,
              [&](XImage& image, int width, int height) { written = write_png(path, image, width, height); });
  return written;
}

int XDisplay::count_color(const std::string& path, const std::string& color, int x, int y, int width, int height) {
  const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                               std::to_string(y);
  // Everything of another colour black, that colour white: the mean brightness counts it.
  const std::string out = run_capture({"convert", path, "-crop", geometry, "+repage", "-fill", "black", "+opaque", color,
                                       "-fill", "white", "-opaque", color, "-format", "%[fx:round(mean*w*h)]", "info:"});
  try {
    return std::stoi(out);
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace rs::test
