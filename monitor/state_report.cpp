/*
 * Compares an adapter's fresh enquiry record with the one from its previous visit and reports each
 * change of logical drive state, drive format and state, and battery condition through Report.
 * ReadEnq drives a visit. It refreshes the enquiry record and reads the configuration record into
 * a shared buffer, whose layout kind lets IsDriveInConfig spot drives that no logical drive holds.
 * It then runs the logical drive, drive and battery comparisons and keeps the current record as
 * the previous one. On the adapter's first pass the previous record is a copy of the current one,
 * so only conditions that need attention are reported.
 */
#include "monitor/state_report.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_records_config.h"
#include "adapter/adapter_records_misc.h"
#include "adapter/trc.h"
#include "monitor/chkcon_ops.h"
#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/submit.h"
#include "platform/system/clock.h"

namespace monitor {

namespace {

// The largest configuration record, the 40-logical-drive one.
constexpr std::size_t kConfigRecordSize = sizeof(AdapterConfigRecord40);
// Both failure-history layouts have the same size.
constexpr int kFailureHistorySize = sizeof(FailureHistory92);
// Charge-cycle counts read from the adapter are capped at this value before they are compared or
// reported.
constexpr std::uint32_t kMaxChargeCycles = 8192;

// The configuration record of the adapter being visited and its kind (0 none, 1 the
// 1436-byte, 2 the 2204-byte, 3 the 25412-byte record).
std::vector<std::uint8_t> g_config(kConfigRecordSize);
int g_config_kind = 0;

const char* const kFailureReasonNames[] = {
    "UnknErr", "Media error", "Non Media error", "Command timeout", "Select timeout",
    "Fail by host", "Reassignment error", "Failed command", "Failed others",
    "Back To Back Parity Error", "Back To Back Gross Error", "SIOP Ilegal Instruction Err",
    "Back To Back Unexpected Reselection Err", "Channel Inactive"};

// Codes 0 to 13 have names; any code from 14 up reads "Unkn".
const char* ReasonName(std::uint8_t code) {
  return code < std::size(kFailureReasonNames) ? kFailureReasonNames[code] : "Unkn";
}

// Zeroes the buffer first, so a shorter record leaves the tail zero and a failed read leaves kind
// 0, which makes IsDriveInConfig answer 0. Firmware class 40 refreshes the background-init map and
// tries only the extended 40-drive read; other adapters try the 2204-byte read and fall back to
// the 1436-byte one. Answers 0 when a record was read, 1 otherwise.
int ReadConfiguration() {
  AdapterData& a = Current();
  g_config_kind = 0;
  std::fill(g_config.begin(), g_config.end(), 0);
  if (a.fw_class == 40) {
    ReadFreshBgiMap();
    const int status = mesg_cmd(TRC_EXT_CMD, TRC_EXT_READ_CONFIG40, 0, 0, g_config.data());
    if (status != TRC_ST_OK) {
      Report(EV_SERVICE_INFO, "ReadEnq: ",
             Format("Failed to Read 40-Ld NVRAM cfg, adp-%d(fw err=%.2x)", Data().current_adapter,
                    status));
      return 1;
    }
    g_config_kind = 3;
    return 0;
  }
  if (mesg_cmd(TRC_READ_CONFIG2, 0, 0, 0, g_config.data()) == TRC_ST_OK) {
    g_config_kind = 2;
    return 0;
  }
  if (mesg_cmd(TRC_READ_CONFIG, 0, 0, 0, g_config.data()) == TRC_ST_OK) {
    g_config_kind = 1;
    return 0;
  }
  return 1;
}

// The drive's vendor, product and revision from the device cache, terminated.
std::string DriveName(int channel, int target) {
  // The cache holds 16 entries per channel, so channel 1 target 3 is entry 19; the 28 bytes from
  // offset 8 go into a zeroed 29-byte array, so the name always ends in a terminator.
  const DeviceEntry& entry = Current().device_cache[channel * 16 + target];
  char name[29] = {};
  std::memcpy(name, entry.data() + 8, 28);
  return name;
}

// When a configuration was read and no span holds the drive, the text says READY instead of
// FAILED. On the first pass such a drive is reported only when its failure history adds a reason
// or an error count; in every other case the text is reported, with or without history.
void ReportFailedDrive(int channel, int target, const std::string& prefix, const std::string& name) {
  AdapterData& a = Current();
  const bool first = a.first_pass != 0;
  std::string text = Format(first ? "Physical Drive %s is in FAILED state."
                                  : "Physical Drive %s is Changed to FAILED.",
                            name.c_str());
  bool report = true;
  if (g_config_kind != 0 && IsDriveInConfig(channel, target) == 0) {
    if (first) {
      text = Format("Physical Drive %s is in READY state(Failure History Follows).", name.c_str());
      report = false;
    } else {
      text = Format("Physical Drive %s is Changed to READY.", name.c_str());
    }
  }
  // Firmware class 40 and board types 7 and 9 use the other failure-history command and layout; in
  // both, the 10 ring entries of two bytes (address, reason) follow next_index.
  const bool ring_at_128 = a.fw_class == 40 || a.board_type == 7 || a.board_type == 9;
  std::uint8_t history[kFailureHistorySize] = {};
  const std::uint8_t opcode = ring_at_128 ? TRC_FAILURE_HISTORY40 : TRC_FAILURE_HISTORY;
  if (mesg_cmd(opcode, 0, 0, 0, history) != TRC_ST_OK) {
    Report(EV_FAILURE_HISTORY_UNREADABLE, prefix, "Failed to Get Drive Failure History");
  } else {
    const int index_at = ring_at_128 ? offsetof(FailureHistoryAF, next_index)
                                     : offsetof(FailureHistory92, next_index);
    const int next = history[index_at];
    int counter = 0;
    // The walk starts at the entry next_index names and wraps modulo 10: with next_index 7 it
    // visits entries 7, 8, 9, 0 and on to 6.
    for (int j = 0; j < 10; ++j) {
      const int k = (next + j) % 10;
      const std::uint8_t address = history[index_at + 1 + 2 * k];
      const std::uint8_t reason = history[index_at + 2 + 2 * k];
      // An address counts only with bit 7 set; bits 0-2 hold the channel and bits 3-6 the target,
      // so 0x9A is channel 2, target 3.
      if ((address & 0x80) == 0 || (address & 0x07) != channel || ((address >> 3) & 0x0F) != target) {
        continue;
      }
      text += Format(" Reason_%d=%s.", counter++, ReasonName(reason));
      report = true;
    }
    // Error counters take two bytes per target and 32 per channel: channel 1 target 2 reads bytes
    // 36 and 37, the first holding parity errors in its high nibble and command timeouts in its
    // low one, the second throttle timeouts. The bound check skips counters past the buffer's end.
    const int at = channel * 32 + target * 2;
    if (at + 1 < kFailureHistorySize) {
      const int parity = history[at] >> 4, timeouts = history[at] & 0x0F, throttle = history[at + 1];
      if (parity != 0 || timeouts != 0 || throttle != 0) {
        text += Format(" (Error History: Parity Error= %d, Cmd Timeout= %d, Throttle Timeout= %d)",
                       parity, timeouts, throttle);
        report = true;
      }
    }
  }
  if (report) Report(EV_DRIVE_FAILED, prefix, text);
}

// For each logical drive up to count and kMaxLogicalDrives it compares the state bytes of both
// records. Init and check-consistency are reported when their bit rises or is set on the first
// pass. The end of initialization is reported when the init bit falls. The state field is reported
// when it changes or, on the first pass, is anything but optimal.
void CompareLogicalDrives(int count) {
  AdapterData& a = Current();
  const EnquiryLayout& layout = LayoutOf(a.fw_class);
  const bool first = a.first_pass != 0;
  const int adapter = Data().current_adapter;
  for (int n = 0; n < count && n < kMaxLogicalDrives; ++n) {
    const std::string prefix = Format("Adapter %d Logical Drive %d ", adapter, n);
    const std::uint8_t cur = a.enquiry_current[layout.ld_state + n];
    const std::uint8_t prev = a.enquiry_previous[layout.ld_state + n];
    if ((cur & kLdInitBit) && (first || !(prev & kLdInitBit))) {
      Report(EV_LD_INIT_RUNNING, prefix, "is in Initialization Progress.");
    } else if (!(cur & kLdInitBit) && (prev & kLdInitBit)) {
      Report(EV_LD_INIT_OVER, prefix, ": Initialization is OVER.");
    }
    if ((cur & kLdChkConBit) && (first || !(prev & kLdChkConBit))) {
      // On firmware class 40 a drive flagged in the freshly read background-init map is recorded
      // and reported as background init instead of a consistency check.
      if (a.fw_class == 40 && FreshBgiBit(n)) {
        MarkBgiDrive(adapter, n, true);
        Report(EV_BGI_RUNNING, prefix, "is in Background Init Progress.");
      } else {
        Report(EV_LD_CHKCON_RUNNING, prefix, "is in Checking Consistency Progress.");
      }
    }
    const int state = cur & kLdStateMask;
    if (state != (prev & kLdStateMask) || (first && state != kLdOptimal)) {
      switch (state) {
        case kLdOffline: Report(EV_LD_OFFLINE, prefix, "is OFFLINE."); break;
        case kLdDegraded: Report(EV_LD_DEGRADED, prefix, "is DEGRADED."); break;
        case kLdOptimal: Report(EV_LD_OPTIMAL, prefix, "is OPTIMAL."); break;
        // A state outside the three known ones is reported under the offline event.
        default: Report(EV_LD_OFFLINE, prefix, "state UNKNOWN."); break;
      }
    }
  }
}

// Walks every channel and targets 0 to 15 except 7; format progress comes from a 16-bit
// little-endian mask per channel at format_bits + 2*c, bit t for target t.
void CompareDrives() {
  AdapterData& a = Current();
  const EnquiryLayout& layout = LayoutOf(a.fw_class);
  const bool first = a.first_pass != 0;
  for (int c = 0; c < a.channel_count; ++c) {
    auto word = [&](const EnquiryRecord& r) {
      return static_cast<std::uint16_t>(r[layout.format_bits + 2 * c] |
                                        r[layout.format_bits + 2 * c + 1] << 8);
    };
    const std::uint16_t format_cur = word(a.enquiry_current), format_prev = word(a.enquiry_previous);
    for (int t = 0; t < 16; ++t) {
      if (t == 7) continue;
      const std::string prefix =
          Format("Adapter %d Channel %d Target %d: ", Data().current_adapter, c, t);
      const std::string name = DriveName(c, t);
      const bool fcur = format_cur >> t & 1, fprev = format_prev >> t & 1;
      if (fcur && (first || !fprev)) {
        Report(EV_DRIVE_FORMAT_RUNNING, prefix,
               Format("Physical Drive %s is in Format Progress.", name.c_str()));
      } else if (!fcur && fprev) {
        Report(EV_DRIVE_FORMAT_OVER, prefix, Format("Physical Drive %s: Format OVER.", name.c_str()));
      }
      const std::uint8_t cur = a.enquiry_current[layout.device_state(c, t)];
      const std::uint8_t prev = a.enquiry_previous[layout.device_state(c, t)];
      // A state byte equal to the previous visit's is skipped, as is one whose two nibbles are
      // equal, except that on the first pass a FAILED drive is always reported; REBUILD in both
      // nibbles is reported before the second check can skip it.
      const int s = cur & 0x0F, p = cur >> 4;
      if (cur == prev && !(first && s == TRC_DEV_FAILED)) continue;
      if (p == TRC_DEV_REBUILD && s == TRC_DEV_REBUILD) {
        Report(EV_DRIVE_REBUILD, prefix, Format("Physical Drive %s is Changed to REBUILD.", name.c_str()));
        continue;
      }
      if (p == s && !(first && s == TRC_DEV_FAILED)) continue;
      switch (s) {
        case TRC_DEV_READY:
          Report(EV_DRIVE_ABSENT, prefix,
                 Format("Physical Drive %s is Changed to ABSENT/READY.", name.c_str()));
          break;
        case TRC_DEV_ONLINE: {
          // An ONLINE drive that no span of a read configuration holds is reported as READY.
          const bool ready = g_config_kind != 0 && IsDriveInConfig(c, t) == 0;
          Report(EV_DRIVE_ONLINE, prefix,
                 Format(ready ? "Physical Drive %s is Changed to READY."
                              : "Physical Drive %s is Changed to ONLINE.",
                        name.c_str()));
          break;
        }
        case TRC_DEV_FAILED: ReportFailedDrive(c, t, prefix, name); break;
        case TRC_DEV_REBUILD:
          Report(EV_DRIVE_REBUILD, prefix,
                 Format("Physical Drive %s is Changed to REBUILD.", name.c_str()));
          break;
        case TRC_DEV_HOT_SPARE:
          Report(EV_DRIVE_HOT_SPARE, prefix,
                 Format("Physical Drive %s is Changed to HOTSPARE.", name.c_str()));
          break;
        default: break;
      }
    }
  }
}

}  // namespace

// Walks the record by kind: logical-drive count at byte 0, entries from byte 4 of entry_size bytes
// with span count at entry byte 0 and drives per span at byte 7, spans from entry byte 8 of
// span_size bytes, drive pairs from span byte 8. Counts are capped at the layout's maximums. Kind
// 2, logical drive 1, span 0, drive 0 reads bytes 220 and 221.
int IsDriveInConfig(int channel, int target) {
  int entry_size = 0, span_size = 0;
  switch (g_config_kind) {
    case 1: entry_size = 104; span_size = 24; break;
    case 2: entry_size = 200; span_size = 24; break;
    case 3: entry_size = 584; span_size = 72; break;
    default: return 0;
  }
  const int max_lds = g_config_kind == 3 ? 40 : 8;
  const int max_spans = g_config_kind == 1 ? 4 : 8;
  const int max_drives = g_config_kind == 3 ? 32 : 8;
  const int count = std::min<int>(g_config[0], max_lds);
  for (int ld = 0; ld < count; ++ld) {
    const std::size_t entry = 4 + static_cast<std::size_t>(ld) * entry_size;
    const int spans = std::min<int>(g_config[entry], max_spans);
    const int drives = std::min<int>(g_config[entry + 7], max_drives);
    for (int s = 0; s < spans; ++s) {
      const std::size_t span = entry + 8 + static_cast<std::size_t>(s) * span_size;
      for (int d = 0; d < drives; ++d) {
        const std::uint8_t first = g_config[span + 8 + 2 * d], second = g_config[span + 9 + 2 * d];
        // The 40-drive record stores a drive as 0 then channel*16+target (channel 2 target 3 is 0,
        // 35); the others store channel then target.
        const bool match = g_config_kind == 3 ? first == 0 && second == channel * 16 + target
                                              : first == channel && second == target;
        if (match) return 1;
      }
    }
  }
  return 0;
}

// The excluded board types and adapters answer 0 without any battery reporting.
int CheckBattery() {
  AdapterData& a = Current();
  const int board = a.board_type;
  if (a.ext_feature != 0 || board == 4 || board == 5 || board == 6 || board == 12 ||
      ((board == 0 || board == 1) && a.channel_count == 1)) {
    return 0;
  }
  const EnquiryLayout& layout = LayoutOf(a.fw_class);
  const std::uint8_t cur = a.enquiry_current[layout.battery];
  const std::uint8_t prev = a.enquiry_previous[layout.battery];
  const bool first = a.first_pass != 0;
  const std::string prefix = Format("\nAdapter %d: ", Data().current_adapter);
  // On the first pass every bit counts as changed, so each present condition is reported once.
  auto changed = [&](std::uint8_t mask) { return first || (cur & mask) != (prev & mask); };
  const bool module_texts = board <= 3 || board == 7;
  // A missing module (bit 0x01) or pack (bit 0x08) is reported when its bit has just come on and
  // ends the check with -1; while it stays on unchanged the check ends with 0 before temperature,
  // voltage and charging.
  if (changed(0x01) && (cur & 0x01)) {
    Report(EV_BATTERY_MISSING, prefix,
           module_texts ? "Battery Backup Module is Missing." : "Battery Option Is Not Installed.");
    return -1;
  }
  if (changed(0x08) && (cur & 0x08)) {
    Report(EV_BATTERY_MISSING, prefix,
           module_texts ? "Battery Backup Module PRESENT but Battery Backup Pack is Missing."
                        : "Battery Option Is Not Installed.");
    return -1;
  }
  if (cur & 0x09) return 0;
  if (changed(0x04)) {
    if (cur & 0x04) Report(EV_BATTERY_TEMPERATURE_BAD, prefix, "Battery Temperature OUT OF RANGE.");
    else Report(EV_BATTERY_TEMPERATURE_GOOD, prefix, "Battery Temperature GOOD.");
  }
  if (changed(0x02)) {
    if (cur & 0x02) Report(EV_BATTERY_VOLTAGE_LOW, prefix, "Battery Voltage LOW.");
    else Report(EV_BATTERY_VOLTAGE_GOOD, prefix, "Battery Voltage GOOD.");
  }
  // Of the two charge bits, 0x10 alone reports fast charging and 0x20 alone a failed charge; 0x00
  // and 0x30 report nothing.
  if (changed(0x30)) {
    if ((cur & 0x30) == 0x10) Report(EV_BATTERY_FAST_CHARGING, prefix, "Battery Fast Charging IN PROGRESS.");
    if ((cur & 0x30) == 0x20) Report(EV_BATTERY_CHARGE_FAILED, prefix, "Battery Fast Charging FAILED.");
  }
  // The first pass stores and reports the count, later passes report only a different one; a
  // failed read ends with -1 and keeps the stored count.
  std::uint32_t cycles = 0xFFFF;
  if (mesg_cmd(TRC_BATTERY_INFO, 0, BATTERY_INFO_CHARGE_CYCLES, 0, &cycles) != TRC_ST_OK) return -1;
  if (cycles > kMaxChargeCycles) cycles = kMaxChargeCycles;
  if (first) a.saved_charge_cycles = cycles;
  if (first || cycles != a.saved_charge_cycles) {
    Report(EV_BATTERY_CHARGE_CYCLES, prefix, Format("No of Charge Cycles = %ld", static_cast<long>(cycles)));
  }
  a.saved_charge_cycles = cycles;
  return 0;
}

// When the enquiry or configuration read fails it answers 1 before any comparison, and the
// previous record stays for the next visit.
int ReadEnq() {
  AdapterData& a = Current();
  const EnquiryLayout& layout = LayoutOf(a.fw_class);
  a.enquiry_current[layout.battery] = 0xFF;
  if (RefreshEnquiry() != 0) return 1;
  if (ReadConfiguration() != 0) return 1;
  if (a.first_pass) a.enquiry_previous = a.enquiry_current;
  const std::uint8_t count = a.enquiry_current[layout.ld_count];
  // When the logical drive count changed only the new count is reported; the per-drive comparisons
  // are skipped for this visit, while the battery check still runs and the current record still
  // becomes the previous one.
  if (count != a.enquiry_previous[layout.ld_count]) {
    Report(EV_LD_COUNT_CHANGED, " ",
           Format("Adapter %d: The Number of Logical Drive(s) has Changed to %d.",
                  Data().current_adapter, count));
  } else {
    CompareLogicalDrives(count);
    CompareDrives();
  }
  // CheckBattery's result is not used here.
  CheckBattery();
  a.enquiry_previous = a.enquiry_current;
  return 0;
}

}  // namespace monitor
