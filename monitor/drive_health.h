// Drive health: the per-drive error counters and the adapter's sense logs. At every visit
// the counters of every drive are read, changes reported with the sense data of the drive,
// and counters above the threshold reset; on the schedule's interval the sense log is read
// for new predicted-failure entries.
#pragma once

#include <cstdint>

namespace monitor {

inline constexpr int kExtSenseLogSize = 201;
inline constexpr int kExtSenseEntrySize = 40;
inline constexpr int kSenseDumpSize = 101;
inline constexpr int kSenseDumpEntrySize = 20;
inline constexpr int kSenseEntries = 5;
inline constexpr int kErrorCountThreshold = 20;
inline constexpr std::uint8_t kAscFailurePrediction = 0x5D;
inline constexpr std::uint8_t kAscqTestPrediction = 0xFF;

// The current adapter's drives; 0, or the failing status when the check stopped early.
int CheckDriveErrors();
// byte 0 the media error count, byte 1 the other error count; 0, or -1 on failure.
int GetDriveErrorCount(int channel, int target, std::uint8_t* counts);
// The predicted-failure poll of the current adapter.
void DoSMARTCheck();
// Predicted-failure entries of an extended sense log.
void Check_ExtendedSmartEvent(const std::uint8_t* log);
// The error entries of one drive in an extended sense log.
void Check_ExtendedSenseForErrors(int channel, int target, const std::uint8_t* log);

// 0 when the two entries are the same, non-zero otherwise.
int ExtSenseEntryDiffers(const std::uint8_t* first, const std::uint8_t* second);
int DumpEntryDiffers(const std::uint8_t* first, const std::uint8_t* second);
// Byte-wise comparison: -1, 0 or 1.
int CompareBytes(const std::uint8_t* first, const std::uint8_t* second, int length);
// Copies the five entries of a sense dump (not its counter byte).
void CopyDumpEntries(std::uint8_t* saved, const std::uint8_t* dump);

// Step 9 of a visit: the predicted-failure poll when the schedule asks for it and the
// adapter's sense-alert counter moved (on the first pass: when it is not 0).
void PredictedFailureStep(int adapter, std::int64_t now, std::uint32_t smart_check,
                          std::uint32_t interval);

}  // namespace monitor
