/*
 * Writes the command layer's records to Log.dat and the event log. LogFirmwareCommand chooses from
 * the opcode and its parameters whether a configuration write or a drive state change is recorded.
 * LogPasswordFileState keeps the last reported state in a static variable, so a password-file
 * fault is reported once per change.
 */
#include "raidserver/ntrc/layer_log.h"

#include <cstdio>
#include <string>

#include "adapter/trc_opcodes.h"
#include "platform/system/win32_types.h"
#include "raidserver/server_log.h"

namespace {

void LogDriveState(int adapter, const char* change, std::int32_t channel, std::int32_t target,
                   std::uint32_t event_id) {
  char text[128];
  // Adapter and channel are shown 1-based and the target as given. Adapter 0, channel 1, target 3
  // gives "Physical Drive #3 on Adapter #1 Channel #2 Failed".
  std::snprintf(text, sizeof text, "Physical Drive #%d on Adapter #%d Channel #%d %s", target,
                adapter + 1, channel + 1, change);
  AppendLogDat(event_id, text);
}

}  // namespace

void LogPasswordFileState(RaidpassState state) {
  // Called under the command lock, like every command of the layer.
  static RaidpassState reported = RaidpassState::usable;
  // A check not carried out tells nothing of the file.
  if (state == RaidpassState::busy) return;
  const std::string fault = RaidpassFault(state);
  // An empty fault means the file is usable. The state is stored even then, so a later fault is
  // reported again.
  if (!fault.empty() && state != reported) {
    PrintAndLogMessage(RS_EVENT_ERROR, "raidpass.val " + fault + ": every password is refused", 1);
  }
  reported = state;
}

void LogConfigurationChanged(int adapter) {
  char text[64];
  std::snprintf(text, sizeof text, "Configuration Changed on Adapter #%d", adapter + 1);
  AppendLogDat(RS_EVENT_INFORMATION, text);
}

void LogFirmwareCommand(int adapter, std::uint8_t opcode, std::int32_t param1,
                        std::int32_t param2, std::int32_t param3) {
  switch (opcode) {
    case TRC_WRITE_CONFIG:
    case TRC_WRITE_CONFIG2:
    case TRC_WRITE_CONFIG40_ALT:
      LogConfigurationChanged(adapter);
      break;
    case TRC_EXT_CMD:
      // Only that extended sub-command counts as a configuration write.
      if (param1 == TRC_EXT_WRITE_CONFIG40) LogConfigurationChanged(adapter);
      break;
    case TRC_SET_DEVICE_STATE:
      // Device states other than failed and online leave no record.
      if (param3 == TRC_DEV_FAILED) {
        LogDriveState(adapter, "Failed", param1, param2, RS_EVENT_ERROR);
      } else if (param3 == TRC_DEV_ONLINE) {
        LogDriveState(adapter, "Made Online", param1, param2, RS_EVENT_INFORMATION);
      }
      break;
    default:
      break;
  }
}

void LogFullAccessRefused(std::uint32_t error) {
  char text[128];
  // A full disk gets its own text; any other error is shown by its number.
  if (error == ERROR_WRITE_FAULT) {
    std::snprintf(text, sizeof text, "Full access refused: no space left on the disk for RAID_ALL_ACCESS");
  } else {
    std::snprintf(text, sizeof text, "Full access refused: RAID_ALL_ACCESS could not be created (error %u)",
                  static_cast<unsigned>(error));
  }
  PrintAndLogMessage(RS_EVENT_ERROR, text, 1);
}
