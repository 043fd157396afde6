// The main window's commands that change an adapter's configuration: writing what the
// configuration wizard built (or only its hot-spare changes), clearing the configuration with
// its two confirmations, saving it to and loading it from a file, re-reading it, writing the
// edited configuration, the recovery sectors by hand, deleting a logical drive, a logical
// drive's policies, and the adapter's read-modify-write mode. Each asks its confirmations,
// goes through the request engine and, on failure, says so and shows what the adapter holds.
#pragma once

#include <cstdint>

#include "console/wizard/config_wizard.h"
#include "console/commands/config_host.h"
#include "console/commands/config_transfer.h"

namespace kit {
struct KitEvent;
}

// Set when a command opens the wizard for a new configuration: a wizard that finishes while
// it is set gets its configuration written to the adapter. Cleared on cancel, after a
// successful write and when a finished configuration is taken over without a write.
extern std::int32_t WizardWriteFlag;

// Events of the configuration commands; the wizard ends with EV_WIZARD_FINISHED or
// EV_WIZARD_SPARES_ONLY.
inline constexpr int EV_CHECK_NEW_CONFIG = 18010;
inline constexpr int EV_WRITE_NEW_CONFIG = 25003;
inline constexpr int EV_CLEAR_CONFIG = 15015;
inline constexpr int EV_SAVE_CONFIG_FILE = 15016;
inline constexpr int EV_REREAD_CONFIG = 15018;
inline constexpr int EV_LOAD_CONFIG_FILE = 15019;
inline constexpr int EV_WRITE_RECOVERY_SECTORS = 15021;
inline constexpr int EV_WRITE_EDITED_CONFIG = 15511;
inline constexpr int EV_DELETE_LOGICAL_DRIVE = 18020;  // A = the logical drive
inline constexpr int EV_LD_POLICIES = 12010;          // A = the logical drive, B = 0 or a direct code
inline constexpr int EV_RMW_ON = 27607;
inline constexpr int EV_RMW_OFF = 27608;
// Reconstruction: a logical drive's level on its own drives (A = the logical drive), the
// selected drives added to logical drive A, the drives selected in the channel trees added to
// the logical drive selected in the configuration tree, drive A x 16 + B chosen from its menu,
// drive A = channel x 16 + target dropped on logical drive B; two entries not offered.
inline constexpr int EV_MIGRATE_LD = 12011;
inline constexpr int EV_ADD_SELECTED_DRIVES = 12012;
inline constexpr int EV_ADD_DRIVES_TO_TREE_LD = 18270;
inline constexpr int EV_MIGRATE_WITH_DRIVE = 16065;
inline constexpr int EV_DRIVE_DROPPED_ON_LD = 18503;
inline constexpr int EV_RECONSTRUCTION_NOT_OFFERED_1 = 18280;
inline constexpr int EV_RECONSTRUCTION_NOT_OFFERED_2 = 18281;

// The direct policy codes of EV_LD_POLICIES.
inline constexpr int POLICY_WRITE_BACK = 18210, POLICY_WRITE_THROUGH = 18211;
inline constexpr int POLICY_READ_FIRST = 18220, POLICY_READ_LAST = 18222;
inline constexpr int POLICY_CACHE_FIRST = 18230, POLICY_CACHE_LAST = 18231;

class ConfigCommands {
 public:
  explicit ConfigCommands(ConfigHost& host) : host_(host), transfer_(host) {}

  // Carries out the event when it is one of these commands; false for any other event.
  bool Handle(const kit::KitEvent& event);

 private:
  int Message(int severity, int cancel_answer, int first, int second = -1) const;

  void WizardFinished(int answer);
  void CheckNewConfiguration();
  void WriteNewConfiguration();
  void ApplyHotSpareChanges();
  void Clear();
  void SaveToFile();
  void LoadFromFile();
  void WriteEdited();
  void WriteRecoverySectors();
  void DeleteLogicalDrive(int ld);
  void ChangePolicies(int ld, int code);
  void SetReadModifyWrite(std::uint8_t value);
  // The reconstruction entries: message 114 while a device is busy, 111 when the logical
  // drive shares its drives.
  void MigrateLogicalDrive(int ld);
  void AddSelectedDrives(int ld);
  void AddDrivesToTreeLogicalDrive();
  // The level asked for logical drive `ld` gaining the drives, then request 61 with them.
  void ReconstructWithDrives(int ld, const SelectedDeviceTable& drives);
  void MigrateWithDrive(int channel, int target);
  void DriveDroppedOnLogicalDrive(int device, int ld);
  bool AnyDeviceBusyShown();
  // After a successful write: the configuration is no longer unsaved, and when the adapter now
  // has logical drives from `first` on, they are new and may be initialised at once.
  void OfferInitialization(int first);

  ConfigHost& host_;
  ConfigTransfer transfer_;
};
