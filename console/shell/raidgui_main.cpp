// raidgui: the RAID administration console.
#include <QApplication>
#include <memory>

#include "console/shell/console_startup.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/system/display_start.h"
#include "platform/system/machine_check.h"

int main(int argc, char** argv) {
  // Without a display Qt cannot start: the console ends as when its display cannot install.
  std::unique_ptr<QApplication> application;
  if (!rs::sys::start_on_display(argc, argv, "raidgui", "", 0,
                                 [&] { application = std::make_unique<QApplication>(argc, argv); })) {
    return 0;
  }
  if (!rs::sys::check_machine_root("raidgui")) return 1;
  kit::qt::InstallQtBackend();
  const int exit_code = run_console(argc, argv);
  kit::InstallBackend(nullptr);
  return exit_code;
}
