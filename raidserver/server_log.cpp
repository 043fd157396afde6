#include "raidserver/server_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/system/clock.h"
#include "platform/system/machine_root.h"

namespace {

// Records come from connection threads, the worker and the tick at the same time.
std::mutex g_log_mutex;

const char* KindLetter(std::uint32_t event_id) {
  switch (event_id) {
    case RS_EVENT_ERROR: return "e";
    case RS_EVENT_WARNING: return "w";
    case RS_EVENT_INFORMATION: return "i";
    case RS_EVENT_CONNECTED: return "c";
    case RS_EVENT_DISCONNECTED: return "d";
    default: return "0";
  }
}

}  // namespace

std::string LogDatPath() { return rs::sys::shared_file("Log.dat"); }

void AppendLogDat(std::uint32_t event_id, const std::string& text) {
  const std::time_t now = rs::sys::clock().wall_time();
  char time_text[32];
  if (ctime_r(&now, time_text) == nullptr) return;

  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::FILE* file = std::fopen(LogDatPath().c_str(), "a");
  if (file == nullptr) return;
  std::fprintf(file, "*%s@%s$%s&\n", time_text, KindLetter(event_id), text.c_str());
  std::fclose(file);
}

void PrintAndLogMessage(std::uint32_t event_id, const std::string& text, int report) {
  if (report != 1) return;
  AppendLogDat(event_id, text);
}

std::string ServerString(int string_number) {
  switch (string_number) {
    case RS_STR_ALREADY_RUNNING: return "RAID server is already running";
    case RS_STR_SERVICE_BOOTED: return "RAID_SERV Service Booted";
    case RS_STR_NO_SERVER_LIST: return "Server List can not be found";
    case RS_STR_SOCKET_FAILED: return "Socket creation failed";
    case RS_STR_NO_CONTROLLERS: return "No RAID Controllers found. System may serve as Gateway.";
    default: return "";
  }
}

void LogStringResource(std::uint32_t event_id, int string_number, int report) {
  PrintAndLogMessage(event_id, ServerString(string_number), report);
}
