/*
 * Builds a Machine from line-based topology text or from a built-in preset. Each line is split
 * into plain words and KEY=VALUE options; the first word picks the record, and a Settings object
 * checks the options against the keys that record accepts. Lines apply in order to the latest
 * non-silent adapter, so an adapter must precede its disks, disks must precede the logical drives
 * and spares that use them, and a logical drive must precede its bgi line. Host disk lines are
 * checked against the finished adapters at the end. The first error stops the parse and reports
 * its line.
 */
#include "emulator/topology.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>

#include "adapter/adapter_records.h"
#include "emulator/adapter_logic.h"

namespace rs::emu {
namespace {

// Preset texts are written in the topology language and go through parse_topology like any user
// text.
const std::map<std::string, std::string>& presets() {
  static const std::map<std::string, std::string> p = {
      {"40ld",
       "# One 40-LD adapter, two channels, six disks: a RAID 5, a RAID 1 and a hot spare.\n"
       "adapter class=40 channels=2\n"
       "disk 0 0 size=8G\ndisk 0 1 size=8G\ndisk 0 2 size=8G\n"
       "disk 1 0 size=8G\ndisk 1 1 size=8G\ndisk 1 2 size=8G\n"
       "ld raid=5 drives=0:0,0:1,0:2 stripe=64\n"
       "ld raid=1 drives=1:0,1:1\n"
       "spare 1 2\n"},
      {"8ld",
       "# One 8-LD adapter (span format 8), two channels, four disks: a RAID 1 and a RAID 0.\n"
       "adapter class=8 channels=2 span-format=8\n"
       "disk 0 0 size=4G\ndisk 0 1 size=4G\ndisk 1 0 size=4G\ndisk 1 15 size=4G\n"
       "ld raid=1 drives=0:0,0:1\n"
       "ld raid=0 drives=1:0,1:15\n"},
  };
  return p;
}

// Base 0 accepts decimal, 0x hex and leading-0 octal. ok is only ever cleared, so callers can
// chain several parses and test it once. An empty string fails instead of reading as 0.
long parse_number(const std::string& v, bool& ok, long lo, long hi) {
  char* end = nullptr;
  long x = std::strtol(v.c_str(), &end, 0);
  if (v.empty() || *end || x < lo || x > hi) ok = false;
  return x;
}

struct Line {
  std::vector<std::string> words;
  std::map<std::string, std::string> opts;
};

// A word containing = becomes an option keyed by the text before the first =, and a repeated key
// keeps its last value. For example, "disk 0 1 size=8G" gives the words disk, 0, 1 and the option
// size=8G.
Line split(const std::string& text) {
  Line l;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    size_t eq = w.find('=');
    if (eq == std::string::npos)
      l.words.push_back(w);
    else
      l.opts[w.substr(0, eq)] = w.substr(eq + 1);
  }
  return l;
}

// Returns channel*kTargetsPerChannel+target, with the channel limited to the adapter's channels,
// the target to 0..15, and the target never equal to the host id. Callers test ok before using the
// index.
int parse_address(const Adapter& a, const std::string& ch, const std::string& tg, bool& ok) {
  long c = parse_number(ch, ok, 0, a.channels - 1);
  long t = parse_number(tg, ok, 0, 15);
  if (!ok) return -1;
  if (t == a.host_id) ok = false;
  if (a.fw == FirmwareClass::Ld8 && t == 7) ok = false;  // no slot in the 8-LD records
  return static_cast<int>(c * kTargetsPerChannel + t);
}

// Joins with ", ", so {"8", "40"} gives "8, 40".
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

// Reads the KEY=VALUE settings of one line. The first setting that is unknown or out of range
// is kept with the values it may take, so the error names what to write instead.
class Settings {
 public:
  // Any option not in keys is refused at construction, so a misspelled key fails the line even
  // when every other setting is good.
  Settings(const Line& line, std::string kind, std::vector<std::string> keys)
      : line_(line), kind_(std::move(kind)), keys_(std::move(keys)) {
    for (const auto& [k, _] : line_.opts)
      if (std::find(keys_.begin(), keys_.end(), k) == keys_.end()) {
        refuse("unknown " + kind_ + " setting " + k + " (settings: " + joined(keys_) + ")");
        return;
      }
  }

  const std::string& problem() const { return problem_; }

  std::string text(const std::string& key, const std::string& def = {}) const {
    auto it = line_.opts.find(key);
    return it == line_.opts.end() ? def : it->second;
  }

  // The default is formatted and parsed like a given value, so a missing key returns def through
  // the same range check.
  long number(const std::string& key, long def, long lo, long hi) {
    bool ok = true;
    long x = parse_number(text(key, std::to_string(def)), ok, lo, hi);
    if (!ok) bad(key, std::to_string(lo) + " to " + std::to_string(hi));
    return x;
  }

  // Any integer parses, but it must be one of allowed. The error lists the allowed values with
  // unit appended, for example "0, 1, 2, 4, 8, 16, 32, 64, 128 (KB)".
  long one_of(const std::string& key, long def, const std::vector<long>& allowed, const std::string& unit = {}) {
    bool ok = true;
    long x = parse_number(text(key, std::to_string(def)), ok, LONG_MIN, LONG_MAX);
    if (!ok || std::find(allowed.begin(), allowed.end(), x) == allowed.end()) {
      std::vector<std::string> names;
      for (long a : allowed) names.push_back(std::to_string(a));
      bad(key, joined(names) + unit);
    }
    return x;
  }

  // A disk size in 512-byte blocks: a count of blocks, or a number with M, G or T.
  uint32_t size(const std::string& key, const std::string& def) {
    const std::string v = text(key, def);
    char* end = nullptr;
    // Fractions are allowed: "1.5G" is 1.5*2048*1024 = 3145728 blocks and "8G" is 16777216. A bare
    // number such as 20000 counts blocks.
    double x = std::strtod(v.c_str(), &end);
    const std::string unit = end ? end : "";
    double blocks = x;
    // If no digits are read, end stays at the start and the size fails.
    bool ok = end != v.c_str();
    if (unit == "M" || unit == "m") blocks = x * 2048;
    else if (unit == "G" || unit == "g") blocks = x * 2048 * 1024;
    else if (unit == "T" || unit == "t") blocks = x * 2048.0 * 1024 * 1024;
    else if (!unit.empty()) ok = false;
    // Written as a negated range test, it also rejects NaN. On failure the result is 0, and the
    // reason stays in problem().
    if (!ok || !(blocks >= kMinBlocks && blocks <= kMaxBlocks)) {
      bad(key, "4M to 2T (a number with M, G or T, or a count of 512-byte blocks)");
      return 0;
    }
    return static_cast<uint32_t>(blocks);
  }

  // Only the first reason is kept, so later checks on the same line cannot replace it.
  void refuse(const std::string& why) {
    if (problem_.empty()) problem_ = why;
  }

 private:
  static constexpr double kMinBlocks = 8192;          // 4 MB
  static constexpr double kMaxBlocks = 4294967295.0;  // what a 32-bit block count holds

  void bad(const std::string& key, const std::string& allowed) {
    // The message repeats the value as written, for example "adapter setting host-id=20: allowed 0
    // to 15".
    refuse(kind_ + " setting " + key + "=" + text(key) + ": allowed " + allowed);
  }

  const Line& line_;
  std::string kind_;
  std::vector<std::string> keys_;
  std::string problem_;
};

}  // namespace

// Names come out in map key order, followed by "both", which is not a map entry but a name that
// preset_topology accepts.
std::vector<std::string> preset_names() {
  std::vector<std::string> names;
  for (const auto& [name, _] : presets()) names.push_back(name);
  names.push_back("both");
  return names;
}

// "both" concatenates the two preset texts into one topology with two adapters. An unknown name
// gives an empty string, which parse_topology refuses for having no adapter.
std::string preset_topology(const std::string& name) {
  if (name == "both") return presets().at("40ld") + presets().at("8ld");
  auto it = presets().find(name);
  return it == presets().end() ? std::string() : it->second;
}

std::optional<Machine> parse_topology(const std::string& text, int64_t now_ms, std::string* error) {
  Machine m;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  // fail prefixes the current line number; fail_whole is for errors that belong to no single line.
  auto fail = [&](const std::string& why) -> std::optional<Machine> {
    if (error) *error = "line " + std::to_string(line_no) + ": " + why;
    return std::nullopt;
  };
  auto fail_whole = [&](const std::string& why) -> std::optional<Machine> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Holds the line of each host disk in the same order as m.host_disks, so the final check can
  // report where a bad one was written.
  std::vector<int> hostdisk_lines;
  while (std::getline(in, raw)) {
    ++line_no;
    // Everything from the first # is dropped, including a # inside an option value.
    std::string content = raw.substr(0, raw.find('#'));
    Line l = split(content);
    if (l.words.empty() && l.opts.empty()) continue;
    // A line with options but no plain word has no keyword.
    if (l.words.empty()) return fail("missing keyword");
    const std::string& kw = l.words[0];
    bool ok = true;
    if (kw == "hostdisk") {
      // hostdisk foreign [dynamic] | hostdisk PORT LD [dynamic] [unreadable]
      Settings set(l, "hostdisk", {});
      if (!set.problem().empty()) return fail(set.problem());
      HostDiskSpec d;
      size_t next = 2;
      if (l.words.size() >= 2 && l.words[1] == "foreign") {
        d.foreign = true;
      } else {
        if (l.words.size() < 3) return fail("hostdisk needs foreign or PORT LD");
        // An out-of-range port or ld only clears ok; one message after the word loop covers every
        // hostdisk mistake.
        d.port = static_cast<int>(parse_number(l.words[1], ok, 0, 63));
        d.ld = static_cast<int>(parse_number(l.words[2], ok, 0, 39));
        next = 3;
      }
      for (size_t i = next; i < l.words.size(); ++i) {
        if (l.words[i] == "dynamic") d.dynamic = true;
        else if (l.words[i] == "unreadable") d.unreadable = true;
        else ok = false;
      }
      if (!ok) return fail("bad hostdisk line: hostdisk foreign [dynamic] or hostdisk PORT(0 to 63) LD(0 to 39) [dynamic] [unreadable]");
      m.host_disks.push_back(d);
      hostdisk_lines.push_back(line_no);
      continue;
    }
    if (kw == "adapter" || kw == "silent") {
      // Same adapter limit that decode_machine enforces on state files.
      if (static_cast<int>(m.adapters.size()) >= kMaxAdapters * 3) return fail("too many adapters");
      Adapter a;
      // A silent adapter gets one channel of empty slots; options on its line are not read, and no
      // later line can attach to it.
      if (kw == "silent") {
        a.silent = true;
        a.channels = 1;
        a.drives.assign(kTargetsPerChannel, Drive{});
        m.adapters.push_back(a);
        continue;
      }
      Settings set(l, "adapter",
                   {"class", "channels", "span-format", "host-id", "rebuild-rate", "board-signature",
                    "subsystem-id", "subsystem-vendor", "cache-mb", "battery", "charge-cycles",
                    "rebuild-seconds", "init-seconds", "chkcon-seconds", "bgi-seconds",
                    "migration-seconds", "auto-rebuild", "multi-lun", "ext-feature", "recovery",
                    "format-seconds", "device-seconds"});
      // Class is read first because an 8-LD adapter changes the subsystem id and firmware
      // defaults, and the subsystem-id option below uses the changed value as its default.
      const long cls = set.one_of("class", 40, {8, 40});
      if (!set.problem().empty()) return fail(set.problem());
      a.fw = cls == 8 ? FirmwareClass::Ld8 : FirmwareClass::Ld40;
      if (a.fw == FirmwareClass::Ld8) {
        a.subsystem_id = 0x0471;
        a.firmware = {0x03, 0x00, 'F', 0};
      }
      // One week in seconds, the upper bound for every -seconds setting below.
      constexpr long kWeek = 86400 * 7;
      // Every setting is read before the single problem check, so the first failure in this order
      // is the one reported.
      a.channels = static_cast<int>(set.number("channels", 2, 1, a.max_channels()));
      a.span_format = static_cast<int>(set.one_of("span-format", 8, {4, 8}));
      a.host_id = static_cast<uint8_t>(set.number("host-id", 7, 0, 15));
      a.rebuild_rate = static_cast<uint8_t>(set.number("rebuild-rate", 30, 0, 100));
      a.board_signature = static_cast<uint32_t>(set.number("board-signature", 0, 0, 0x7FFFFFFF));
      a.subsystem_id = static_cast<uint16_t>(set.number("subsystem-id", a.subsystem_id, 0, 0xFFFF));
      a.subsystem_vendor = static_cast<uint16_t>(set.number("subsystem-vendor", a.subsystem_vendor, 0, 0xFFFF));
      a.cache_mb = static_cast<uint16_t>(set.number("cache-mb", 64, 0, 0xFFFF));
      a.battery = static_cast<uint8_t>(set.number("battery", 0, 0, 0xFF));
      a.charge_cycles = static_cast<uint32_t>(set.number("charge-cycles", 120, 0, 0xFFFFFF));
      a.rebuild_s = static_cast<uint32_t>(set.number("rebuild-seconds", 120, 1, kWeek));
      a.init_s = static_cast<uint32_t>(set.number("init-seconds", 60, 1, kWeek));
      a.chkcon_s = static_cast<uint32_t>(set.number("chkcon-seconds", 90, 1, kWeek));
      a.bgi_s = static_cast<uint32_t>(set.number("bgi-seconds", 120, 1, kWeek));
      a.migration_s = static_cast<uint32_t>(set.number("migration-seconds", 180, 1, kWeek));
      a.format_s = static_cast<uint32_t>(set.number("format-seconds", 30, 1, kWeek));
      a.device_cmd_s = static_cast<uint32_t>(set.number("device-seconds", 10, 1, kWeek));
      a.auto_rebuild = set.number("auto-rebuild", 1, 0, 1) != 0;
      a.multi_lun = set.number("multi-lun", 1, 0, 1) != 0;
      a.ext_feature = set.number("ext-feature", 0, 0, 1) != 0;
      a.recovery_support = set.number("recovery", 0, 0, 1) != 0;
      if (!set.problem().empty()) return fail(set.problem());
      // parse_address also keeps target 7 free on 8-LD adapters, so no drive slot collides with
      // the host.
      if (a.fw == FirmwareClass::Ld8 && a.host_id != 7) return fail("8-LD adapters use host id 7");
      // One Drive per channel/target slot; each stays absent until a disk or device line fills it.
      a.drives.assign(static_cast<size_t>(a.channels) * kTargetsPerChannel, Drive{});
      a.io_updated_ms = now_ms;
      reinterpret_cast<TarvRAID_Notify*>(a.notify.data())->global_counter = 1;
      // Every channel terminated in both bytes (byte 0 alone has no text in the console).
      for (int c = 0; c < a.channels && c < 8; ++c) {
        a.channel_info[0] |= static_cast<uint8_t>(1 << c);
        a.channel_info[1] |= static_cast<uint8_t>(1 << c);
      }
      m.adapters.push_back(a);
      continue;
    }
    // Every other keyword attaches to the latest adapter, which must exist and must not be silent.
    if (m.adapters.empty() || m.adapters.back().silent) return fail(kw + " before an adapter");
    Adapter& a = m.adapters.back();
    if (kw == "disk" || kw == "spare") {
      if (l.words.size() != 3) return fail(kw + " needs CHANNEL TARGET");
      int idx = parse_address(a, l.words[1], l.words[2], ok);
      if (!ok) return fail("bad drive address");
      const std::string address = l.words[1] + ":" + l.words[2];
      Drive& d = a.drives[static_cast<size_t>(idx)];
      if (kw == "spare") {
        Settings set(l, "spare", {"ld"});
        // A spare must be a disk declared on an earlier line and outside every logical drive. An
        // ld line in turn refuses a drive already marked as a spare.
        if (!d.present || d.peripheral != kPeripheralDisk || is_member(a, idx))
          return fail("a spare must be a declared disk outside every ld");
        if (d.state == TRC_DEV_HOT_SPARE) return fail("spare " + address + " declared twice");
        long ld = set.number("ld", -1, -1, a.max_lds() - 1);
        if (!set.problem().empty()) return fail(set.problem());
        d.state = d.prev_state = TRC_DEV_HOT_SPARE;
        // The default ld=-1 stores 0, and ld=N stores N+1.
        d.dedicated_ld = static_cast<uint8_t>(ld + 1);
        continue;
      }
      // This also catches a slot already taken by a device line.
      if (d.present) return fail("drive declared twice");
      Settings set(l, "disk", {"size", "vendor", "product", "revision", "state"});
      // present is set before validation; any problem ends the whole parse, so no half-built drive
      // is returned.
      d.present = true;
      // The 8G default is 16777216 blocks.
      d.blocks = set.size("size", "8G");
      if (l.opts.count("vendor")) d.vendor = set.text("vendor");
      if (l.opts.count("product")) d.product = set.text("product");
      if (l.opts.count("revision")) d.revision = set.text("revision");
      // Only ready and failed are accepted; ready keeps the state a default Drive has.
      const std::string st = set.text("state", "ready");
      if (st == "failed")
        d.state = d.prev_state = TRC_DEV_FAILED;
      else if (st != "ready")
        set.refuse("disk setting state=" + st + ": allowed ready, failed");
      if (!set.problem().empty()) return fail(set.problem());
      continue;
    }
    if (kw == "device") {
      if (l.words.size() != 3) return fail("device needs CHANNEL TARGET");
      int idx = parse_address(a, l.words[1], l.words[2], ok);
      if (!ok) return fail("bad drive address");
      Drive& d = a.drives[static_cast<size_t>(idx)];
      if (d.present) return fail("drive declared twice");
      struct Personality {
        const char* type;
        uint8_t peripheral;
        const char* vendor;
        const char* product;
        const char* kind;
        bool recovery;
      };
      // Each type fixes the peripheral code, the default vendor and product, the recovery flag,
      // and the kind. A non-empty kind makes the state codec save the enclosure fields.
      static const Personality kinds[] = {
          {"tape", 0x01, "TARVTAPE", "EMU-TAPE", "", false},
          {"recovery", 0x01, "TARVTAPE", "EMU-DR-TAPE", "", true},
          {"cdrom", 0x05, "TARVCD", "EMU-CDROM", "", false},
          {"changer", 0x08, "TARVCHGR", "EMU-CHANGER", "", false},
          {"processor", 0x03, "TARV", "Processor", "processor", false},
          {"other-processor", 0x03, "ACME", "MYSTERY BOX", "other", false},
          {"saf-te", 0x03, "TARVENCL", "SAFTE-BACKPLANE", "saf-te", false},
          {"cr6", 0x03, "TARVENCL", "CR6-ENCLOSURE", "cr6", false},
          {"conner", 0x03, "CONNER", "ENCLOSURE-3", "conner", false},
      };
      Settings set(l, "device", {"type", "vendor", "product", "revision", "luns"});
      if (!set.problem().empty()) return fail(set.problem());
      const std::string type = set.text("type");
      const Personality* p = nullptr;
      std::vector<std::string> types;
      for (const Personality& k : kinds) {
        types.push_back(k.type);
        if (type == k.type) p = &k;
      }
      if (!p) return fail("device setting type=" + type + ": allowed " + joined(types));
      // The slot is reset so that no disk fields carry into the device, and its block count is 0.
      d = Drive{};
      d.present = true;
      d.peripheral = p->peripheral;
      d.vendor = set.text("vendor", p->vendor);
      d.product = set.text("product", p->product);
      d.revision = set.text("revision", "1.00");
      d.kind = p->kind;
      d.recovery = p->recovery;
      d.blocks = 0;
      d.lun_mask = 0;
      // luns is a comma list, so "0,2" sets bits 0 and 2 (mask 0x05). A bad entry clears ok and is
      // reported after the loop.
      std::istringstream luns(set.text("luns", "0"));
      for (std::string lun; std::getline(luns, lun, ',');)
        d.lun_mask |= static_cast<uint8_t>(1u << parse_number(lun, ok, 0, 7));
      if (!ok) return fail("device setting luns=" + set.text("luns") + ": allowed LUNs 0 to 7, separated by commas");
      // cr6 enclosures start with three supplies.
      if (std::string(p->kind) == "cr6") d.enclosure.supplies = 3;
      continue;
    }
    if (kw == "ld") {
      if (static_cast<int>(a.lds.size()) >= a.max_lds()) return fail("too many logical drives");
      Settings set(l, "ld", {"raid", "spans", "stripe", "drives", "write", "read", "cache"});
      const long raid = set.one_of("raid", 5, {0, 1, 3, 5});
      // On 8-LD adapters, spans are limited by span_format; on others, by 8.
      const long spans = set.number("spans", 1, 1, a.fw == FirmwareClass::Ld8 ? a.span_format : 8);
      // Stripe sizes in KB; 128 KB is coded as 0 blocks.
      const long stripe_kb = set.one_of("stripe", 64, {0, 1, 2, 4, 8, 16, 32, 64, 128}, " (KB)");
      // Stripe is stored in 512-byte blocks (KB*2), so 64 KB gives 128. 128 KB would give 256,
      // which a byte cannot hold, so it is stored as 0.
      const uint8_t stripe = stripe_kb * 2 >= 256 ? 0 : static_cast<uint8_t>(stripe_kb * 2);
      LogicalDrive ld;
      ld.raid_level = static_cast<uint8_t>(raid);
      ld.stripe = stripe;
      ld.write_policy = static_cast<uint8_t>(set.number("write", 0, 0, 1));
      ld.read_policy = static_cast<uint8_t>(set.number("read", 0, 0, 255));
      ld.cache_policy = static_cast<uint8_t>(set.number("cache", 0, 0, 255));
      if (!set.problem().empty()) return fail(set.problem());
      std::vector<int> drives;
      // CHANNEL:TARGET items separated by commas; their order decides which span each drive lands
      // in.
      std::istringstream list(set.text("drives"));
      std::string item;
      while (std::getline(list, item, ',')) {
        size_t colon = item.find(':');
        if (colon == std::string::npos) return fail("drives are CHANNEL:TARGET");
        int idx = parse_address(a, item.substr(0, colon), item.substr(colon + 1), ok);
        if (!ok || !a.drives[static_cast<size_t>(idx)].present ||
          a.drives[static_cast<size_t>(idx)].peripheral != kPeripheralDisk)
        return fail("undeclared drive " + item);
        // A drive may not already belong to an earlier logical drive, appear twice in this list,
        // or be a spare.
        if (is_member(a, idx) || std::count(drives.begin(), drives.end(), idx))
          return fail("drive " + item + " used twice");
        if (a.drives[static_cast<size_t>(idx)].state == TRC_DEV_HOT_SPARE)
          return fail("drive " + item + " used twice: it is a spare");
        drives.push_back(idx);
      }
      // Drives split into equal consecutive spans: 6 drives with spans=2 give per_span 3, with the
      // first three in span 0 and the rest in span 1. A span holds at most 8 drives on 8-LD
      // adapters and 32 otherwise.
      size_t per_span = drives.size() / static_cast<size_t>(spans);
      size_t max_per_span = a.fw == FirmwareClass::Ld8 ? 8 : 32;
      if (drives.empty() || drives.size() % static_cast<size_t>(spans) != 0 || per_span > max_per_span)
        return fail("drives must divide evenly into the spans");
      // RAID 1 needs 2 drives per span, RAID 3 and 5 need 3, and RAID 0 needs 1.
      size_t min_drives = raid == 1 ? 2 : (raid == 3 || raid == 5) ? 3 : 1;
      if (per_span < min_drives) {
        return fail("too few drives for RAID " + std::to_string(raid) + ": it needs at least " +
                    std::to_string(min_drives) + (spans > 1 ? " in each span" : "") + ", given " +
                    std::to_string(per_span));
      }
      ld.drives_per_span = static_cast<uint8_t>(per_span);
      // start is never advanced, so every span starts at block 0.
      uint32_t start = 0;
      for (size_t s = 0; s < static_cast<size_t>(spans); ++s) {
        Span span;
        // The span length is the smallest usable_blocks among its drives. Starting from the
        // largest 32-bit value lets the first drive set it.
        uint32_t length = 0xFFFFFFFFu;
        for (size_t k = 0; k < per_span; ++k) {
          int idx = drives[s * per_span + k];
          span.devices.push_back(static_cast<uint8_t>(idx));
          length = std::min(length, usable_blocks(a.drives[static_cast<size_t>(idx)].blocks));
        }
        span.start = start;
        span.length = length;
        ld.spans.push_back(span);
      }
      for (int idx : drives) {
        Drive& d = a.drives[static_cast<size_t>(idx)];
        // Members declared failed keep that state, and the rest go online before the LD states are
        // recomputed with the new drive included.
        if (d.state != TRC_DEV_FAILED) d.state = d.prev_state = TRC_DEV_ONLINE;
      }
      a.lds.push_back(ld);
      recompute_ld_states(a, now_ms);
      continue;
    }
    if (kw == "bgi") {
      // bgi takes exactly one LD index on the current adapter and no options. With no logical
      // drives the upper bound is -1, so every index fails.
      if (l.words.size() != 2 || !l.opts.empty()) return fail("bgi needs an LD");
      long ld = parse_number(l.words[1], ok, 0, static_cast<long>(a.lds.size()) - 1);
      if (!ok || !start_bgi(a, static_cast<int>(ld), now_ms)) return fail("cannot start bgi");
      continue;
    }
    return fail("unknown keyword " + kw);
  }
  // A text with no adapter line, including an empty one, is refused as a whole.
  if (m.adapters.empty()) return fail_whole("no adapter: the topology has no adapter line");
  for (size_t i = 0; i < m.host_disks.size(); ++i) {
    const HostDiskSpec& d = m.host_disks[i];
    // port counts every adapter line, silent ones included. It must name a non-silent adapter with
    // more than ld logical drives; foreign disks skip this check.
    if (!d.foreign && (d.port >= static_cast<int>(m.adapters.size()) || m.adapters[static_cast<size_t>(d.port)].silent ||
                       d.ld >= static_cast<int>(m.adapters[static_cast<size_t>(d.port)].lds.size()))) {
      line_no = hostdisk_lines[i];
      return fail("hostdisk names no logical drive");
    }
  }
  return m;
}

}  // namespace rs::emu
