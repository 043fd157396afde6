// raidserver as the service "RAID_SERVER": the worker finds the adapters and the IDE adapter
// library, refuses a second instance, registers the machine through roll_call, and runs the
// request server on a one-second tick; a second thread renews the registration every 180 s.
// At stop the IDE library is unloaded and the machine unregistered.
#pragma once

#include "platform/system/win32_types.h"
#include "registration/service/service_wrapper.h"

inline constexpr char kServerVersionText[] = "RAID Server Ver2.16";
inline constexpr char kServerServiceName[] = "RAID_SERVER";
inline constexpr char kServerSemaphore[] = "RAIDSERV";

// raidserver's dispatcher start: records the name, the worker and raidserver's own control
// handler, hands out the exit flag's address and runs the dispatcher with the wrapper's
// service main. 0 when the dispatcher ran (the service has stopped); -1 after printing
// "error found as %d" when it could not start.
int InitService(const char* name, registration::WorkerRoutine worker,
                registration::StopWord** exit_flag);

// The control handler: stop, pause and continue of the worker and the re-registration thread.
void RaidServerCtrlHandler(DWORD control);
// Ctrl+C, Ctrl+Break and close run server_exit; always FALSE.
BOOL ConsoleCtrlHandler(DWORD ctrl_type);

// The worker: set-up, then server_main. Exits the process with 1 on a second instance or a
// failed registration.
void InitializeAndStart(registration::StopWord* exit_flag);
[[noreturn]] void server_main();
[[noreturn]] void server_run();
// The shutdown steps (once per process, whoever calls first).
void server_exit();

// The worker's next tick is due `ms` from now. The worker looks at the time on each pass of
// its loop, so no thread is needed to wait for the tick.
void StartTickTimer(DWORD ms);
void ReRegisterThread();
// rollkeep.dat exists in the shared directory.
bool RegistrationConfigured();
