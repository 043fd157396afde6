/*
 * Converts a Machine to and from the text tree format by running one set of visit functions in
 * both directions. An Io object carries the current tree node and a writing flag, and each field
 * call either appends a key/value pair or looks the key up and overwrites the field. Nested
 * records such as adapters, logical drives, spans, operations and drives become named child blocks
 * through Io::list. Reading starts from a default Machine, so absent keys keep their defaults, and
 * the first bad value becomes the error that makes decode_machine return nothing.
 */
#include "emulator/state_codec.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "emulator/text_tree.h"

namespace rs::emu {
namespace {

constexpr const char* kHeader = "raidemu-state";

// Decodes exactly n bytes from 2n hex digits, two at a time. A string of any other length, or a
// pair that strtoul does not fully consume, returns false, with the bytes before the bad pair
// already written.
bool from_hex(const std::string& s, uint8_t* p, size_t n) {
  if (s.size() != n * 2) return false;
  for (size_t i = 0; i < n; ++i) {
    char* end = nullptr;
    std::string byte = s.substr(i * 2, 2);
    p[i] = static_cast<uint8_t>(std::strtoul(byte.c_str(), &end, 16));
    if (*end) return false;
  }
  return true;
}

// One field list serves both directions.
class Io {
 public:
  // error may be null, as it is when encoding; fail then records nothing.
  Io(TextNode* node, bool writing, std::string* error) : node_(node), writing_(writing), error_(error) {}
  bool writing() const { return writing_; }
  TextNode* node() { return node_; }

  // Writes bools as 1 or 0 and enums as their integer value. Reads with base 0, so "0x10" gives
  // 16; trailing characters report the key as bad, but the parsed prefix is still stored.
  template <class T>
  void num(const char* key, T& v) {
    if (writing_) {
      if constexpr (std::is_same_v<T, bool>)
        node_->values.emplace_back(key, v ? "1" : "0");
      else if constexpr (std::is_enum_v<T>)
        node_->values.emplace_back(key, std::to_string(static_cast<long long>(v)));
      else
        node_->values.emplace_back(key, std::to_string(v));
      return;
    }
    const std::string* s = node_->find(key);
    if (!s) return;  // absent: keep the default
    char* end = nullptr;
    long long x = std::strtoll(s->c_str(), &end, 0);
    if (*end) fail(key);
    if constexpr (std::is_same_v<T, bool>)
      v = x != 0;
    else
      v = static_cast<T>(x);
  }

  void str(const char* key, std::string& v) {
    if (writing_) {
      node_->values.emplace_back(key, quote(v));
      return;
    }
    // A value with no leading quote is taken as it stands by unquote.
    if (const std::string* s = node_->find(key)) v = unquote(*s);
  }

  // Reading requires exactly 2*N hex digits; any other length reports the key as bad.
  template <size_t N>
  void hex(const char* key, std::array<uint8_t, N>& v) {
    if (writing_) {
      node_->values.emplace_back(key, to_hex(v.data(), N));
      return;
    }
    if (const std::string* s = node_->find(key))
      if (!from_hex(*s, v.data(), N)) fail(key);
  }

  void bytes(const char* key, std::vector<uint8_t>& v) {
    if (writing_) {
      node_->values.emplace_back(key, to_hex(v.data(), v.size()));
      return;
    }
    if (const std::string* s = node_->find(key)) {
      // The vector is sized from half the text length, so an odd digit count gives from_hex a
      // length mismatch and the key is reported bad.
      v.assign(s->size() / 2, 0);
      if (!from_hex(*s, v.data(), v.size())) fail(key);
    }
  }

  // Space-separated numbers.
  template <class T, size_t N>
  void words(const char* key, std::array<T, N>& v) {
    // Writing joins the N elements with single spaces, so {1, 2, 3} becomes "1 2 3".
    if (writing_) {
      std::string out;
      for (size_t i = 0; i < N; ++i) {
        if (i) out += ' ';
        out += std::to_string(v[i]);
      }
      node_->values.emplace_back(key, out);
      return;
    }
    const std::string* s = node_->find(key);
    if (!s) return;
    const char* p = s->c_str();
    // Each number is parsed from where the previous one stopped. Fewer than N numbers mark the key
    // bad, and the elements already parsed stay set.
    for (size_t i = 0; i < N; ++i) {
      char* end = nullptr;
      v[i] = static_cast<T>(std::strtoull(p, &end, 0));
      if (end == p) return fail(key);
      p = end;
    }
  }

  // Each item gets its own child block called name, in vector order. Reading clears the vector and
  // rebuilds it from every child block with that name, each item starting from its default value,
  // so having no blocks yields an empty vector.
  template <class T, class F>
  void list(const char* name, std::vector<T>& items, F visit) {
    if (writing_) {
      for (T& item : items) {
        node_->children.emplace_back(name, TextNode{});
        Io child(&node_->children.back().second, true, error_);
        visit(child, item);
      }
      return;
    }
    items.clear();
    for (const TextNode* c : node_->children_named(name)) {
      T item{};
      Io child(const_cast<TextNode*>(c), false, error_);
      visit(child, item);
      items.push_back(std::move(item));
    }
  }

  // Only the first failure is kept, so the message names the earliest bad key met during the
  // visit.
  void fail(const char* key) {
    if (error_ && error_->empty()) *error_ = std::string("bad value for ") + key;
  }

 private:
  TextNode* node_;
  bool writing_;
  std::string* error_;
};

void visit_drive(Io& io, Drive& d) {
  io.num("peripheral", d.peripheral);
  io.num("state", d.state);
  io.num("prev_state", d.prev_state);
  io.num("dedicated_ld", d.dedicated_ld);
  io.num("blocks", d.blocks);
  io.str("vendor", d.vendor);
  io.str("product", d.product);
  io.str("revision", d.revision);
  io.num("media_errors", d.media_errors);
  io.num("other_errors", d.other_errors);
  io.num("predicted_failure", d.predicted_failure);
  io.num("lun_mask", d.lun_mask);
  io.num("recovery", d.recovery);
  io.num("bad_block", d.bad_block);
  io.num("unresponsive", d.unresponsive);
  io.str("kind", d.kind);
  // Enclosure fields are only carried for drives with a non-empty kind. On reading, kind has just
  // been read, so the file decides whether they are read.
  if (d.kind.empty()) return;
  EnclosureState& e = d.enclosure;
  io.num("fans", e.fans);
  io.num("supplies", e.supplies);
  io.num("slots", e.slots);
  io.num("sensors", e.sensors);
  io.hex("fan_status", e.fan_status);
  io.hex("supply_status", e.supply_status);
  io.hex("slot_ids", e.slot_ids);
  io.hex("temperatures", e.temperatures);
  io.num("temperature_flags", e.temperature_flags);
  io.num("door_lock", e.door_lock);
  io.num("speaker", e.speaker);
  io.words("insertions", e.insertions);
  io.num("power_on_minutes", e.power_on_minutes);
  io.num("power_cycles", e.power_cycles);
}

void visit_span(Io& io, Span& s) {
  io.num("start", s.start);
  io.num("length", s.length);
  io.bytes("devices", s.devices);
}

void visit_ld(Io& io, LogicalDrive& ld) {
  io.num("raid_level", ld.raid_level);
  io.num("read_policy", ld.read_policy);
  io.num("stripe", ld.stripe);
  io.num("state", ld.state);
  io.num("write_policy", ld.write_policy);
  io.num("cache_policy", ld.cache_policy);
  io.num("drives_per_span", ld.drives_per_span);
  io.list("span", ld.spans, visit_span);
}

void visit_op(Io& io, Operation& op) {
  io.num("kind", op.kind);
  io.num("target", op.target);
  io.num("start_ms", op.start_ms);
  io.num("duration_ms", op.duration_ms);
  io.num("finished", op.finished);
  io.num("final_status", op.final_status);
  io.num("final_percent", op.final_percent);
  io.bytes("record", op.record);
}

// Only drives that are present, or whose slot still shows a last transition, are written,
// each with its channel and target.
void visit_drives(Io& io, Adapter& a) {
  // Pairs a drive with its flat slot index so that only some slots need to be listed.
  struct Placed {
    int index = 0;
    Drive drive;
  };
  std::vector<Placed> placed;
  // Absent unless the file says otherwise.
  if (io.writing())
    for (size_t i = 0; i < a.drives.size(); ++i)
      if (a.drives[i].present || a.drives[i].state || a.drives[i].prev_state)
        placed.push_back({static_cast<int>(i), a.drives[i]});
  // When writing, channel and target are split from the index. When reading, p.index starts at 0,
  // the keys overwrite channel and target, and the index is rebuilt as
  // channel*kTargetsPerChannel+target; missing keys leave 0.
  io.list("drive", placed, [](Io& dio, Placed& p) {
    int channel = p.index / kTargetsPerChannel, target = p.index % kTargetsPerChannel;
    dio.num("channel", channel);
    dio.num("target", target);
    dio.num("present", p.drive.present);
    p.index = channel * kTargetsPerChannel + target;
    visit_drive(dio, p.drive);
  });
  if (!io.writing()) {
    // The array is sized from channels, which visit_adapter has already read and bounded, and
    // every slot not named in the file becomes a default Drive.
    a.drives.assign(static_cast<size_t>(a.channels) * kTargetsPerChannel, Drive{});
    for (Placed& p : placed) {
      // A negative index, or one past the last slot, is reported and skipped.
      if (p.index < 0 || p.index >= static_cast<int>(a.drives.size())) {
        io.fail("drive");
        continue;
      }
      a.drives[static_cast<size_t>(p.index)] = p.drive;
    }
  }
}

void visit_adapter(Io& io, Adapter& a) {
  io.num("class", a.fw);
  io.num("silent", a.silent);
  io.num("span_format", a.span_format);
  io.num("channels", a.channels);
  // Channels must be valid before visit_drives sizes the drive array from it. An out-of-range
  // value is reported and replaced by 1.
  if (a.channels < 1 || a.channels > a.max_channels()) {
    io.fail("channels");
    a.channels = 1;
  }
  io.num("host_id", a.host_id);
  io.hex("config_carried", a.config_carried);
  io.hex("firmware", a.firmware);
  io.hex("bios", a.bios);
  io.num("board_signature", a.board_signature);
  io.num("subsystem_id", a.subsystem_id);
  io.num("subsystem_vendor", a.subsystem_vendor);
  io.num("cache_mb", a.cache_mb);
  io.num("rebuild_rate", a.rebuild_rate);
  io.num("alarm", a.alarm);
  io.num("rmw", a.rmw);
  io.num("battery", a.battery);
  io.num("charge_cycles", a.charge_cycles);
  io.num("battery_capability", a.battery_capability);
  io.num("multi_lun", a.multi_lun);
  io.num("ext_feature", a.ext_feature);
  io.num("recovery_support", a.recovery_support);
  io.hex("channel_info", a.channel_info);
  io.hex("vsize_map", a.vsize_map);
  io.hex("background", a.background);
  io.num("sense_alert", a.sense_alert);
  io.num("view_only_counter", a.view_only_counter);
  io.num("notify_counter", a.notify_counter);
  io.num("pfa_counter", a.pfa_counter);
  io.num("param2_value", a.param2_value);
  io.hex("notify", a.notify);
  io.hex("device_value", a.device_value);
  io.num("sense_next", a.sense_next);
  // Each sense buffer is keyed by its position: sense0, sense1 and so on, for every element of the
  // array.
  for (size_t i = 0; i < a.sense.size(); ++i) {
    std::string key = "sense" + std::to_string(i);
    io.hex(key.c_str(), a.sense[i].bytes);
  }
  io.hex("failure_history", a.failure_history);
  io.words("io", a.io);
  io.num("io_updated_ms", a.io_updated_ms);
  io.words("reads_per_s", a.reads_per_s);
  io.words("writes_per_s", a.writes_per_s);
  io.num("clock_set", a.clock_set);
  io.num("clock_offset_s", a.clock_offset_s);
  io.num("rebuild_s", a.rebuild_s);
  io.num("init_s", a.init_s);
  io.num("chkcon_s", a.chkcon_s);
  io.num("bgi_s", a.bgi_s);
  io.num("migration_s", a.migration_s);
  io.num("format_s", a.format_s);
  io.num("device_cmd_s", a.device_cmd_s);
  io.num("chkcon_final_status", a.chkcon_final_status);
  io.num("auto_rebuild", a.auto_rebuild);
  visit_drives(io, a);
  io.list("ld", a.lds, visit_ld);
  io.list("op", a.ops, visit_op);
}

void visit_fault(Io& io, Fault& f) {
  io.num("kind", f.kind);
  io.num("port", f.port);
  io.num("opcode", f.opcode);
  io.num("sub", f.sub);
  io.num("remaining", f.remaining);
  io.num("status", f.status);
  io.num("delay_ms", f.delay_ms);
  io.hex("sense", f.sense);
  io.num("offset", f.offset);
  io.num("value", f.value);
}

void visit_host_disk(Io& io, HostDiskSpec& d) {
  io.num("foreign", d.foreign);
  io.num("port", d.port);
  io.num("ld", d.ld);
  io.num("dynamic", d.dynamic);
  io.num("unreadable", d.unreadable);
}

void visit_machine(Io& io, Machine& m) {
  io.num("journal", m.journal);
  io.list("adapter", m.adapters, visit_adapter);
  io.list("fault", m.faults, visit_fault);
  io.list("hostdisk", m.host_disks, visit_host_disk);
}

}  // namespace

// The visitors take non-const references because the same functions fill a Machine when reading,
// hence the const_cast. The header key lets decode_machine tell a state file from other text.
std::string encode_machine(const Machine& machine) {
  TextNode root;
  root.values.emplace_back(kHeader, "1");
  Io io(&root, true, nullptr);
  visit_machine(io, const_cast<Machine&>(machine));
  return render_tree(root);
}

// parse_tree syntax errors come first, then a missing header, then field errors and the adapter
// limit, which is the same limit parse_topology applies. error is written only on failure and may
// be null.
std::optional<Machine> decode_machine(const std::string& text, std::string* error) {
  std::string err;
  std::optional<TextNode> root = parse_tree(text, &err);
  if (!root) {
    if (error) *error = err;
    return std::nullopt;
  }
  if (!root->find(kHeader)) {
    if (error) *error = "not an emulator state file";
    return std::nullopt;
  }
  Machine m;
  Io io(&*root, false, &err);
  visit_machine(io, m);
  if (m.adapters.size() > kMaxAdapters * 3) err = "too many adapters";
  if (!err.empty()) {
    if (error) *error = err;
    return std::nullopt;
  }
  return m;
}

}  // namespace rs::emu
