#pragma once
// roll_keep's program pieces: the worker the service wrapper runs, the sweep thread, the exit
// routine and the per-program glue (event source "ROLL_KEEPER", the console control handler).
#include <mutex>

#include "platform/system/win32_types.h"
#include "registration/core/server_list_store.h"
#include "registration/service/native_log.h"
#include "registration/service/service_wrapper.h"

namespace registration {

inline constexpr const char* kRollKeepServiceName = "ROLL_KEEPER";
inline constexpr const char* kRollKeepSemaphore = "ROLLKEEP";
inline constexpr const char* kRollKeepVersion = "ROLL Keeper Ver1.16";
inline constexpr DWORD kWorkerTickMs = 500;
inline constexpr DWORD kSweepIntervalMs = 120000;

// The program's event source, made at its first use: main uses it first, so the source's
// registry entry is written at every start (and not before the platform's own statics exist).
NativeLog& objEventLog();
// The store and the lock every store call holds.
extern ServerListStore roll_keeper_store;
extern std::mutex ForRpcFunc;

int PrintAndLogMessage(DWORD event_id, const char* text, int report);
BOOL ConsoleCtrlHandler(DWORD ctrl_type);

void InitializeAndStart(StopWord* stop_word);
[[noreturn]] void server_main();
[[noreturn]] void server_run();
void server_msg(const char* text);
void server_exit(int code);
void CheckRollKeep();

}  // namespace registration
