/*
 * Builds roll_keep's event log, its one server-list store and the mutex that guards the store, and
 * runs the service's worker loop. InitializeAndStart clears the store under that mutex and exits
 * when the single-instance semaphore is already held. It then enters server_run, which starts the
 * sweep thread and ticks forever. The first tick creates and starts the request server, and each
 * later tick has it close the served connections. The request server and the sweep both reach the
 * store only under ForRpcFunc.
 */
#include "registration/roll_keep/roll_keep_program.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/service/console_ctrl.h"
#include "platform/system/clock.h"
#include "registration/core/registration_events.h"
#include "registration/core/registration_wire.h"
#include "registration/roll_keep/request_server.h"
#include "registration/service/single_instance.h"

namespace registration {

NativeLog& objEventLog() {
  // Built on first call: main calls objEventLog() before any thread starts.
  static NativeLog log(kRollKeepServiceName, {kEventError, kEventWarning, kEventInformation});
  return log;
}

namespace {

// Seconds of machine time: the store's times only meet each other, and the machine's clock
// scale lets the 360 s expiry run faster under test.
std::uint32_t store_seconds() {
  // Truncates to whole seconds, e.g. 1999 ms gives 1.
  return static_cast<std::uint32_t>(rs::sys::clock().tick_ms() / 1000);
}

void report_event(std::uint32_t event_id, std::string_view text) {
  PrintAndLogMessage(event_id, std::string(text).c_str(), 1);
}

}  // namespace

ServerListStore roll_keeper_store(
    store_seconds, [](std::string_view text) { server_msg(std::string(text).c_str()); },
    [](std::string_view text, std::string_view kind) {
      objEventLog().LogEvent(kEventWarning, std::string(text).c_str(), std::string(kind).c_str());
    });
// Shared with the request server through its context, so requests and timeout sweeps never touch
// the store together.
std::mutex ForRpcFunc;

int PrintAndLogMessage(DWORD event_id, const char* text, int) {
  return objEventLog().LogEvent(event_id, text);
}

BOOL ConsoleCtrlHandler(DWORD ctrl_type) {
  if (ctrl_type == CTRL_C_EVENT || ctrl_type == CTRL_BREAK_EVENT || ctrl_type == CTRL_CLOSE_EVENT)
    server_exit(0);
  return FALSE;
}

void InitializeAndStart(StopWord*) {
  {
    std::lock_guard lock(ForRpcFunc);
    roll_keeper_store.InitialiseVariables();
  }
  // Nonzero means another roll_keep holds the semaphore; _exit leaves without running destructors.
  if (MyCreateSemaphoreHandle(kRollKeepSemaphore) != 0) {
    PrintAndLogMessage(kEventError, "Registration server is already running.", 1);
    std::fflush(stdout);
    ::_exit(1);
  }
  server_main();
}

void server_main() {
  server_msg("roll keeper is running.");
  server_run();
}

void server_run() {
  std::thread(CheckRollKeep).detach();
  // Kept for the life of the process; the threads that use it end with the process.
  std::unique_ptr<ServerSocket> server;
  for (;;) {
    thisSvc.worker_gate.park_point();
    if (!server) {
      server = std::make_unique<ServerSocket>(
          kRegistrationPort, RequestServerContext{&roll_keeper_store, &ForRpcFunc, report_event});
      PrintAndLogMessage(kEventInformation, "ROLL_KEEP Service Started.", 1);
      server->StartListen();
    } else {
      server->CheckAllThread();
    }
    Sleep(kWorkerTickMs);
  }
}

void server_msg(const char* text) {
  std::printf("%s", text);
  std::fflush(stdout);
}

void server_exit(int) {
  exitService = 1;
  CloseSemaphoreHandle();
}

void CheckRollKeep() {
  while (exitService == 0) {
    // The sweep sleeps before it runs, and exitService is seen only after a full sweep.
    Sleep(kSweepIntervalMs);
    thisSvc.companion_gate.park_point();
    std::lock_guard lock(ForRpcFunc);
    roll_keeper_store.CheckRollKeepTimeout();
  }
}

}  // namespace registration
