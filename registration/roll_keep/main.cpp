// roll_keep: the registration server, a service named "ROLL_KEEPER" that keeps the list of
// registered RAID servers in memory and serves it on TCP port 1048.
#include <strings.h>
#include <unistd.h>

#include <cstdio>

#include "platform/service/console_ctrl.h"
#include "platform/service/dispatcher.h"
#include "platform/system/machine_check.h"
#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/last_error.h"
#include "registration/roll_keep/roll_keep_program.h"
#include "registration/service/registration_messages.h"

using namespace registration;

int main(int argc, char** argv) {
  // The version needs no machine.
  if (argc == 2 && ::strcasecmp(argv[1], "-ver") == 0) {
    std::printf("Version # : %s\n", kRollKeepVersion);
    return 0;
  }
  if (!rs::sys::check_machine_root("roll_keep")) return 1;
  add_registration_messages();
  objEventLog();
  exitService = 0;
  SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE);
  StopWord* stop_word = nullptr;
  if (InitService(kRollKeepServiceName, InitializeAndStart, &stop_word) == 0) {
    while (stop_word->load() == 0) Sleep(kWorkerTickMs);
  } else {
    rs::service::say_how_to_start(kRollKeepServiceName, GetLastError());
  }
  server_exit(0);
  rs::sys::note_open_bursts();
  // The worker, sweep and acceptor threads end with the process: leave without
  // running destructors under them.
  std::fflush(stdout);
  ::_exit(0);
}
