#pragma once
// The service wrapper: runs one worker routine on a thread of its own as an own-process
// service, reports start-pending, running, paused and stopped, and ends the service when its
// stop event is set. roll_keep uses all of it through InitService. raidserver uses SvcMain,
// ReportSvcStatus and StartSvc with its own dispatcher start: it fills thisSvc's name, worker
// and handler (its own control handler) before its dispatcher runs SvcMain.
#include <atomic>
#include <mutex>

#include "platform/service/service_types.h"
#include "registration/service/park_gate.h"

namespace registration {

using StopWord = std::atomic<DWORD>;
using WorkerRoutine = void (*)(StopWord* stop_word);

inline constexpr DWORD kStopRequested = 3;
// The sweep thread is resumed this long after a continue (machine time).
inline constexpr DWORD kCompanionResumeDelayMs = 180000;

struct ServiceRecord {
  const char* name = nullptr;
  WorkerRoutine worker = nullptr;
  LPHANDLER_FUNCTION handler = nullptr;
  SERVICE_STATUS_HANDLE status_handle = nullptr;
  HANDLE stop_event = nullptr;
  SERVICE_STATUS status{};
  std::mutex status_lock;  // the handler and the service main both report
  DWORD exit_code = 0;  // the Win32 exit code of the final stop
  StopWord stop_word{0};
  // Pause parks the worker and the companion (roll_keep: the sweep thread) at the start of
  // their next pass; continue releases the worker at once and the companion 180 s later.
  ParkGate worker_gate;
  ParkGate companion_gate;
};

// The one service of this process.
extern ServiceRecord thisSvc;
// 1 once the program is to end; set by the stop control and by the program's exit routine.
extern std::atomic<DWORD> exitService;

// Records name and worker, hands out the stop word, runs the dispatcher. Returns when the
// dispatcher returns: 0 when it ran, -1 when it could not be started.
int InitService(const char* name, WorkerRoutine worker, StopWord** stop_word);
void SvcMain(DWORD argc, LPSTR* argv);
// The state last reported.
DWORD CurrentSvcState();
// 0 on success, -1 when the report failed.
int ReportSvcStatus(DWORD state, DWORD exit_code, DWORD check_point, DWORD wait_hint);
// The start-up steps: 0, or -1 at the first failing step (its error in GetLastError()).
int StartSvc();
// roll_keep's control handler.
void SvcCtrlHandler(DWORD control);
// Started by each continue: resumes the companion thread once, 180 s later.
void ResumeCheckServListThread();

}  // namespace registration
