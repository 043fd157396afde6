/*
 * Renders an emulated machine as readable text: a one-line summary of its adapters, and a full
 * report of each adapter's drives, logical drives and operations, followed by the machine's faults
 * and journal setting. Helpers in the anonymous namespace turn drive, logical drive and operation
 * codes into names and block counts into sizes, and the public functions build their output from
 * them. describe_machine advances each responding adapter to `now` before printing it, which is
 * why it takes the machine by non-const reference.
 */
#include "emulator/describe.h"

#include <cstdio>

#include "adapter/adapter_records.h"
#include "emulator/adapter_logic.h"

namespace rs::emu {
namespace {

// Peripheral type is checked before state. A tape, processor, CD-ROM or changer is named by its
// type. Only other peripheral types fall through to the drive state, and any unlisted state reads
// as "ready". A processor with a non-empty kind shows that kind instead.
const char* device_state_name(const Drive& d) {
  if (!d.present) return "absent";
  switch (d.peripheral) {
    case 0x01: return d.recovery ? "recovery" : "tape";
    case 0x03: return d.kind.empty() ? "processor" : d.kind.c_str();
    case 0x05: return "cdrom";
    case 0x08: return "changer";
    default: break;
  }
  switch (d.state) {
    case TRC_DEV_ONLINE: return "online";
    case TRC_DEV_FAILED: return "failed";
    case TRC_DEV_REBUILD: return "rebuild";
    case TRC_DEV_HOT_SPARE: return "hotspare";
    default: return "ready";
  }
}

// Any state other than optimal or degraded is shown as offline.
const char* ld_state_name(uint8_t s) {
  switch (s) {
    case ALD_OPTIMAL: return "optimal";
    case ALD_DEGRADED: return "degraded";
    default: return "offline";
  }
}

const char* op_name(OpKind k) {
  switch (k) {
    case OpKind::Rebuild: return "rebuild";
    case OpKind::Init: return "initialisation";
    case OpKind::ChkCon: return "check consistency";
    case OpKind::Bgi: return "background initialisation";
    case OpKind::Migration: return "reconstruction";
    case OpKind::Format: return "format";
    case OpKind::DeviceCmd: return "device command";
  }
  return "?";
}

// Divides by 2048 and then by 1024, with one decimal place, so 2097152 blocks print as "1.0 GB".
std::string size_text(uint64_t blocks) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f GB", static_cast<double>(blocks) / 2048.0 / 1024.0);
  return b;
}

}  // namespace

// Returns an empty string when there are no adapters. Only present drives are counted, and any
// firmware other than Ld8 is shown as 40-LD. For example, one 8-LD adapter with 3 present drives
// and 1 LD, plus a silent one, gives "2 adapters (0: 8-LD, 3 drives, 1 logical drive; 1: silent)".
std::string adapter_set_summary(const Machine& machine) {
  if (machine.adapters.empty()) return {};
  std::string parts;
  for (size_t i = 0; i < machine.adapters.size(); ++i) {
    const Adapter& a = machine.adapters[i];
    std::string part = std::to_string(i) + ": ";
    if (a.silent) {
      part += "silent";
    } else {
      int drives = 0;
      for (const Drive& d : a.drives) drives += d.present ? 1 : 0;
      part += std::string(a.fw == FirmwareClass::Ld8 ? "8-LD" : "40-LD") + ", " + std::to_string(drives) +
              (drives == 1 ? " drive, " : " drives, ") + std::to_string(a.lds.size()) +
              (a.lds.size() == 1 ? " logical drive" : " logical drives");
    }
    parts += (parts.empty() ? "" : "; ") + part;
  }
  const size_t n = machine.adapters.size();
  return std::to_string(n) + (n == 1 ? " adapter (" : " adapters (") + parts + ")";
}

// Splits a flat drive index into channel and target. With N targets per channel, index N+1 gives
// "1:1".
std::string drive_address(int index) {
  return std::to_string(index / kTargetsPerChannel) + ":" + std::to_string(index % kTargetsPerChannel);
}

void describe_machine(Machine& m, int64_t now, std::ostream& out) {
  for (size_t p = 0; p < m.adapters.size(); ++p) {
    Adapter& a = m.adapters[p];
    // Silent adapters are reported and skipped without being advanced.
    if (a.silent) {
      out << "adapter " << p << ": answers neither probe\n";
      continue;
    }
    // The adapter is advanced to `now` before any of its fields are read, so states and
    // percentages match that time.
    advance(a, now);
    out << "adapter " << p << ": " << static_cast<int>(a.fw) << "-LD firmware";
    if (a.fw == FirmwareClass::Ld8) out << " (span format " << a.span_format << ")";
    char misc[160];
    std::snprintf(misc, sizeof misc,
                  ", %d channel%s, host id %u, rebuild rate %u%%, battery 0x%02x, alarm %u\n",
                  a.channels, a.channels == 1 ? "" : "s", a.host_id, a.rebuild_rate, a.battery, a.alarm);
    out << misc;
    out << "  drives:\n";
    for (size_t i = 0; i < a.drives.size(); ++i) {
      const Drive& d = a.drives[i];
      // Absent slots are skipped, but the index still sets each address, so gaps in numbering stay
      // visible.
      if (!d.present) continue;
      char line[200];
      std::snprintf(line, sizeof line, "    %-6s %-9s %10s  %s %s %s", drive_address(static_cast<int>(i)).c_str(),
                    device_state_name(d), size_text(d.blocks).c_str(), d.vendor.c_str(),
                    d.product.c_str(), d.revision.c_str());
      out << line;
      if (d.state == TRC_DEV_HOT_SPARE)
        out << (d.dedicated_ld ? "  dedicated to LD " + std::to_string(d.dedicated_ld - 1) : "  global");
      if (d.predicted_failure) out << "  predicted failure";
      if (d.media_errors || d.other_errors)
        out << "  errors " << int(d.media_errors) << " media, " << int(d.other_errors) << " other";
      out << "\n";
    }
    out << "  logical drives:\n";
    for (size_t l = 0; l < a.lds.size(); ++l) {
      const LogicalDrive& ld = a.lds[l];
      // Only the low four bits of raid_level are printed as the level.
      out << "    LD " << l << "  RAID " << int(ld.raid_level & 0x0F) << "  " << ld_state_name(ld.state)
          << "  drives";
      for (const Span& s : ld.spans) {
        out << " [";
        for (size_t k = 0; k < s.devices.size(); ++k) out << (k ? " " : "") << drive_address(s.devices[k]);
        out << "]";
      }
      // The load arrays are indexed by LD number. Load is shown only when reads or writes are
      // nonzero.
      if (a.reads_per_s[l] != 0 || a.writes_per_s[l] != 0)
        out << "  load " << a.reads_per_s[l] << " reads/s " << a.writes_per_s[l] << " writes/s";
      out << "\n";
    }
    if (a.lds.empty()) out << "    none\n";
    // Running operations, then those that stopped before their end.
    for (const bool running : {true, false}) {
      bool any = false;
      for (const Operation& op : a.ops) {
        // The first pass keeps unfinished operations. The second keeps finished ones that ended
        // below 100 percent, so completed operations never appear. A header is printed only when
        // its pass has a match.
        if (running ? op.finished : (!op.finished || op.final_percent >= 100)) continue;
        if (!any) out << (running ? "  running operations:\n" : "  stopped operations:\n");
        any = true;
        // Rebuild, format and device commands target a drive index, printed as an address; the
        // other kinds target an LD number.
        out << "    " << op_name(op.kind) << " "
            << (op.kind == OpKind::Rebuild || op.kind == OpKind::Format || op.kind == OpKind::DeviceCmd ? "drive " + drive_address(op.target) : "LD " + std::to_string(op.target))
            << "  " << op_percent(op, now) << " %" << (running ? "" : ", status " + std::to_string(op.final_status)) << "\n";
      }
    }
  }
  if (m.adapters.empty()) out << "no adapters\n";
  for (const Fault& f : m.faults) {
    static const char* kinds[] = {"", "notexec", "callfail", "status", "delay", "check", "corrupt", "short"};
    // The name is looked up by the fault kind's integer value in the kinds table.
    out << "fault " << kinds[static_cast<int>(f.kind)];
    if (f.kind == FaultKind::Status) out << " " << int(f.status);
    if (f.kind == FaultKind::Delay) out << " " << f.delay_ms << " ms";
    if (f.kind == FaultKind::CheckCondition)
      out << " sense " << int(f.sense[0]) << "/" << int(f.sense[1]) << "/" << int(f.sense[2]);
    if (f.kind == FaultKind::Corrupt) out << " byte " << f.offset << " := " << int(f.value);
    if (f.kind == FaultKind::Short) out << " to " << f.offset << " bytes";
    // A negative port or opcode prints "any", a negative sub is left out, and a negative remaining
    // count prints "always".
    out << " adapter " << (f.port < 0 ? std::string("any") : std::to_string(f.port)) << " opcode "
        << (f.opcode < 0 ? std::string("any") : std::to_string(f.opcode));
    if (f.sub >= 0) out << " sub " << f.sub;
    out << " " << (f.remaining < 0 ? std::string("always") : std::to_string(f.remaining) + " more") << "\n";
  }
  out << "journal " << (m.journal ? "on" : "off") << "\n";
}

}  // namespace rs::emu
