// Check consistency run by the monitor: starting it on the schedule, the progress and end
// events of every check consistency and background initialisation, and aborting the ones the
// monitor started. All of it acts on the current adapter.
#pragma once

#include <array>
#include <cstdint>

namespace monitor {

// Re-reads the current adapter's enquiry record (3 tries 100 ms apart); 0 or 1 on failure.
int RefreshEnquiry();
// 0, or 1 when the enquiry of a 40-logical-drive adapter cannot be re-read.
int SetChkConsistency();
void MonitorChkConProgress(int report_flag);
void AbortChkConsistency();

void InitChkConTables();
void MarkBgiDrive(int adapter, int drive, bool set);
bool IsBgiDrive(int adapter, int drive);
void MarkCompletionReported(int adapter, int drive, bool set);
bool IsCompletionReported(int adapter, int drive);
void SetLastProgress(int adapter, int drive, std::uint8_t progress);
std::uint8_t GetLastProgress(int adapter, int drive);
std::uint32_t& StartedThisHour(int adapter);

// The fresh background-initialisation map of the current adapter (bit n = logical drive n),
// read with TRC_EXT2_CMD 0x13 on a 40-logical-drive adapter, zero otherwise or on failure.
void ReadFreshBgiMap();
bool FreshBgiBit(int drive);

}  // namespace monitor
