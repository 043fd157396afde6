/*
 * Keeps the loaded IDE adapter library in one atomic module handle shared by three functions.
 * LoadIdeAdapterDll stores the handle and answers the adapter count. IdeHostExec looks up
 * host_exec on that handle for each call. CloseIdeAdapterDll takes the handle back and unloads the
 * library. A call made before loading or after closing finds no handle and fails with no data.
 */
#include "raidserver/ide_bridge.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "adapter/trc.h"
#include "platform/system/module.h"
#include "raidserver/frame_buffer.h"
#include "raidserver/server_log.h"

namespace {

std::atomic<HMODULE> g_library{nullptr};

}  // namespace

int LoadIdeAdapterDll() {
  HMODULE library = LoadLibrary(kIdeBridgeLibrary);
  if (library == nullptr) return 0;
  // The handle is stored before the exports are checked. A library that lacks them therefore stays
  // loaded, and CloseIdeAdapterDll still frees it.
  g_library = library;
  auto count = rs::sys::proc_as<IdeAdapterCountFn>(GetProcAddress(library, "fnGetNoOfIDEAdapters"));
  // Adapters that no host_exec could serve are not counted either.
  const char* missing = count == nullptr                                ? "fnGetNoOfIDEAdapters"
                        : GetProcAddress(library, "host_exec") == nullptr ? "host_exec"
                                                                          : nullptr;
  if (missing != nullptr) {
    PrintAndLogMessage(RS_EVENT_WARNING,
                       rs::sys::find_library(kIdeBridgeLibrary) + " has no " + missing +
                           ": no IDE adapters are served",
                       1);
    return 0;
  }
  // Only the low byte of the library's count is kept: a count of 258 (0x102) gives 2.
  return count() & 0xFF;
}

int IdeHostExec(std::uint32_t cmd, std::int32_t param1, std::int32_t param2, std::int32_t param3,
                std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data,
                std::uint32_t capacity) {
  // The handle is read once. A null handle, seen before loading or after closing, takes the
  // failure answer below.
  HMODULE library = g_library;
  auto host_exec = library == nullptr
                       ? nullptr
                       : rs::sys::proc_as<IdeHostExecFn>(GetProcAddress(library, "host_exec"));
  if (host_exec == nullptr) {
    *datasz = 0;
    return TRC_ST_FAILED;
  }
  ClearBeyondRequest(*datasz, data, capacity);
  const int status = host_exec(cmd, param1, param2, param3, maxdata, datasz, data);
  // The reply cannot carry more than the data area, whatever the library claims.
  *datasz = std::min(*datasz, capacity);
  return status;
}

void CloseIdeAdapterDll() {
  // The exchange sets the handle to null before the close. A second close, or a later IdeHostExec,
  // then finds nothing and returns early.
  HMODULE library = g_library.exchange(nullptr);
  if (library == nullptr) return;
  if (auto close = rs::sys::proc_as<IdeCloseFn>(GetProcAddress(library, "fnCloseIDEFunc"))) close();
  FreeLibrary(library);
}
