// raidgui: the RAID administration console.
#include <QApplication>
#include <cstdio>

#include "console/shell/console_startup.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/system/display.h"
#include "platform/system/machine_check.h"

int main(int argc, char** argv) {
  // Without a display Qt cannot start: the console ends as when its display cannot install.
  if (const rs::sys::DisplayCheck display = rs::sys::check_display(argc, argv);
      display.state != rs::sys::DisplayState::usable) {
    std::fprintf(stderr, "raidgui: %s\n", rs::sys::display_problem(display).c_str());
    return 0;
  }
  if (!rs::sys::check_machine_root("raidgui")) return 1;
  QApplication application(argc, argv);
  kit::qt::InstallQtBackend();
  const int exit_code = run_console(argc, argv);
  kit::InstallBackend(nullptr);
  return exit_code;
}
