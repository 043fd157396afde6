// The floor of the console's idle CPU: a bare Qt window whose 500 ms timer makes the requests
// of raidgui's idle main window (every fourth tick the request queue's run: the session's
// keep-alive and change poll; then the read of the background operations' states) on a
// full-access session over TCP, and nothing else.
// Usage: console_idle_floor ADDRESS HOST PASSWORD   (console_idle_benchmark starts it)
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "adapter/adapter_records_config.h"
#include "adapter/trc_opcodes.h"
#include "console/access/console_routes.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"
#include "console/access/request_queue.h"
#include "console/access/tcp_route.h"
#include "tests/console/access/engine_login.h"

namespace {

constexpr int kTimerMs = 500;     // raidgui's main timer
constexpr int kTicksPerRun = 4;   // its queue runs every fourth tick

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: console_idle_floor ADDRESS HOST PASSWORD\n");
    return 2;
  }
  ConsoleRoutes routes;
  set_route_selector(&routes);
  routes.SetLocal(false);
  const SOCKET s = TcpRoute::Connect(argv[1], RAIDSERVER_PORT);
  if (s == INVALID_SOCKET) return 1;
  routes.tcp().Adopt(s);
  RequestQueue queue;
  if (enginetest::login_full_access(queue, argv[2], argv[3]) != 0) return 1;

  QWidget window;
  window.setWindowTitle("Idle floor");
  window.resize(640, 480);
  window.show();
  int tick = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++tick < kTicksPerRun) return;
    tick = 0;
    queue.run_requests();
    std::uint8_t states[CFG40_MAX_LD] = {};  // one byte a logical drive
    std::uint32_t datasz = 0;
    issue_adapter_call(TrcCommandWord(TRC_EXT2_CMD, static_cast<std::uint8_t>(CurrentAdapter)),
                       TRC_EXT2_BACKGROUND_STATE, 0, 0, sizeof states, &datasz, states);
  });
  timer.start(kTimerMs);
  return app.exec();
}
