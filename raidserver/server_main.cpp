#include "raidserver/server_main.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/driver/device.h"
#include "platform/service/console_ctrl.h"
#include "platform/service/dispatcher.h"
#include "platform/system/clock.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"
#include "platform/system/named_objects.h"
#include "platform/system/process.h"
#include "raidserver/gateway_plugins.h"
#include "raidserver/guess_throttle.h"
#include "raidserver/ide_bridge.h"
#include "raidserver/login_file.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/ntrc/sessions.h"
#include "raidserver/rpc_interface.h"
#include "raidserver/server_log.h"
#include "raidserver/server_socket.h"
#include "registration/core/roll_call_command.h"
#include "registration/service/single_instance.h"

using registration::thisSvc;

namespace {

constexpr DWORD kTickMs = 1000;
constexpr DWORD kLoopPauseMs = 500;
constexpr DWORD kReRegisterMs = 180000;
constexpr DWORD kUnregisterPauseMs = 2000;
constexpr DWORD kStopWaitHintMs = 3000;
constexpr char kRollCall[] = "roll_call";
constexpr char kThisMachine[] = "hostname";

std::atomic<bool> g_stop{false};
// Machine time at which the worker's next tick is due; the worker alone uses it.
std::uint64_t g_tick_due_ms = 0;
std::atomic<bool> g_has_adapters{false};
// This process holds "RAIDSERV": only the running instance registers and unregisters.
std::atomic<bool> g_instance{false};
std::atomic<bool> g_exited{false};
// The re-registration thread was parked by a pause and waits for the continue.
bool g_companion_parked = false;
// False once the request server has no listening socket (its bind, listen or accept failed):
// a server that serves nobody leaves the registration server's list and is not put back.
std::atomic<bool> g_listening{true};

// A roll_call still running past its own deadline and a margin is ended (as failed).
int RollCall(const char* operation) {
  return rs::sys::run_process(kRollCall, {operation, kThisMachine}, registration::kRollCallWaitLimit);
}

// Unregisters the machine once its server has stopped listening.
void NoteListening(const ServerSocket& server) {
  if (server.listening() || !g_listening.exchange(false)) return;
  if (g_has_adapters && RegistrationConfigured()) RollCall("0");
}

// The one-second upkeep: ended and idle connections, and sessions idle for too long, so a
// console that vanished does not keep full access.
void CheckConnectionsAndSessions() {
  ServerSocket::CheckAllThread();
  std::lock_guard<std::mutex> lock(RpcInterface::ForRpcFunc);
  EndIdleSessions();
}

}  // namespace

int InitService(const char* name, registration::WorkerRoutine worker,
                registration::StopWord** exit_flag) {
  thisSvc.stop_word = 0;
  *exit_flag = &thisSvc.stop_word;
  thisSvc.name = name;
  thisSvc.worker = worker;
  thisSvc.handler = RaidServerCtrlHandler;
  SERVICE_TABLE_ENTRY table[] = {{const_cast<LPSTR>(name), registration::SvcMain},
                                 {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcher(table)) {
    const DWORD error = GetLastError();
    std::printf("error found as %d\n", static_cast<int>(error));
    rs::service::say_how_to_start(name, error);
    return -1;
  }
  return 0;
}

void RaidServerCtrlHandler(DWORD control) {
  const DWORD state = registration::CurrentSvcState();
  switch (control) {
    case SERVICE_CONTROL_STOP:
      g_stop = true;
      thisSvc.stop_word = registration::kStopRequested;
      registration::ReportSvcStatus(SERVICE_STOP_PENDING, NO_ERROR, 1, kStopWaitHintMs);
      // The shutdown steps run before the stop is reported, so that the service is stopped
      // only once it has unregistered and given up "RAIDSERV": a start that follows at once
      // then finds neither held.
      server_exit();
      SetEvent(thisSvc.stop_event);
      return;
    case SERVICE_CONTROL_PAUSE:
      if (state == SERVICE_RUNNING) {
        thisSvc.worker_gate.suspend();
        g_companion_parked = g_has_adapters;
        if (g_companion_parked) thisSvc.companion_gate.suspend();
        registration::ReportSvcStatus(SERVICE_PAUSED, NO_ERROR, 0, 0);
        return;
      }
      break;
    case SERVICE_CONTROL_CONTINUE:
      if (state == SERVICE_PAUSED) {
        thisSvc.worker_gate.resume();
        if (g_companion_parked) thisSvc.companion_gate.resume();
        g_companion_parked = false;
        registration::ReportSvcStatus(SERVICE_RUNNING, NO_ERROR, 0, 0);
        return;
      }
      break;
    default:
      break;
  }
  registration::ReportSvcStatus(state, NO_ERROR, 0, 0);
}

BOOL ConsoleCtrlHandler(DWORD ctrl_type) {
  if (ctrl_type == CTRL_C_EVENT || ctrl_type == CTRL_BREAK_EVENT || ctrl_type == CTRL_CLOSE_EVENT) {
    server_exit();
  }
  return FALSE;
}

void InitializeAndStart(registration::StopWord*) {
  ServerContext context;
  context.scsi_adapters = MR_Init();
  context.ide_adapters = LoadIdeAdapterDll();
  SetServerContext(context);
  if (!context.has_adapters()) {
    LogStringResource(RS_EVENT_INFORMATION, RS_STR_NO_CONTROLLERS, 1);
    // Adapters kept from being reached are no machine without adapters: said, with the file.
    if (const std::string fault = rs::driver::AdapterStateFault(); !fault.empty())
      PrintAndLogMessage(RS_EVENT_ERROR, fault, 1);
  }
  if (registration::MyCreateSemaphoreHandle(kServerSemaphore) != 0) {
    LogStringResource(RS_EVENT_ERROR, RS_STR_ALREADY_RUNNING, 1);
    std::fflush(stdout);
    ::_exit(1);
  }
  g_instance = true;
  // The administrator's usual addresses are checked at once from the start, whoever guesses.
  if (const int err = password_guess_throttle().RememberLoginsIn(LoginFilePath()); err != 0) {
    ReportUnusableFile(LoginFilePath(), "read", err);
  }
  if (context.has_adapters()) {
    g_has_adapters = true;
    if (RegistrationConfigured() && RollCall("4") != 0) {
      // A stop ended the registration: the stop ends the process, and says so.
      if (g_stop) return;
      LogStringResource(RS_EVENT_ERROR, RS_STR_REGISTRATION_FAILED, 1);
      std::fflush(stdout);
      ::_exit(1);
    }
  }
  server_main();
}

void server_main() {
  std::printf("qv server is running.\n");
  std::fflush(stdout);
  StartTickTimer(kTickMs);
  server_run();
}

void StartTickTimer(DWORD ms) { g_tick_due_ms = rs::sys::clock().tick_ms() + ms; }

void server_run() {
  if (g_has_adapters) {
    try {
      std::thread(ReRegisterThread).detach();
    } catch (const std::system_error& e) {
      PrintAndLogMessage(RS_EVENT_ERROR, std::string("No re-registration thread: ") + e.what(), 1);
    }
  }
  // Made at the first tick and kept while the process runs.
  ServerSocket* server = nullptr;
  for (;;) {
    // A pause parks the worker here, never while it holds a lock.
    thisSvc.worker_gate.park_point();
    if (rs::sys::clock().tick_ms() >= g_tick_due_ms) {
      if (server == nullptr) {
        server = new ServerSocket(kRequestPort);
        if (server->listening()) LogStringResource(RS_EVENT_INFORMATION, RS_STR_SERVICE_BOOTED, 1);
        server->StartListen();
      }
      NoteListening(*server);
      CheckConnectionsAndSessions();
      if (g_has_adapters) GatewayPollTick();
      StartTickTimer(kTickMs);
    }
    if (server != nullptr) {
      Sleep(kLoopPauseMs);
    } else {
      // Before the first tick: look at the time often, without spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

void ReRegisterThread() {
  bool lost = false;
  while (!g_stop) {
    Sleep(kReRegisterMs);
    thisSvc.companion_gate.park_point();
    if (g_stop) break;
    if (!g_listening) continue;
    // A machine that registers nowhere has nothing to renew, as at start-up.
    if (!RegistrationConfigured()) continue;
    const bool registered = RollCall("4") == 0;
    if (g_stop) break;  // ended by the stop, not lost
    if (!registered && !lost) {
      lost = true;
      LogStringResource(RS_EVENT_ERROR, RS_STR_REGISTRATION_LOST, 1);
    } else if (registered && lost) {
      lost = false;
      LogStringResource(RS_EVENT_INFORMATION, RS_STR_REREGISTERED, 1);
    }
  }
}

bool RegistrationConfigured() {
  return ::access(rs::sys::shared_file("rollkeep.dat").c_str(), F_OK) == 0;
}

void server_exit() {
  if (g_exited.exchange(true)) return;
  g_stop = true;
  // No roll_call outlives the stop: a registration or list fetch under way is ended.
  rs::sys::end_running_programs();
  CloseIdeAdapterDll();
  // A process that never became the instance (a second start) leaves the registration of
  // the running one alone, one that stopped listening has unregistered already, and one
  // without adapters never registered.
  if (g_instance && g_listening && g_has_adapters && RegistrationConfigured()) {
    RollCall("0");
    Sleep(kUnregisterPauseMs);
  }
  // Nor one that the re-registration started just as the stop came.
  rs::sys::end_running_programs();
  registration::CloseSemaphoreHandle();
  std::lock_guard<std::mutex> lock(RpcInterface::ForRpcFunc);
  CloseAllSessions();
}
