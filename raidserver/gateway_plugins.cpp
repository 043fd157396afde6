#include "raidserver/gateway_plugins.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "adapter/trc.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "raidserver/frame_buffer.h"
#include "raidserver/server_log.h"

namespace {

constexpr DWORD kMaxKeyName = 256;
constexpr DWORD kMaxLocation = 256;

struct GatewayEntry {
  std::uint32_t client_id = 0;
  std::uint32_t poll = 0;
  HMODULE module = nullptr;
  const GatewayEntry* next = nullptr;
};

// The list is built whole and then published: the poll tick walks it without the command
// lock. Entries live as long as the process.
std::atomic<const GatewayEntry*> g_head{nullptr};
std::once_flag g_loaded;
std::atomic<std::uint32_t> g_poll_counter{0};

bool ReadDword(HKEY key, const char* name, std::uint32_t& value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data) {
    return false;
  }
  value = data;
  return true;
}

bool ReadLocation(HKEY key, std::string& location) {
  char data[kMaxLocation + 1] = {};
  DWORD type = 0;
  DWORD size = kMaxLocation;
  if (RegQueryValueEx(key, "DllLocation", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  location.assign(data, strnlen(data, size));
  return !location.empty();
}

// The entry of one subkey, or null when it is skipped.
GatewayEntry* LoadPlugin(HKEY gateway, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(gateway, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  std::string location;
  std::uint32_t client_id = 0;
  std::uint32_t poll = 0;
  const bool complete = ReadLocation(key, location) && ReadDword(key, "ClientID", client_id) &&
                        ReadDword(key, "Poll", poll);
  RegCloseKey(key);
  if (!complete) return nullptr;
  // A path as the registry names it; a bare name is looked up in the program's own directory
  // and the machine's System32, never in the current directory.
  HMODULE module = LoadLibrary(location.c_str());
  if (module == nullptr) return nullptr;
  const bool has_exec = GetProcAddress(module, "RemoteExecCmd") != nullptr;
  const bool has_poll = poll == 0 || GetProcAddress(module, "RemotePoll") != nullptr;
  if (!has_exec || !has_poll) {
    PrintAndLogMessage(RS_EVENT_WARNING,
                       std::string("Gateway plug-in ") + name + " (" + location + ") has no " +
                           (has_exec ? "RemotePoll" : "RemoteExecCmd") + ": not loaded",
                       1);
    FreeLibrary(module);
    return nullptr;
  }
  return new GatewayEntry{client_id, poll, module, nullptr};
}

void LoadAll() {
  HKEY gateway = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kGatewayServerKey, 0, KEY_READ, &gateway) !=
      ERROR_SUCCESS) {
    return;
  }
  const GatewayEntry* head = nullptr;
  for (DWORD index = 0;; ++index) {
    char name[kMaxKeyName + 1] = {};
    DWORD name_size = sizeof name;
    if (RegEnumKeyEx(gateway, index, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    if (GatewayEntry* entry = LoadPlugin(gateway, name)) {
      entry->next = head;  // new entries at the head: the last enumerated comes first
      head = entry;
    }
  }
  RegCloseKey(gateway);
  g_head = head;
}

int CountPlugins() {
  int count = 0;
  for (const GatewayEntry* e = g_head; e != nullptr; e = e->next) ++count;
  return count;
}

}  // namespace

int LoadGatewayPlugins() {
  std::call_once(g_loaded, LoadAll);
  return CountPlugins();
}

void* FindGatewayEntry(std::uint32_t client_id, GatewayExport which) {
  for (const GatewayEntry* e = g_head; e != nullptr; e = e->next) {
    if (e->client_id != client_id) continue;
    return reinterpret_cast<void*>(GetProcAddress(
        e->module, which == GatewayExport::kExecCmd ? "RemoteExecCmd" : "RemotePoll"));
  }
  return nullptr;
}

int GatewayExecCmd(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                   std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                   std::uint8_t* data, std::uint32_t capacity) {
  auto exec = reinterpret_cast<RemoteExecCmdFn>(
      FindGatewayEntry(TrcAdapter(cmd), GatewayExport::kExecCmd));
  if (exec == nullptr) {
    *datasz = 0;
    return TRC_ST_NO_GATEWAY;
  }
  ClearBeyondRequest(*datasz, data, capacity);
  const int status = exec(cmd >> 16, param1, param2, param3, maxdata, datasz, data);
  // The reply cannot carry more than the data area, whatever the plug-in claims.
  *datasz = std::min(*datasz, capacity);
  return status;
}

void GatewayPollTick() {
  const GatewayEntry* head = g_head;
  // The counter starts with the first tick that finds plug-ins, so each polled plug-in is
  // called on that tick.
  if (head == nullptr) return;
  const std::uint32_t counter = g_poll_counter++;
  for (const GatewayEntry* e = head; e != nullptr; e = e->next) {
    if (e->poll == 0 || counter % e->poll != 0) continue;
    if (auto poll = rs::sys::proc_as<RemotePollFn>(GetProcAddress(e->module, "RemotePoll"))) {
      poll();
    }
  }
}
