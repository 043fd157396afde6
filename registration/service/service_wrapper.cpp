/*
 * Runs one worker routine as an own-process service and reports its state to the service control
 * manager. InitService stores the service's name and worker in the shared record thisSvc and then
 * blocks in the dispatcher, which calls SvcMain. SvcMain runs StartSvc and waits on the stop event
 * that the control handler sets. The handler and SvcMain both write thisSvc.status, so every read
 * and report takes status_lock.
 */
#include "registration/service/service_wrapper.h"

#include <thread>

#include "platform/service/dispatcher.h"
#include "platform/system/clock.h"
#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"

namespace registration {

ServiceRecord thisSvc;
std::atomic<DWORD> exitService{0};

namespace {
constexpr DWORD kStartWaitHintMs = 3000;
}

int InitService(const char* name, WorkerRoutine worker, StopWord** stop_word) {
  thisSvc.stop_word = 0;
  *stop_word = &thisSvc.stop_word;
  thisSvc.name = name;
  thisSvc.worker = worker;
  // A handler placed in thisSvc beforehand is kept; the default is used only when the slot is
  // empty.
  if (!thisSvc.handler) thisSvc.handler = SvcCtrlHandler;
  SERVICE_TABLE_ENTRY table[] = {{const_cast<LPSTR>(name), SvcMain}, {nullptr, nullptr}};
  // StartServiceCtrlDispatcher blocks until the service has stopped, so InitService returns only
  // at the end.
  return StartServiceCtrlDispatcher(table) ? 0 : -1;
}

void SvcMain(DWORD, LPSTR*) {
  if (StartSvc() == 0) {
    WaitForSingleObject(thisSvc.stop_event, INFINITE);
    ReportSvcStatus(SERVICE_STOPPED, thisSvc.exit_code, 0, 0);
  } else {
    // A failed start is reported as a stop with the error of the failing step, and the
    // program is told to end: nothing else would ever set the stop word.
    const DWORD error = GetLastError();
    // With no status handle there is nothing to report to. An error of 0 becomes 1, so a failed
    // start is never reported as a clean exit.
    if (thisSvc.status_handle) ReportSvcStatus(SERVICE_STOPPED, error ? error : 1, 0, 0);
    exitService = 1;
    thisSvc.stop_word = kStopRequested;
  }
  if (thisSvc.stop_event) {
    CloseHandle(thisSvc.stop_event);
    thisSvc.stop_event = nullptr;
  }
}

DWORD CurrentSvcState() {
  std::lock_guard lock(thisSvc.status_lock);
  return thisSvc.status.dwCurrentState;
}

int ReportSvcStatus(DWORD state, DWORD exit_code, DWORD check_point, DWORD wait_hint) {
  std::lock_guard lock(thisSvc.status_lock);
  // No controls are accepted while starting, so a stop cannot arrive before the stop event exists
  // or the worker runs.
  thisSvc.status.dwControlsAccepted =
      state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
  thisSvc.status.dwCurrentState = state;
  thisSvc.status.dwWin32ExitCode = exit_code;
  thisSvc.status.dwCheckPoint = check_point;
  thisSvc.status.dwWaitHint = wait_hint;
  return SetServiceStatus(thisSvc.status_handle, &thisSvc.status) ? 0 : -1;
}

int StartSvc() {
  thisSvc.status_handle = RegisterServiceCtrlHandler(thisSvc.name, thisSvc.handler);
  if (!thisSvc.status_handle) return -1;
  {
    std::lock_guard lock(thisSvc.status_lock);
    thisSvc.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    thisSvc.status.dwServiceSpecificExitCode = 0;
  }
  if (ReportSvcStatus(SERVICE_START_PENDING, NO_ERROR, 1, kStartWaitHintMs) != 0) return -1;
  thisSvc.stop_event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!thisSvc.stop_event) return -1;
  if (ReportSvcStatus(SERVICE_START_PENDING, NO_ERROR, 2, kStartWaitHintMs) != 0) return -1;
  try {
    // The worker runs until the process ends; nobody joins it.
    std::thread(thisSvc.worker, &thisSvc.stop_word).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  return ReportSvcStatus(SERVICE_RUNNING, NO_ERROR, 0, 0);
}

void SvcCtrlHandler(DWORD control) {
  // The state is read once, before the switch. Pause acts only from running and continue only from
  // paused; any other control, or one that arrives in the wrong state, re-reports the current
  // state unchanged.
  const DWORD state = CurrentSvcState();
  switch (control) {
    case SERVICE_CONTROL_STOP:
      // Both flags are set before the stop event, so the worker has already been told to end by
      // the time SvcMain reports stopped.
      exitService = 1;
      thisSvc.stop_word = kStopRequested;
      ReportSvcStatus(SERVICE_STOP_PENDING, NO_ERROR, 1, kStartWaitHintMs);
      SetEvent(thisSvc.stop_event);
      return;
    case SERVICE_CONTROL_PAUSE:
      if (state == SERVICE_RUNNING) {
        thisSvc.worker_gate.suspend();
        thisSvc.companion_gate.suspend();
        ReportSvcStatus(SERVICE_PAUSED, NO_ERROR, 0, 0);
        return;
      }
      break;
    case SERVICE_CONTROL_CONTINUE:
      if (state == SERVICE_PAUSED) {
        thisSvc.worker_gate.resume();
        try {
          // Each continue starts its own delayed resumer. Because the gate counts suspensions, two
          // pause/continue pairs inside 180 s each get their own resume.
          std::thread(ResumeCheckServListThread).detach();
        } catch (const std::system_error&) {
          thisSvc.companion_gate.resume();  // no thread to wait with: resume at once
        }
        ReportSvcStatus(SERVICE_RUNNING, NO_ERROR, 0, 0);
        return;
      }
      break;
    default:
      break;
  }
  ReportSvcStatus(state, NO_ERROR, 0, 0);
}

void ResumeCheckServListThread() {
  rs::sys::clock().sleep_ms(kCompanionResumeDelayMs);
  thisSvc.companion_gate.resume();
}

}  // namespace registration
