// raidserver: the RAID server, a service named "RAID_SERVER" that answers the consoles of the
// network on TCP port 1047.
#include <strings.h>
#include <unistd.h>

#include <cstdio>

#include "platform/service/console_ctrl.h"
#include "platform/system/machine_check.h"
#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "raidserver/server_log.h"
#include "raidserver/server_main.h"

int main(int argc, char** argv) {
  if (argc == 2 && ::strcasecmp(argv[1], "-ver") == 0) {
    std::printf("Version # : %s\n", kServerVersionText);
    return 0;
  }
  if (!rs::sys::check_machine_root("raidserver")) return 1;
  // The event source's entry is written at every start of the service.
  AddServerMessageTable();
  SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE);
  registration::StopWord* exit_flag = nullptr;
  if (InitService(kServerServiceName, InitializeAndStart, &exit_flag) == 0) {
    while (exit_flag->load() == 0) Sleep(500);
  }
  server_exit();
  NoteOpenLogDatBursts();
  rs::sys::note_open_bursts();
  // The worker, acceptor and connection threads end with the process: leave without running
  // destructors under them.
  std::fflush(stdout);
  ::_exit(0);
}
