/*
 * Keeps per-adapter tables of check-consistency and background-initialisation state, and drives
 * the firmware commands that start, watch and abort check consistency on the current adapter. Each
 * public operation first re-reads the current adapter's enquiry record through RefreshEnquiry. It
 * then walks the logical drives up to the enquiry's drive count, capped at kMaxLogicalDrives,
 * reading each drive's state and RAID level at offsets from LayoutOf(fw_class). The
 * started_by_monitor marks written by SetChkConsistency are what AbortChkConsistency acts on.
 * InitChkConTables must run first, so that drives never seen checking raise no completion event.
 */
#include "monitor/chkcon_ops.h"

#include "adapter/trc.h"
#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/submit.h"
#include "platform/system/clock.h"

namespace monitor {

namespace {

// Per-adapter state kept between monitor visits; the two 64-bit maps hold bit n for logical drive
// n.
struct AdapterTables {
  // Set to 1 by SetChkConsistency; IsChkConDue clears it through StartedThisHour once the
  // scheduled hour no longer matches.
  std::uint32_t started_this_hour = 0;
  // 0 never started, 2 started by the monitor and running, 1 ended or aborted.
  std::array<std::uint8_t, kMaxLogicalDrives> started_by_monitor{};
  // Set once a drive's end (completion or abort) has been reported, and cleared while the drive is
  // seen checking, so each end is reported once.
  std::uint64_t completion_reported = 0;
  // Last progress percentage reported per drive; 100 means no run is being followed.
  std::array<std::uint8_t, kMaxLogicalDrives> last_progress{};
  // Set while the monitor treats the drive's run as background initialisation, so its end events
  // name it that way.
  std::uint64_t bgi = 0;
};

std::array<AdapterTables, kMaxAdapters> g_tables;
// Five bytes give 40 bits, one per logical drive of a 40-logical-drive adapter, filled by
// ReadFreshBgiMap.
std::array<std::uint8_t, 5> g_fresh_bgi{};

// Guards both the array indexes and the bit shifts: setters ignore a bad pair, readers answer
// false or 255.
bool Valid(int adapter, int drive) {
  return adapter >= 0 && adapter < kMaxAdapters && drive >= 0 && drive < kMaxLogicalDrives;
}

void SetBit(std::uint64_t& map, int drive, bool set) {
  if (set) map |= std::uint64_t{1} << drive;
  else map &= ~(std::uint64_t{1} << drive);
}

int Adapter() { return Data().current_adapter; }

std::uint8_t LdCount() {
  const AdapterData& a = Current();
  return a.enquiry_current[LayoutOf(a.fw_class).ld_count];
}

std::uint8_t LdState(int drive) {
  const AdapterData& a = Current();
  return a.enquiry_current[LayoutOf(a.fw_class).ld_state + drive];
}

int ReadEnquiry3Once() {
  return mesg_cmd(TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, 0, Current().enquiry_current.data());
}

}  // namespace

void InitChkConTables() {
  for (AdapterTables& t : g_tables) {
    t = AdapterTables{};
    // Every drive starts as already reported, so a drive that is idle at start-up raises no
    // COMPLETED event.
    t.completion_reported = (std::uint64_t{1} << kMaxLogicalDrives) - 1;
    t.last_progress.fill(100);
  }
  g_fresh_bgi.fill(0);
}

void MarkBgiDrive(int adapter, int drive, bool set) {
  if (Valid(adapter, drive)) SetBit(g_tables[adapter].bgi, drive, set);
}
bool IsBgiDrive(int adapter, int drive) {
  return Valid(adapter, drive) && (g_tables[adapter].bgi >> drive & 1) != 0;
}
void MarkCompletionReported(int adapter, int drive, bool set) {
  if (Valid(adapter, drive)) SetBit(g_tables[adapter].completion_reported, drive, set);
}
bool IsCompletionReported(int adapter, int drive) {
  return Valid(adapter, drive) && (g_tables[adapter].completion_reported >> drive & 1) != 0;
}
void SetLastProgress(int adapter, int drive, std::uint8_t progress) {
  if (Valid(adapter, drive)) g_tables[adapter].last_progress[drive] = progress;
}
std::uint8_t GetLastProgress(int adapter, int drive) {
  // 255 marks an invalid pair and cannot equal a percentage below 100.
  return Valid(adapter, drive) ? g_tables[adapter].last_progress[drive] : 255;
}
std::uint32_t& StartedThisHour(int adapter) { return g_tables.at(adapter).started_this_hour; }

void ReadFreshBgiMap() {
  g_fresh_bgi.fill(0);
  // Only the 40-logical-drive class is asked; every other adapter keeps an all-zero map.
  if (Current().fw_class != 40) return;
  if (mesg_cmd(TRC_EXT2_CMD, TRC_EXT2_BGI_MAP, 0, 0, g_fresh_bgi.data()) != TRC_ST_OK) {
    // A failed read may have written part of the buffer, so it is cleared again.
    g_fresh_bgi.fill(0);
  }
}

// Bit drive%8 of byte drive/8; for example drive 13 is bit 5 of byte 1.
bool FreshBgiBit(int drive) {
  return drive >= 0 && drive < kMaxLogicalDrives && (g_fresh_bgi[drive / 8] >> (drive % 8) & 1) != 0;
}

int RefreshEnquiry() {
  // Up to three reads; the 100 ms pause follows every failure, the last one included.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int status = Current().fw_class == 40
                           ? ReadEnquiry3Once()
                           : mesg_cmd(TRC_ENQUIRY, 0, 0, 0, Current().enquiry_current.data());
    if (status == TRC_ST_OK) return 0;
    Sleep(100);
  }
  return 1;
}

// Starts check consistency on each optimal, redundant logical drive. A failed refresh still
// answers 0; only a failed second enquiry3 read answers 1, and then no drive is touched and
// started_this_hour is left alone.
int SetChkConsistency() {
  if (RefreshEnquiry() != 0) return 0;
  if (Current().fw_class == 40 && ReadEnquiry3Once() != TRC_ST_OK) return 1;
  const int adapter = Adapter();
  AdapterTables& t = g_tables[adapter];
  const AdapterData& a = Current();
  const EnquiryLayout& layout = LayoutOf(a.fw_class);
  const int count = std::min<int>(LdCount(), kMaxLogicalDrives);
  for (int drive = 0; drive < count; ++drive) {
    // A drive whose RAID-level byte has a low nibble of 0 is skipped, as is any drive not in the
    // optimal state.
    if (LdState(drive) != kLdOptimal || (a.enquiry_current[layout.raid_level + drive] & 0x0F) == 0) {
      continue;
    }
    std::uint8_t zero[4] = {};
    const int status = mesg_cmd(TRC_START_CHKCON, static_cast<std::uint8_t>(drive), 0, 0, zero);
    // Progress is reset before the status is known, so a failed start also sets the drive back to
    // 0.
    SetLastProgress(adapter, drive, 0);
    if (status != TRC_ST_OK) {
      Report(EV_CHKCON_START_FAILED,
             Format("Adapter %d LogDrv %d: Failed to Run Check Consistency.", adapter, drive),
             "This may be due to the fact that this resource is currently owned by other cluster "
             "node. Please check the other cluster node's event viewer to determine if Check "
             "Consistency has been run on this resource.");
      continue;
    }
    Report(EV_CHKCON_STARTED,
           Format("Started CheckConsistency on LogicalDrive-%d on Adapter-%d", drive, adapter), " ");
    // The 2 is what lets AbortChkConsistency abort this run later; clearing the bgi bit makes its
    // end be reported as check consistency.
    t.started_by_monitor[drive] = 2;
    MarkBgiDrive(adapter, drive, false);
  }
  // Set even when no drive was started; IsChkConDue answers true only while this flag is 0, so no
  // second start comes in the same matching hour.
  t.started_this_hour = 1;
  return 0;
}

// For each drive: an idle drive gets one COMPLETED event, named background init when either the
// monitor's mark or the firmware's fresh map says so. A checking drive has its progress read, then
// gets FAILED, OVER or, when report_flag is 1, a PROGRESS event when the percentage is nonzero and
// has changed.
void MonitorChkConProgress(int report_flag) {
  if (RefreshEnquiry() != 0) return;
  ReadFreshBgiMap();
  const int adapter = Adapter();
  AdapterTables& t = g_tables[adapter];
  const int count = std::min<int>(LdCount(), kMaxLogicalDrives);
  for (int drive = 0; drive < count; ++drive) {
    auto event = [&](int code, const char* text) { Report(code, Format(text, adapter, drive), " "); };
    if ((LdState(drive) & kLdChkConBit) == 0) {
      if (IsCompletionReported(adapter, drive)) continue;
      MarkCompletionReported(adapter, drive, true);
      // Either source is enough to call the finished run background init.
      if (IsBgiDrive(adapter, drive) || FreshBgiBit(drive)) {
        MarkBgiDrive(adapter, drive, false);
        event(EV_BGI_COMPLETED, "Adapter %d LogDrv %d: Background Init is COMPLETED ");
      } else {
        event(EV_CHKCON_COMPLETED, "Adapter %d LogDrv %d: Check Consistency is COMPLETED.");
      }
      t.started_by_monitor[drive] = 1;
      continue;
    }
    MarkCompletionReported(adapter, drive, false);
    // A failed read brings no answer: it counts as progress 0, so it is reported as a failure.
    std::uint32_t progress = 0;
    const int status = mesg_cmd(TRC_CHKCON_PROGRESS, static_cast<std::uint8_t>(drive), 0, 0, &progress);
    const bool bgi = IsBgiDrive(adapter, drive);
    if (status != TRC_ST_OK) {
      // A non-OK status whose buffer still holds 100 or more is reported as finished with
      // corrections rather than as failed.
      if (progress >= 100) {
        event(bgi ? EV_BGI_OVER_CORRECTED : EV_CHKCON_OVER_CORRECTED,
              bgi ? "Adapter %d LogDrv %d: Background Init is OVER and it has corrected some problem."
                  : "Adapter %d LogDrv %d: Check Consistency is OVER and it has corrected some problem.");
      } else {
        event(bgi ? EV_BGI_FAILED : EV_CHKCON_FAILED,
              bgi ? "Adapter %d LogDrv %d: Background Init FAILED."
                  : "Adapter %d LogDrv %d: Check Consistency FAILED.");
      }
      if (bgi) MarkBgiDrive(adapter, drive, false);
      t.started_by_monitor[drive] = 1;
    } else if (progress >= 100) {
      SetLastProgress(adapter, drive, 100);
      event(bgi ? EV_BGI_OVER_CLEAN : EV_CHKCON_OVER_CLEAN,
            bgi ? "Adapter %d LogDrv %d: Background Init is OVER and it has not found any problem."
                : "Adapter %d LogDrv %d: Check Consistency is OVER and it has not found any problem.");
      if (bgi) MarkBgiDrive(adapter, drive, false);
      t.started_by_monitor[drive] = 1;
    } else if (report_flag == 1 && progress != 0 && progress != GetLastProgress(adapter, drive)) {
      SetLastProgress(adapter, drive, static_cast<std::uint8_t>(progress));
      // The progress wording follows only the fresh firmware map, while the end events above use
      // IsBgiDrive.
      const char* text = FreshBgiBit(drive)
                             ? "Adapter %d LogDrv %d: Background Init is in PROGRESS %d%% "
                             : "Adapter %d LogDrv %d: Check Consistency is in PROGRESS %d%% ";
      Report(FreshBgiBit(drive) ? EV_BGI_PROGRESS : EV_CHKCON_PROGRESS,
             Format(text, adapter, drive, static_cast<int>(progress)), " ");
    }
  }
}

void AbortChkConsistency() {
  if (RefreshEnquiry() != 0) return;
  const int adapter = Adapter();
  AdapterTables& t = g_tables[adapter];
  const int count = std::min<int>(LdCount(), kMaxLogicalDrives);
  for (int drive = 0; drive < count; ++drive) {
    // Only runs that are in progress and were started by the monitor (mark 2) are aborted; runs
    // started elsewhere are left alone.
    if ((LdState(drive) & kLdChkConBit) == 0 || t.started_by_monitor[drive] != 2) continue;
    std::uint8_t zero[4] = {};
    if (mesg_cmd(TRC_ABORT_CHKCON, static_cast<std::uint8_t>(drive), 0, 0, zero) != TRC_ST_OK) {
      Report(EV_CHKCON_ABORT_FAILED,
             Format("Adapter %d LogDrv %d: Unable to Abort Check Consistency", adapter, drive), " ");
      continue;
    }
    Report(EV_CHKCON_ABORTED,
           Format("Adapter %d Logical Drive %d: Check Consistency is Aborted.", adapter, drive), " ");
    t.started_by_monitor[drive] = 1;
    MarkBgiDrive(adapter, drive, false);
    // The run is over: its end must not be reported as a completion afterwards.
    MarkCompletionReported(adapter, drive, true);
  }
}

}  // namespace monitor
