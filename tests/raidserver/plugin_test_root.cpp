/*
 * Sets up the machine root and registry state for in-process raidserver tests and reads back what
 * the server logged. TempRoot enters a fresh root when it is made, and AddGatewayPlugin writes a
 * plug-in's values under whichever root is current, so the TempRoot must exist first. ServerEvents
 * returns the root's RAID_SERVER records with their alert prefix removed.
 */
#include "tests/raidserver/plugin_test_root.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/system/machine_root.h"
#include "platform/system/registry.h"
#include "tests/support/event_log.h"

namespace srvtest {

TempRoot::TempRoot() {
  root_.enter();
  rs::sys::machine_root();
}

void AddGatewayPlugin(const std::string& subkey, const std::string& location,
                      std::int64_t client_id, std::int64_t poll, bool client_id_as_text) {
  HKEY key = nullptr;
  const std::string name = std::string("SOFTWARE\\ZEL\\GatewayServer\\") + subkey;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                     &key, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create " + name);
  }
  // The size passed counts the terminating NUL of the REG_SZ string.
  RegSetValueEx(key, "DllLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                static_cast<DWORD>(location.size() + 1));
  // A negative id, such as -1, leaves ClientID out entirely.
  if (client_id >= 0) {
    const DWORD id = static_cast<DWORD>(client_id);
    const std::string text = std::to_string(client_id);
    if (client_id_as_text) {
      RegSetValueEx(key, "ClientID", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    static_cast<DWORD>(text.size() + 1));
    } else {
      RegSetValueEx(key, "ClientID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&id), sizeof id);
    }
  }
  // Poll is written only when it is not negative, and always as a DWORD.
  if (poll >= 0) {
    const DWORD value = static_cast<DWORD>(poll);
    RegSetValueEx(key, "Poll", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  RegCloseKey(key);
}

std::vector<ServerEvent> ServerEvents(const std::string& root) {
  std::vector<ServerEvent> events;
  for (const rs::test::LogRecord& r : rs::test::application_log(root)) {
    if (r.source != "RAID_SERVER") continue;
    events.push_back(
        {r.type, r.id, rs::test::without_prefix(r.text, "Raid Server Alert / Message  : ")});
  }
  return events;
}

void CopyFile(const std::string& from, const std::string& to) {
  // Creating the parent directories first lets a file be copied to a new path, and
  // overwrite_existing replaces any file already there.
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace srvtest
