#include "raidserver/server_main.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/system/clock.h"
#include "platform/system/kernel_object.h"
#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/ntrc/sessions.h"
#include "raidserver/rpc_interface.h"
#include "raidserver/server_log.h"
#include "raidserver/server_socket.h"

namespace {

constexpr char kInstanceSemaphore[] = "RAIDSERV";
constexpr DWORD kTickMs = 1000;
constexpr DWORD kLoopPauseMs = 500;

std::atomic<bool> g_stop{false};

void OnStopSignal(int) { g_stop = true; }

// The one-second upkeep: ended and idle connections, and sessions idle for too long, so a
// console that vanished does not keep full access.
void Tick() {
  ServerSocket::CheckAllThread();
  std::lock_guard<std::mutex> lock(RpcInterface::ForRpcFunc);
  EndIdleSessions();
}

}  // namespace

int RunServerForeground() {
  std::signal(SIGTERM, OnStopSignal);
  std::signal(SIGINT, OnStopSignal);

  ServerContext context;
  context.scsi_adapters = MR_Init();
  SetServerContext(context);
  if (!context.has_adapters()) {
    LogStringResource(RS_EVENT_INFORMATION, RS_STR_NO_CONTROLLERS, 1);
  }

  rs::sys::UniqueHandle instance(CreateSemaphore(nullptr, 0, 1, kInstanceSemaphore));
  if (!instance || GetLastError() == ERROR_ALREADY_EXISTS) {
    LogStringResource(RS_EVENT_ERROR, RS_STR_ALREADY_RUNNING, 1);
    return 1;
  }

  std::printf("qv server is running.\n");
  std::fflush(stdout);

  std::unique_ptr<ServerSocket> server;
  DWORD last_tick = GetTickCount();
  while (!g_stop) {
    if (!server) {
      server = std::make_unique<ServerSocket>(kRequestPort);
      LogStringResource(RS_EVENT_INFORMATION, RS_STR_SERVICE_BOOTED, 1);
      server->StartListen();
    }
    if (GetTickCount() - last_tick >= kTickMs) {
      last_tick = GetTickCount();
      Tick();
    }
    Sleep(kLoopPauseMs);
  }

  server.reset();
  ServerSocket::CloseAllConnections();
  {
    std::lock_guard<std::mutex> lock(RpcInterface::ForRpcFunc);
    CloseAllSessions();
  }
  MR_Close();
  return 0;
}
