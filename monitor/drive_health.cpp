/*
 * Polls the current adapter's drives for changes in their error counters and sense records, and
 * for failure predictions. CheckDriveErrors walks every channel and target except the adapter's
 * own id and empty slots. For each drive it reads the media and other error counts, reports a
 * change, then lists the new sense entries from the extended sense log, or from the drive's sense
 * dump when the log cannot be read. Counts above kErrorCountThreshold are reset. Saved counts,
 * saved log copies and dump counters in AdapterData carry state between passes, and first_pass
 * selects the resets and full listings. PredictedFailureStep runs DoSMARTCheck when the enquiry's
 * sense-alert counter changes and the interval has passed.
 */
#include "monitor/drive_health.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/trc.h"
#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/submit.h"

namespace monitor {

namespace {

// A log entry whose first byte holds this value is unused and skipped.
constexpr std::uint8_t kEmptyEntry = 0xFF;
// Offsets in an extended sense log entry.
constexpr int kExtChannel = 8, kExtTarget = 9, kExtCdbLength = 6, kExtCdb = 10, kExtSense = 22;
// Six time bytes, at most 12 CDB bytes and 18 sense bytes take part in entry comparison.
constexpr int kExtTimeBytes = 6, kExtCdbMax = 12, kSenseBytes = 18;
// Offsets in a sense dump entry.
constexpr int kDumpSense = 2;

// Sixteen targets per channel: channel 2, target 5 gives index 37, which is the device byte of the
// commands.
int DeviceIndex(int channel, int target) { return channel * 16 + target; }

// memcpy avoids an unaligned load from the byte buffer; the bytes are taken in host order.
std::uint32_t Le32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Low nibble of byte 2 of fixed-format SCSI sense data.
std::uint8_t SenseKey(const std::uint8_t* sense) { return sense[2] & 0x0F; }

// Byte 0 of the log or dump holds the firmware's position counter; the entries follow it.
const std::uint8_t* ExtEntry(const std::uint8_t* log, int i) { return log + 1 + kExtSenseEntrySize * i; }
const std::uint8_t* DumpEntry(const std::uint8_t* dump, int i) { return dump + 1 + kSenseDumpEntrySize * i; }

// 0x93 on 40-LD adapters and on the 8-LD boards of types 3 and 5, else 0x53.
std::uint8_t SenseDumpOpcode(const AdapterData& a) {
  return a.fw_class == 40 || a.board_type == 3 || a.board_type == 5 ? TRC_SENSE_DUMP2 : TRC_SENSE_DUMP;
}

int ReadExtSenseLog(std::uint8_t* log) {
  std::memset(log, 0, kExtSenseLogSize);
  // The later checks reject a byte 0 at or above kSenseEntries, so the log is ignored unless the
  // firmware overwrites this 0xFF with a valid counter.
  log[0] = 0xFF;
  return mesg_cmd(TRC_EXT_SENSE_LOG, 0, 0, 0, log);
}

// The sense dump; false when it cannot be read or its counter is above 4.
bool ReadSenseDump(int channel, int target, std::uint8_t* dump) {
  std::memset(dump, 0, kSenseDumpSize);
  dump[0] = 0xFF;
  const int status = mesg_cmd(SenseDumpOpcode(Current()), static_cast<std::uint8_t>(DeviceIndex(channel, target)),
                              0, 0, dump);
  return status == TRC_ST_OK && dump[0] < kSenseEntries;
}

bool ResetErrorCount(int channel, int target) {
  return mesg_cmd(TRC_RESET_ERROR_COUNT, static_cast<std::uint8_t>(DeviceIndex(channel, target)), 0, 0,
                  nullptr) == TRC_ST_OK;
}

// Decodes fixed-format sense fields one by one; the address is printed as bytes 3 to 6 run
// together.
std::string DumpSenseText(const std::uint8_t* s) {
  return Format("errCode=0x%02X  ", s[0] & 0x7F) + Format("valBit=%X  ", s[0] >> 7) +
         Format("segMent=0x%02X  ", s[1]) + Format("SenseKey=%X  ", SenseKey(s)) +
         Format("ILI=%X  ", (s[2] >> 5) & 1) + Format("EOM=%X  ", (s[2] >> 6) & 1) +
         Format("FMRK=%X  ", s[2] >> 7) + Format("Address=0x%02X", s[3]) + Format("%02X", s[4]) +
         Format("%02X", s[5]) + Format("%02X  ", s[6]) + Format("ASL=0x%X  ", s[7]) +
         Format("cmdSpec=0x%04X  ", Le32(s + 8)) + Format("ASC=0x%02X  ", s[12]) +
         Format("ASCQ=0x%02X ", s[13]) +
         Format("FRUC Code + Sense Key Specific=0x%lx ", static_cast<unsigned long>(Le32(s + 14)));
}

std::string ExtEntryText(const std::uint8_t* e, int index) {
  // Time bytes in entry order run seconds, minutes, hours, day, month, then year less 2000.
  std::string text = Format("[Time:MM-DD-YY:hh:mm:ss: %.2d/%.2d/%.4d: %.2d:%.2d:%.2d] ", e[4], e[3],
                            e[5] + 2000, e[2], e[1], e[0]);
  int shown = e[kExtCdbLength];
  // Only 6, 10 and 12 are shown as the stored length; any other value is flagged with the entry
  // index, and 12 bytes are shown.
  if (shown == 6 || shown == 10 || shown == 12) {
    text += Format("[%d-bytes CDB: ", shown);
  } else {
    text += Format("[Wrong CdbLength=%d at entryNo=%d, Show %d-bytes CDB: ", shown, index, kExtCdbMax);
    shown = kExtCdbMax;
  }
  for (int i = 0; i < shown; ++i) text += Format(" %.2x", e[kExtCdb + i]);
  text += "] ";
  const std::uint8_t* s = e + kExtSense;
  text += Format("SenseData: errCode=0x%.2x, valBit=%d ", s[0] & 0x7F, s[0] >> 7);
  text += Format("segMent=0x%02X SenseKey=%.2x ILI=%x ", s[1], SenseKey(s), (s[2] >> 5) & 1);
  text += Format("EOM=%X, FMRK=%X ", (s[2] >> 6) & 1, s[2] >> 7);
  text += Format("Address=0x%.2x%.2x%.2x%.2x ", s[3], s[4], s[5], s[6]);
  text += Format("ASL=0x%X,cmdSpec=0x%04X, ASC=0x%02X,ASCQ=0x%02X ", s[7], Le32(s + 8), s[12], s[13]);
  text += Format("FRUC Code + Sense Key Specific=0x%.8X ", Le32(s + 14));
  return text;
}

void ReportPredictedFailure(int adapter, int channel, int target, std::uint8_t ascq) {
  const char* form = ascq == kAscqTestPrediction ? "Adapter %d,Channel %d,Target %d: is going to FAIL.(Test)"
                                                 : "Adapter %d,Channel %d,Target %d: is going to FAIL.";
  Report(EV_DRIVE_PREDICTED_FAILURE, Format(form, adapter, channel, target), " ");
}

// True when any saved entry compares equal (differs returns 0); stride is the entry size of the
// saved copy.
template <class Differs>
bool InSaved(const std::uint8_t* entry, const std::uint8_t* saved, int stride, Differs differs) {
  for (int i = 0; i < kSenseEntries; ++i) {
    if (differs(entry, saved + stride * i) == 0) return true;
  }
  return false;
}

// Lists the sense dump entries of one drive; answers false after event 3302.
bool ListDumpEntries(int adapter, int channel, int target, const std::string& prefix,
                     std::string* last_prefix) {
  AdapterData& a = Current();
  std::uint8_t dump[kSenseDumpSize];
  if (!ReadSenseDump(channel, target, dump)) {
    Report(EV_SENSE_DUMP_UNREADABLE, prefix, "Error in Performing SCSI Dump Command.");
    return false;
  }
  const int index = DeviceIndex(channel, target);
  const int counter = dump[0];
  // On the first pass every entry is listed; otherwise it lists as many as the counter moved since
  // the last pass, e.g. saved 1 and now 3 lists entries 2 and 1.
  const int n = a.first_pass ? kSenseEntries : std::abs(counter - a.saved_dump_counter[index]);
  // The walk starts at the newest entry, the one written before the counter's position.
  int i = counter;
  for (int k = 0; k < n && k < kSenseEntries; ++k) {
    // Steps back one slot with wrap-around, so counter 0 starts at slot kSenseEntries - 1.
    i = (i + kSenseEntries - 1) % kSenseEntries;
    const std::uint8_t* e = DumpEntry(dump, i);
    const std::uint8_t* s = e + kDumpSense;
    // Entries with neither a sense key nor an ASC, and those of other devices, are passed over.
    if ((SenseKey(s) == 0 && s[12] == 0) || e[0] != channel || e[1] != target) continue;
    *last_prefix = Format("Adapter %d Channel %d Target %d: Sense Data:", adapter, e[0], e[1]);
    Report(EV_DRIVE_SENSE_ENTRY, *last_prefix, DumpSenseText(s));
  }
  // Saved even when no entry matched, so the next pass counts only newer entries.
  a.saved_dump_counter[index] = static_cast<std::uint8_t>(counter);
  return true;
}

}  // namespace

// Normalises memcmp's result to -1, 0 or 1.
int CompareBytes(const std::uint8_t* first, const std::uint8_t* second, int length) {
  const int c = std::memcmp(first, second, static_cast<std::size_t>(length));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Compares the time, channel, target, CDB length, the CDB up to the first entry's length capped at
// 12, and 18 sense bytes; any other bytes are ignored. Answers 1 at the first difference.
int ExtSenseEntryDiffers(const std::uint8_t* first, const std::uint8_t* second) {
  if (CompareBytes(first, second, kExtTimeBytes) != 0) return 1;
  if (first[kExtChannel] != second[kExtChannel] || first[kExtTarget] != second[kExtTarget]) return 1;
  if (first[kExtCdbLength] != second[kExtCdbLength]) return 1;
  const int cdb = std::min<int>(first[kExtCdbLength], kExtCdbMax);
  if (CompareBytes(first + kExtCdb, second + kExtCdb, cdb) != 0) return 1;
  return CompareBytes(first + kExtSense, second + kExtSense, kSenseBytes) != 0 ? 1 : 0;
}

int DumpEntryDiffers(const std::uint8_t* first, const std::uint8_t* second) {
  return CompareBytes(first, second, kSenseDumpEntrySize) != 0 ? 1 : 0;
}

// Byte 0, the counter, is dropped, so saved_dump_smart holds entries only, which is why
// DoSMARTCheck searches it without the +1 offset used for saved log copies.
void CopyDumpEntries(std::uint8_t* saved, const std::uint8_t* dump) {
  std::memcpy(saved, dump + 1, kSenseEntries * kSenseDumpEntrySize);
}

// counts[0] receives the media error count and counts[1] the other error count; 0 on success, -1
// on failure.
int GetDriveErrorCount(int channel, int target, std::uint8_t* counts) {
  return mesg_cmd(TRC_GET_ERROR_COUNT, static_cast<std::uint8_t>(DeviceIndex(channel, target)), 0, 0,
                  counts) == TRC_ST_OK
             ? 0
             : -1;
}

void Check_ExtendedSenseForErrors(int channel, int target, const std::uint8_t* log) {
  // A counter left at 0xFF, or any value out of range, means there is no usable log.
  if (log[0] >= kSenseEntries) return;
  const AdapterData& a = Current();
  const int adapter = Data().current_adapter;
  for (int k = 0; k < kSenseEntries; ++k) {
    // Walks every slot once, starting at the counter's position and wrapping.
    const int i = (log[0] + k) % kSenseEntries;
    const std::uint8_t* e = ExtEntry(log, i);
    const std::uint8_t* s = e + kExtSense;
    if (e[0] == kEmptyEntry || (SenseKey(s) == 0 && s[12] == 0)) continue;
    if (e[kExtChannel] != channel || e[kExtTarget] != target) continue;
    // Entries already in the previous pass's copy, stored at the end of CheckDriveErrors, are not
    // reported again.
    if (InSaved(e, a.saved_log_errors.data() + 1, kExtSenseEntrySize, ExtSenseEntryDiffers)) continue;
    Report(EV_DRIVE_SENSE_ENTRY,
           Format("Adapter %d Channel %d Target %d: Extended ErrorEvent:", adapter, channel, target),
           ExtEntryText(e, i));
  }
}

int CheckDriveErrors() {
  AdapterData& a = Current();
  const int adapter = Data().current_adapter;
  std::uint8_t log[kExtSenseLogSize];
  const bool have_log = ReadExtSenseLog(log) == TRC_ST_OK;
  for (int channel = 0; channel < a.channel_count; ++channel) {
    for (int target = 0; target < 16; ++target) {
      const int index = DeviceIndex(channel, target);
      if (target == a.host_target_id || a.device_cache[index][0] == kNoDevice) continue;
      const std::string prefix = Format("Adapter %d Channel %d Target %d: ", adapter, channel, target);
      // On the first pass the drive's counters are reset and the saved counts zeroed, so later
      // passes report only new errors.
      if (a.first_pass) {
        if (!ResetErrorCount(channel, target)) {
          Report(EV_ERROR_COUNT_RESET_FAILED, prefix, "Fail to Reset Error Count.");
        }
        a.saved_media_errors[index] = a.saved_other_errors[index] = 0;
      }
      std::uint8_t counts[2] = {};
      if (GetDriveErrorCount(channel, target, counts) != 0) {
        Report(EV_ERROR_COUNT_UNREADABLE, prefix, "Fail to Get Error Count.");
        // A failed count read ends the whole walk, and the saved log copy is then not replaced.
        return TRC_ST_FAILED;
      }
      const int media = counts[0], other = counts[1];
      std::string last_prefix = prefix;
      if (media != a.saved_media_errors[index] || other != a.saved_other_errors[index] ||
          (a.first_pass && media + other != 0)) {
        Report(EV_DRIVE_ERRORS_CHANGED, prefix,
               Format("Media Error Count=%d, Other Error Count=%d", media, other));
        a.saved_media_errors[index] = counts[0];
        a.saved_other_errors[index] = counts[1];
        if (have_log) {
          // On the first pass there is no previous log copy, so log entries are not listed.
          if (!a.first_pass) Check_ExtendedSenseForErrors(channel, target, log);
        } else if (!ListDumpEntries(adapter, channel, target, prefix, &last_prefix)) {
          return TRC_ST_FAILED;
        }
      }
      if (media + other > kErrorCountThreshold) {
        if (!ResetErrorCount(channel, target)) {
          Report(EV_ERROR_COUNT_RESET_FAILED, last_prefix, "Fail to Reset Error Count.");
        } else {
          Report(EV_DRIVE_ERRORS_CHANGED, last_prefix, " Error counts are reset on Exceeding Threshold.");
          a.saved_media_errors[index] = a.saved_other_errors[index] = 0;
        }
      }
    }
  }
  // The saved copy is replaced only after every drive has been checked against the old one.
  if (have_log) std::memcpy(a.saved_log_errors.data(), log, kExtSenseLogSize);
  return TRC_ST_OK;
}

// Reports every log entry whose ASC is kAscFailurePrediction, all of them on the first pass and
// afterwards only those missing from the saved copy. The copy is refreshed in both cases.
void Check_ExtendedSmartEvent(const std::uint8_t* log) {
  if (log[0] >= kSenseEntries) return;
  AdapterData& a = Current();
  const int adapter = Data().current_adapter;
  for (int i = 0; i < kSenseEntries; ++i) {
    const std::uint8_t* e = ExtEntry(log, i);
    const std::uint8_t* s = e + kExtSense;
    if (e[0] == kEmptyEntry || s[12] != kAscFailurePrediction) continue;
    if (!a.first_pass && InSaved(e, a.saved_log_smart.data() + 1, kExtSenseEntrySize, ExtSenseEntryDiffers)) {
      continue;
    }
    ReportPredictedFailure(adapter, e[kExtChannel], e[kExtTarget], s[13]);
  }
  std::memcpy(a.saved_log_smart.data(), log, kExtSenseLogSize);
}

// The extended sense log is used when readable; otherwise the sense dump is read with device index
// 0, and each dump entry carries its own channel and target.
void DoSMARTCheck() {
  std::uint8_t log[kExtSenseLogSize];
  if (ReadExtSenseLog(log) == TRC_ST_OK) {
    Check_ExtendedSmartEvent(log);
    return;
  }
  std::uint8_t dump[kSenseDumpSize];
  if (!ReadSenseDump(0, 0, dump)) return;
  AdapterData& a = Current();
  const int adapter = Data().current_adapter;
  for (int i = 0; i < kSenseEntries; ++i) {
    const std::uint8_t* e = DumpEntry(dump, i);
    const std::uint8_t* s = e + kDumpSense;
    if (s[12] != kAscFailurePrediction) continue;
    if (!a.first_pass && InSaved(e, a.saved_dump_smart.data(), kSenseDumpEntrySize, DumpEntryDiffers)) continue;
    ReportPredictedFailure(adapter, e[0], e[1], s[13]);
  }
  CopyDumpEntries(a.saved_dump_smart.data(), dump);
}

void PredictedFailureStep(int adapter, std::int64_t now, std::uint32_t smart_check,
                          std::uint32_t interval) {
  // A SMARTCheck of 0 turns prediction polling off.
  if (smart_check == 0) return;
  AdapterData& a = Data().adapters[adapter];
  const std::uint8_t counter = a.enquiry_current[LayoutOf(a.fw_class).sense_alert];
  // The first pass checks only when the counter is already nonzero, then stores the counter and
  // time as the baseline.
  if (a.first_pass) {
    if (counter != 0) DoSMARTCheck();
    a.saved_sense_alert = counter;
    a.last_smart_poll = now;
    return;
  }
  // The absolute difference keeps a clock moved backwards from blocking polls. Example: interval
  // 20, last poll at 100, now 115: a changed counter waits, stays unsaved, and is acted on at the
  // first step from 120 on.
  const auto elapsed = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(now - a.last_smart_poll)));
  if (elapsed >= interval && counter != a.saved_sense_alert) {
    a.saved_sense_alert = counter;
    DoSMARTCheck();
    a.last_smart_poll = now;
  }
}

}  // namespace monitor
