// A temporary machine root for in-process tests of raidserver's libraries, with helpers for
// the registry entries of gateway plug-ins and the event log records of "RAID_SERVER".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/machine_root.h"

namespace srvtest {

struct ServerEvent {
  std::string type;  // "Error", "Warning", "Information"
  std::string id;    // "0xC000008C"
  std::string text;  // the reported text
};

// The root is the current one from construction on.
class TempRoot {
 public:
  TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return root_.path(); }

 private:
  rs::test::MachineRoot root_{"raidserver-plugin"};
};

// A subkey of SOFTWARE\ZEL\GatewayServer in the current root. A negative client_id or poll
// leaves that value out; client_id_as_text stores ClientID as REG_SZ.
void AddGatewayPlugin(const std::string& subkey, const std::string& location,
                      std::int64_t client_id, std::int64_t poll, bool client_id_as_text = false);

// The events of source "RAID_SERVER" in the root's Application log.
std::vector<ServerEvent> ServerEvents(const std::string& root);

// Copies a file (a fake library into place).
void CopyFile(const std::string& from, const std::string& to);

}  // namespace srvtest
