/*
 * Turns the adapter's answers to polls into activity-log lines. The device flag bitmap becomes
 * per-target flags in DeviceFlagMap, the sense log is reported entry by entry, and the battery
 * status word and enclosure element masks become battery and enclosure lines. The extended sense
 * log remembers its last reported entry in the registry under SENSE_LOG_KEY, while the short log
 * is tracked by last_index and the per-adapter first_pass flags. reset_status_monitors restores
 * the state kept between polls, and set_monitored_identity chooses the board that the battery
 * exclusions are checked against. check_sense_log, report_status_word and report_bit_masks set
 * PollState to POLL_IDLE once they have read or reported.
 */
#include "console/access/status_monitors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "adapter/adapter_records.h"
#include "adapter/trc_opcodes.h"
#include "platform/kit/format.h"
#include "platform/system/registry.h"

namespace {

constexpr int kSenseLine = 301;
constexpr int kBatteryText = 302;
constexpr int kBatteryPackMissing = 303;
constexpr int kBatteryVoltageLow = 304;
constexpr int kBatteryTemperatureHigh = 305;
constexpr int kBatteryCycles = 306;
constexpr int kBatteryCharged = 307;
constexpr int kBatteryCharging = 308;
constexpr int kBatteryDischarging = 309;
constexpr int kEnclosureChange = 310;
constexpr int kFan = 311;
constexpr int kPowerSupply = 312;
constexpr int kTemperature = 886;
constexpr int kDriveStatusChanged = 172;
constexpr int kPredictedFailure = 637;
// Charge cycles above this count warn: 1101 warns, 1100 does not.
constexpr std::uint32_t kMaxChargeCycles = 1100;
// Registry text values are written as exactly this many bytes, zero-padded.
constexpr std::size_t kRegistryTextSize = 60;
constexpr std::size_t kSenseLogSize = 201;

// Boards whose battery byte means nothing: (PCI vendor id, board id), a setting.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 4> kBatteryExclusions = {{
    {FIRST_OEM_VENDOR_ID, 0x0601}, {FIRST_OEM_VENDOR_ID, 0x0602}, {FIRST_OEM_VENDOR_ID, 0x0603},
    {0x1028, 0x0467},
}};

// The last device flag bitmap read. read_device_flag_map skips a bitmap equal to it unless forced.
std::array<std::uint8_t, 32> saved_flag_bytes{};
// The next short-ring entry to report, shared by every adapter. check_sense_log sets it to 0 or to
// the current write index.
std::uint8_t last_index = 0;
// 1 until the adapter's sense log has been reported once.
std::array<std::int32_t, MAX_ADAPTERS> first_pass = [] {
  std::array<std::int32_t, MAX_ADAPTERS> all{};
  all.fill(1);
  return all;
}();
// BATT_CHARGE_MASK here means no earlier reading, so the first polled status word reports its
// charge state.
std::uint8_t last_status_bits = BATT_CHARGE_MASK;
// A copy: the view that read the identity may go (a server switch) before the next poll.
std::optional<AdapterIdentity> monitored_identity;

// The answer length is discarded; the callers go by the status and by their zero-initialised
// buffers.
int call(std::uint8_t opcode, std::int32_t p1, std::uint32_t maxdata, void* data) {
  std::uint32_t datasz = 0;
  return issue_adapter_call(TrcCommandWord(opcode, static_cast<std::uint8_t>(CurrentAdapter)), p1, 0, 0,
                            maxdata, &datasz, static_cast<std::uint8_t*>(data));
}

std::string text(int id) { return engine_services().LanguageString(id); }

// Each target has two bits in its channel's word, and only the lower one is set: target 5 sets bit
// 10. Addresses out of range are ignored.
void mark_predicted_failure(int channel, int target) {
  if (channel < 0 || channel >= MAX_CHANNELS || target < 0 || target > 15) return;
  DeviceFlagMap[channel] |= 1u << (2 * target);
}

// Writes two lower-case hex digits per byte, separated by spaces, so bytes 0x12 and 0xAB give "12
// ab".
std::string hex_bytes(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    if (i > 0) out += ' ';
    out += two;
  }
  return out;
}

const char* month_name(int month) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
}

std::string read_text_value(HKEY key, const char* name) {
  // The buffer is one byte longer than the size passed, so the text always ends in a zero. A
  // failed query gives an empty string.
  char buffer[kRegistryTextSize + 1] = {};
  DWORD size = kRegistryTextSize;
  if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
    return "";
  }
  return buffer;
}

void write_text_value(HKEY key, const char* name, const std::string& value) {
  BYTE buffer[kRegistryTextSize] = {};
  // At most 59 bytes are copied, so the 60-byte value always ends in a zero.
  std::memcpy(buffer, value.data(), std::min(value.size(), kRegistryTextSize - 1));
  RegSetValueEx(key, name, 0, REG_SZ, buffer, kRegistryTextSize);
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int report_extended_log(const std::uint8_t* log) {
  HKEY key = nullptr;
  // When the key cannot be opened, every used entry is reported and nothing is remembered.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, SENSE_LOG_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS) {
    key = nullptr;
  }
  for (int e = 0; e < SENSE_RING_ENTRIES; ++e) {
    ExtSenseEntry entry;
    std::memcpy(&entry, log + 1 + e * sizeof entry, sizeof entry);
    // An entry whose second or minute is 0xFF is unused.
    if (entry.second == 0xFF || entry.minute == 0xFF) continue;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d~%02d~%02d~%02d~%02d~%02d~", entry.month, entry.day, entry.year,
                  entry.hour, entry.minute, entry.second);
    // The CDB length follows its first byte: up to 0x1F gives six bytes, up to 0x6F gives ten,
    // anything higher twelve. For example, 0x28 gives ten.
    const std::size_t cdb_length = entry.cdb[0] <= 0x1F ? 6 : entry.cdb[0] <= 0x6F ? 10 : 12;
    const std::string cdb = hex_bytes(entry.cdb, cdb_length);
    const std::string sense = hex_bytes(reinterpret_cast<const std::uint8_t*>(&entry.sense), sizeof entry.sense);
    if (key != nullptr) {
      const std::string stored = read_text_value(key, "Time_Stamp");
      if (!stored.empty()) {
        // An entry older than the stored stamp was reported before, as was one with the same
        // stamp, CDB and sense text. Each entry reported below overwrites the stored values, so
        // later entries of this pass are compared with that entry.
        const StampOrder order = compare_stamps(stamp, stored);
        if (order == StampOrder::Earlier) continue;
        if (order == StampOrder::Equal && equal_ignoring_case(read_text_value(key, "CDB"), cdb) &&
            equal_ignoring_case(read_text_value(key, "Sense_Data"), sense)) {
          continue;
        }
      }
    }
    const std::uint8_t* raw = log + 1 + e * sizeof entry;
    // An entry whose byte 27 is 2 or 6 is not logged and leaves the stored values unchanged.
    if (raw[27] == 2 || raw[27] == 6) continue;
    raid_log(LOG_ID_INFORMATION, kit::Sprintf(text(kSenseLine), {entry.channel, entry.target}));
    // The year byte counts from 2000, so 5 prints as 2005.
    raid_log_ex(LOG_ID_INFORMATION,
                kit::Sprintf("\nTime Stamp Date =  On %s,%d %d At %d:%d:%d ",
                             {month_name(entry.month), entry.day, entry.year + 2000, entry.hour, entry.minute,
                              entry.second}),
                0);
    raid_log_ex(LOG_ID_INFORMATION, "\nThe CDB = " + cdb + " ", 0);
    raid_log_ex(LOG_ID_INFORMATION, "\nSense Data = " + sense, 0);
    if (key != nullptr) {
      write_text_value(key, "Time_Stamp", stamp);
      write_text_value(key, "CDB", cdb);
      write_text_value(key, "Sense_Data", sense);
    }
  }
  if (key != nullptr) RegCloseKey(key);
  return 0;
}

int report_short_log(const std::uint8_t* log) {
  int result = 0;
  // Walks from last_index up to the write index in log[0], wrapping round. In a ring of five,
  // last_index 3 and log[0] 1 visit 3, 4 and 0. log[0] must be below SENSE_RING_ENTRIES, or the
  // walk never meets it.
  while (last_index != log[0]) {
    ShortSenseEntry16 entry;
    std::memcpy(&entry, log + 1 + last_index * sizeof entry, sizeof entry);
    const std::uint8_t sense_key = entry.sense[2];
    // Unused entries and sense keys 2 and 6 are passed over, but the index still advances past
    // them.
    if (entry.channel != 0xFF && entry.target != 0xFF && sense_key != 2 && sense_key != 6) {
      raid_log(LOG_ID_INFORMATION, kit::Sprintf(text(kSenseLine), {entry.channel, entry.target}));
      const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&entry);
      raid_log_ex(LOG_ID_INFORMATION,
                  kit::Sprintf("\t%02x %02x %02x %02x %02x %02x %02x", {b[2], b[3], b[4], b[5], b[6], b[7], b[8]}),
                  0);
      raid_log_ex(LOG_ID_INFORMATION,
                  kit::Sprintf("\t%02x %02x %02x %02x %02x %02x %02x",
                               {b[9], b[10], b[11], b[12], b[13], b[14], b[15]}),
                  0);
      // Byte 14 equal to SENSE_ASC_FAILURE_PREDICTED flags the drive in DeviceFlagMap and makes
      // the result 1.
      if (b[14] == SENSE_ASC_FAILURE_PREDICTED) {
        mark_predicted_failure(entry.channel, entry.target);
        result = 1;
        raid_log(LOG_ID_WARNING, text(kDriveStatusChanged) + " : " +
                                     kit::Sprintf(text(kPredictedFailure), {entry.channel, entry.target}));
      }
    }
    last_index = static_cast<std::uint8_t>((last_index + 1) % SENSE_RING_ENTRIES);
  }
  return result;
}

std::vector<int> stamp_numbers(const std::string& stamp) {
  std::vector<int> numbers;
  std::istringstream in(stamp);
  std::string part;
  while (std::getline(in, part, '~') && numbers.size() < 6) numbers.push_back(std::atoi(part.c_str()));
  numbers.resize(6, 0);
  return numbers;
}

bool excluded_board() {
  // With no identity set, no board is excluded.
  if (!monitored_identity) return false;
  return std::any_of(kBatteryExclusions.begin(), kBatteryExclusions.end(), [](const auto& pair) {
    return pair.first == monitored_identity->vendor_id && pair.second == monitored_identity->board_id;
  });
}

}  // namespace

void set_monitored_identity(const AdapterIdentity* identity) {
  monitored_identity = identity != nullptr ? std::optional<AdapterIdentity>(*identity) : std::nullopt;
}

void reset_status_monitors() {
  // After this, each adapter's next first check reports its short log from entry 0 again.
  saved_flag_bytes.fill(0);
  last_index = 0;
  first_pass.fill(1);
  last_status_bits = BATT_CHARGE_MASK;
}

StampOrder compare_stamps(const std::string& entry, const std::string& stored) {
  const std::vector<int> a = stamp_numbers(entry), b = stamp_numbers(stored);
  constexpr int kYear = 2;
  // The year (field 2) decides first, and a year of 255 is older than any other. Years 3 and 2
  // give Newer even when the months are 1 and 12. After the year come month, day, hour, minute and
  // second.
  if (a[kYear] != b[kYear]) {
    if (a[kYear] == 255) return StampOrder::Earlier;
    if (b[kYear] == 255) return StampOrder::Newer;
    return a[kYear] > b[kYear] ? StampOrder::Newer : StampOrder::Earlier;
  }
  for (const int field : {0, 1, 3, 4, 5}) {
    if (a[field] != b[field]) return a[field] > b[field] ? StampOrder::Newer : StampOrder::Earlier;
  }
  return StampOrder::Equal;
}

int read_device_flag_map(bool force) {
  std::array<std::uint8_t, 32> bitmap{};
  // A failed read changes nothing and answers 0.
  if (call(TRC_EXT2_CMD, TRC_EXT2_DEVICE_FLAG_MAP, bitmap.size(), bitmap.data()) != TRC_ST_OK) return 0;
  if (!force && bitmap == saved_flag_bytes) return 0;
  int result = 0;
  // Only the first 64 bits are used: bit i is channel i / 16, target i % 16. Bit 21 (byte 2, bit
  // 5) is therefore channel 1, target 5, bit 10 of DeviceFlagMap[1]. Each bit sets or clears that
  // flag.
  for (int i = 0; i < 64; ++i) {
    const int channel = i / 16, target = i % 16;
    if ((bitmap[i / 8] >> (i % 8)) & 1) {
      DeviceFlagMap[channel] |= 1u << (2 * target);
      // The result is 1 while any drive is flagged, not only when a drive is newly flagged.
      result = 1;
    } else {
      DeviceFlagMap[channel] &= ~(1u << (2 * target));
    }
  }
  saved_flag_bytes = bitmap;
  return result;
}

int check_sense_log(bool first) {
  std::uint8_t log[kSenseLogSize] = {};
  if (call(TRC_SENSE_DUMP, 0, sizeof log, log) != TRC_ST_OK) return 0;
  // The extended log is read into the same buffer. When that read fails, the buffer is cleared and
  // the short dump read again, and its index is clamped so that report_short_log's walk ends.
  bool extended = call(TRC_EXT_SENSE_LOG, 0, sizeof log, log) == TRC_ST_OK;
  if (!extended) {
    std::memset(log, 0, sizeof log);
    if (call(TRC_SENSE_DUMP, 0, sizeof log, log) != TRC_ST_OK) return 0;
    log[0] = std::min<std::uint8_t>(log[0], SENSE_RING_ENTRIES - 1);
  }
  const int adapter = CurrentAdapter;
  // On an adapter's first check the short ring is reported from entry 0. On later first checks
  // last_index only moves to the current write index, so entries already in the ring are not
  // reported.
  if (first) {
    if (adapter >= 0 && adapter < MAX_ADAPTERS && first_pass[adapter] == 1) {
      first_pass[adapter] = 0;
      last_index = 0;
    } else {
      // An extended log's index can be any byte: the short log has five entries.
      last_index = static_cast<std::uint8_t>(log[0] % SENSE_RING_ENTRIES);
      PollState = POLL_IDLE;
      return 0;
    }
  }
  const int result = extended ? report_extended_log(log) : report_short_log(log);
  PollState = POLL_IDLE;
  return result;
}

void report_status_word(std::uint32_t status, bool from_poll) {
  // An excluded board logs nothing and leaves last_status_bits and PollState as they were.
  if (excluded_board()) return;
  std::string message = text(kBatteryText);
  enum class Kind { None, Information, Warning } kind = Kind::None;
  const auto warn = [&](int id) {
    message += text(id);
    kind = Kind::Warning;
  };
  const auto inform = [&](int id) {
    message += text(id);
    if (kind != Kind::Warning) kind = Kind::Information;
  };
  const std::uint8_t charge = status & BATT_CHARGE_MASK;
  // A missing module or pack hides every other battery message.
  if ((status & (BATT_MODULE_MISSING | BATT_PACK_MISSING)) != 0) {
    warn(kBatteryPackMissing);
  } else {
    if ((status & BATT_VOLTAGE_LOW) != 0) warn(kBatteryVoltageLow);
    if ((status & BATT_TEMPERATURE) != 0) warn(kBatteryTemperatureHigh);
    if ((status & BATT_READ_CYCLES) != 0) {
      BatteryInfo cycles{0};
      // A failed read counts as 0 cycles and never warns.
      if (call(TRC_BATTERY_INFO, BATTERY_INFO_CHARGE_CYCLES, sizeof cycles, &cycles) != TRC_ST_OK) cycles.value = 0;
      if (cycles.value > kMaxChargeCycles) warn(kBatteryCycles);
    }
    // Outside a poll the charge state is reported every time. A poll reports it only on the first
    // reading or when it has changed since the last one.
    if (!from_poll) {
      if (charge == BATT_FAST_CHARGING) inform(kBatteryCharging);
      if (charge == BATT_FAST_CHARGE_FAILED) warn(kBatteryDischarging);
    } else if (last_status_bits == BATT_CHARGE_MASK || last_status_bits != charge) {
      if (charge == 0) inform(kBatteryCharged);
      if (charge == BATT_FAST_CHARGE_FAILED) warn(kBatteryDischarging);
    }
  }
  last_status_bits = charge;
  // Any warning makes the whole message a warning. Information alone goes under LOG_ID_BATTERY.
  if (kind != Kind::None) raid_log(kind == Kind::Warning ? LOG_ID_WARNING : LOG_ID_BATTERY, message);
  PollState = POLL_IDLE;
}

void report_bit_masks(std::uint32_t channel, std::uint32_t fans, std::uint32_t supplies,
                      std::uint32_t temperature) {
  // Only the channel's low byte is shown.
  raid_log(LOG_ID_INFORMATION, kit::Sprintf(text(kEnclosureChange), {static_cast<int>(channel & 0xFF)}));
  // Bit i is the enclosure's element i, named by its number in the Enclosure Status window,
  // which counts from 1: the line and the window name the same element alike.
  const auto element = [](const std::string& kind, int bit) { return kind + " " + std::to_string(bit + 1); };
  for (int i = 0; i < 32; ++i) {
    if ((fans >> i) & 1) raid_log_ex(LOG_ID_INFORMATION, element(text(kFan), i), 0);
  }
  for (int i = 0; i < 32; ++i) {
    if ((supplies >> i) & 1) raid_log_ex(LOG_ID_INFORMATION, element(text(kPowerSupply), i), 0);
  }
  // Temperature bits are logged only when bit 15 is set, and then each of bits 0 to 14 names an
  // element.
  if (temperature != 0 && (temperature & 0x8000) != 0) {
    for (int i = 0; i < 15; ++i) {
      if ((temperature >> i) & 1) raid_log_ex(LOG_ID_INFORMATION, element(text(kTemperature), i), 0);
    }
  }
  PollState = POLL_IDLE;
}
