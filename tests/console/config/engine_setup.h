// The console's request engine readied for a test on its real routes: fresh globals and
// monitors, the model's converters and recording services, and a directory of the test's own
// for the console's files; all undone at the end.
#pragma once

#include "console/access/config_records.h"
#include "console/access/console_routes.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/status_monitors.h"
#include "console/config/config_converters.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/own_console_directory.h"

namespace configtest {

struct EngineSetup {
  EngineSetup() {
    reset_engine_globals();
    reset_status_monitors();
    install_config_converters();
    SetSpanFormat(0, SPAN_FORMAT_CLEAR_ALL);
    set_engine_services(&services);
    set_route_selector(&routes);
  }
  ~EngineSetup() {
    CloseLocalLayer();
    set_route_selector(nullptr);
    set_engine_services(nullptr);
    set_config_converters(nullptr);
    reset_engine_globals();
  }
  EngineSetup(const EngineSetup&) = delete;
  EngineSetup& operator=(const EngineSetup&) = delete;

  const enginetest::OwnConsoleDirectory console_files;
  enginetest::RecordingServices services;
  ConsoleRoutes routes;
};

}  // namespace configtest
