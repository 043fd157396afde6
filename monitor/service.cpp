#include "monitor/service.h"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "monitor/event_report.h"
#include "monitor/monitor_state.h"
#include "monitor/poll_engine.h"
#include "platform/service/dispatcher.h"
#include "platform/system/clock.h"
#include "platform/system/last_error.h"

namespace monitor {

namespace {

constexpr DWORD kControlsAccepted =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;

// The service status, written by the service main and by the control handler's thread.
std::mutex g_status_mutex;
SERVICE_STATUS g_status{};
SERVICE_STATUS_HANDLE g_status_handle = nullptr;

BOOL ReportStatus(const char* failure_format) {
  SERVICE_STATUS status;
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    status = g_status;
  }
  const BOOL ok = SetServiceStatus(g_status_handle, &status);
  if (!ok) dbg_print(failure_format, static_cast<long>(GetLastError()));
  return ok;
}

void SetState(DWORD current, DWORD check_point = 0, DWORD wait_hint = 0) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  g_status.dwCurrentState = current;
  g_status.dwCheckPoint = check_point;
  g_status.dwWaitHint = wait_hint;
}

void SetExitCodes(DWORD win32, DWORD specific) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  g_status.dwWin32ExitCode = win32;
  g_status.dwServiceSpecificExitCode = specific;
}

// MonitorState 3 and SERVICE_STOPPED with exit code, check point and wait hint 0.
void MarkStopped() {
  MonitorState() = MS_STOPPED;
  SetExitCodes(0, 0);
  SetState(SERVICE_STOPPED);
}

constexpr const char* kHandlerReportFailed = " [Sentrel] SetServiceStatus Error: %ld\n";

// STOP and SHUTDOWN: the monitor thread serves the request at its next test of the word.
// The pending state is reported before the monitor is asked: once asked, the monitor thread may
// end and the service main report STOPPED, after which a later report is refused.
void RequestStop(DWORD pending_state, DWORD wait_hint) {
  SetState(pending_state, 0, wait_hint);
  ReportStatus(kHandlerReportFailed);
  MonitorState() = MS_STOP_REQUEST;
  WakeMonitor();
  while (MonitorState() == MS_STOP_REQUEST && MonitorFinished() == 0) Sleep(1000);
  MarkStopped();
}

}  // namespace

void ServiceCtrlHandler(DWORD control) {
  const bool known = control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_PAUSE ||
                     control == SERVICE_CONTROL_CONTINUE || control == SERVICE_CONTROL_SHUTDOWN ||
                     control == SERVICE_CONTROL_ABORT_CHKCON;
  if (known && MonitorFinished() == 1) {
    MarkStopped();
  } else {
    switch (control) {
      case SERVICE_CONTROL_STOP: RequestStop(SERVICE_RUNNING, 0); break;
      case SERVICE_CONTROL_SHUTDOWN: RequestStop(SERVICE_STOP_PENDING, 10000); break;
      case SERVICE_CONTROL_PAUSE:
      case SERVICE_CONTROL_CONTINUE:
      case SERVICE_CONTROL_ABORT_CHKCON: {
        if (MonitorState() == MS_STOPPED) {
          SetState(SERVICE_STOPPED);
          break;
        }
        SetState(control == SERVICE_CONTROL_PAUSE ? SERVICE_PAUSED : SERVICE_RUNNING);
        if (control == SERVICE_CONTROL_CONTINUE) {
          // An abort request not yet served already means "run": keep it.
          std::uint32_t v = MonitorState();
          while (v != MS_ABORT_REQUEST && !MonitorState().compare_exchange_weak(v, MS_RUN)) {
          }
        } else {
          MonitorState() = control == SERVICE_CONTROL_PAUSE ? MS_PAUSED : MS_ABORT_REQUEST;
        }
        break;
      }
      case SERVICE_CONTROL_INTERROGATE: break;
      default: dbg_print(" [Sentrel] Unrecognized Opcode: %ld\n", static_cast<long>(control)); break;
    }
  }
  WakeMonitor();
  ReportStatus(kHandlerReportFailed);
}

DWORD ServiceInit(DWORD, LPSTR*, DWORD* specific_code) {
  *specific_code = 0;
  RegisterEventSourceKey(kEventSourceName);
  return 0;
}

void StartService(DWORD argc, LPSTR* argv) {
  {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_status = SERVICE_STATUS{};
    g_status.dwServiceType = SERVICE_WIN32;
    g_status.dwCurrentState = SERVICE_START_PENDING;
    g_status.dwControlsAccepted = kControlsAccepted;
  }
  MonitorState() = MS_STARTING;
  g_status_handle = RegisterServiceCtrlHandler(kServiceName, ServiceCtrlHandler);
  if (g_status_handle == nullptr) {
    dbg_print(" [Sentrel] RegisterServiceCtrlHandler Err: %ld\n", static_cast<long>(GetLastError()));
    return;
  }
  DWORD specific = 0;
  const DWORD init = ServiceInit(argc, argv, &specific);
  if (init != 0) {
    SetExitCodes(init, specific);
    SetState(SERVICE_STOPPED);
    ReportStatus(" [Sentrel] SetServiceStatus Err %ld\n");
    return;
  }
  MonitorFinished() = 0;
  std::thread monitor_thread;
  try {
    monitor_thread = std::thread(tarv_main, &MonitorState());
  } catch (const std::system_error&) {
    Report(EV_NO_THREAD, "99", "Failed to Create Thread raidwatch.exe");
    SetState(SERVICE_STOPPED);
    ReportStatus(" [Sentrel] SetServiceStatus Err %ld\n");
    return;
  }
  std::uint32_t expected = MS_STARTING;
  MonitorState().compare_exchange_strong(expected, MS_RUN);
  WakeMonitor();
  SetState(SERVICE_RUNNING);
  if (ReportStatus(" [Sentrel] SetServiceStatus Err %ld\n")) Sleep(20);
  // Until MonitorFinished: the thread's end, waited for instead of tested every 30 ms.
  monitor_thread.join();
  MonitorState() = MS_STOPPED;
  SetState(SERVICE_STOPPED);
  ReportStatus(" [Sentrel] SetServiceStatus Err %ld\n");
  Report(EV_SERVICE_INFO, "StartService():", " returned ");
}

int RunMonitorService() {
  char name[] = "Sentrel";
  SERVICE_TABLE_ENTRY table[] = {{name, StartService}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcher(table)) {
    const DWORD error = GetLastError();
    constexpr const char* kFailure = " [Sentrel] StartServiceDispatcher err= %ld\n";
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
      // Typed at a shell: the person there reads it, not a debugger.
      std::printf(kFailure, static_cast<long>(error));
      rs::service::say_how_to_start(name, error);
    } else {
      dbg_print(kFailure, static_cast<long>(error));
    }
  }
  return 0;
}

}  // namespace monitor
