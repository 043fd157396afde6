// Disaster recovery: the recovery devices ("$DR-" tapes) of the adapter that carries them,
// found by the scan when a server is connected, and the recovery sector that describes the
// logical drives of every 40-LD adapter, written to each of them after configuration writes.
// Full access only; runs on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "console/config/recovery_sector.h"
#include "console/commands/config_host.h"

inline constexpr int RECOVERY_LUNS = 8;
inline constexpr int RECOVERY_DEVICE_POSITIONS = 256;  // channel x 16 + target

struct RecoveryTable {
  std::int32_t adapter = -1;  // the adapter whose devices are marked; -1 none
  std::int32_t member_count = 0;
  std::int32_t member[RECOVERY_DEVICE_POSITIONS][RECOVERY_LUNS] = {};
};

// The PCI board ids of the recovery-capable boards, giving adapter kinds 1, 2 and 0.
inline constexpr std::uint16_t RECOVERY_BOARD_IDS[3] = {0x0690, 0x0691, 0x0692};

// write_recovery_sectors' answers.
inline constexpr int RECOVERY_WRITTEN = 0;
inline constexpr int RECOVERY_NO_MEMORY = 1;
inline constexpr int RECOVERY_NOTHING_TO_DO = 2;
inline constexpr int RECOVERY_WRITE_FAILED = 4;

class DisasterRecovery {
 public:
  explicit DisasterRecovery(ConfigHost& host) : host_(host) {}

  // Finds the recovery adapter among the server's first `adapter_count` adapters (at most
  // 12), marks its recovery devices and enables or greys the main window's
  // "DISASTER_RECOVERY". The sectors then describe these adapters.
  void Scan(int adapter_count);
  // 1, 2 or 0 for the recovery boards, -1 otherwise; clears the table and names the adapter
  // in it for kinds 0 to 2.
  int AdapterKind(int adapter);
  // 1 when the adapter's firmware keeps recovery devices (0x40, byte 5 bit 0).
  int SupportsRecovery(int adapter);
  // -1 when the INQUIRY failed, else its peripheral byte; a sequential-access device tagged
  // "$DR-" is marked as a recovery device.
  int ProbeMember(int adapter, int channel, int target, int lun);
  // Builds the sector from every 40-LD adapter and writes it to every marked device.
  // Interactive: a box after each success too. Answers RECOVERY_*.
  int WriteSectors(bool interactive);

  const RecoveryTable& Table() const { return table_; }

  // The status bar while recovery devices are probed or written (adapter -1: the sectors
  // are being built), and its usual texts again afterwards.
  void ShowProgress(int adapter, int channel, int target, int lun);
  void RestoreStatusTexts();

 private:
  std::string Text(int number) const;
  void Box(const std::string& text) const;

  ConfigHost& host_;
  RecoveryTable table_;
  RecoveryCounts counts_;
  int luns_ = 1;
  int adapters_ = 0;
};
