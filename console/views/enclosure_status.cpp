/*
 * Decodes a SAF-TE status answer into fan, power-supply and temperature readings and maps state
 * codes to language strings. parse_enclosure_status takes the counts from the configuration bytes.
 * It then walks the status bytes from byte 100 in order, and each kind takes as many bytes as its
 * count. status_bytes keeps every read inside the status page.
 */
#include "console/views/enclosure_status.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kFanStrings[] = {465, 466, 467, 468};
constexpr int kSupplyStrings[] = {470, 471, 472, 473, 467, 474, 468};
constexpr int kUnknownState = 468;

// The `count` status bytes from `offset` that lie in the status page.
std::vector<std::uint8_t> status_bytes(const std::uint8_t* answer, int offset, int count) {
  // Example: offset 198 with count 5 is cut to bytes 198 and 199; an offset at or past 200 gives
  // nothing.
  const int end = std::min(offset + count, ENCLOSURE_STATUS_END);
  if (offset >= end) return {};
  return {answer + offset, answer + end};
}

}  // namespace

int fan_state_code(std::uint8_t status) { return status <= 2 ? status : 3; }

int power_supply_state_code(std::uint8_t status) {
  switch (status) {
    case 0x00: return 0;
    case 0x01: case 0x02: return 1;
    case 0x10: return 2;
    case 0x11: return 3;
    case 0x20: return 4;
    case 0x21: return 5;
    case 0x80: return 6;
    default: return status;
  }
}

int fan_state_string(int code) {
  return code >= 0 && code < static_cast<int>(std::size(kFanStrings)) ? kFanStrings[code] : kUnknownState;
}

int power_supply_state_string(int code) {
  return code >= 0 && code < static_cast<int>(std::size(kSupplyStrings)) ? kSupplyStrings[code] : kUnknownState;
}

void parse_enclosure_status(const std::uint8_t* answer, EnclosureReadings& readings) {
  const int fans = answer[0], supplies = answer[1], slots = answer[2], sensors = answer[4];
  int offset = ENCLOSURE_STATUS_FIRST;
  readings.fans.clear();
  for (std::uint8_t status : status_bytes(answer, offset, fans)) readings.fans.push_back(static_cast<std::uint8_t>(fan_state_code(status)));
  offset += fans;
  readings.supplies.clear();
  for (std::uint8_t status : status_bytes(answer, offset, supplies)) {
    readings.supplies.push_back(static_cast<std::uint8_t>(power_supply_state_code(status)));
  }
  // The slots' bytes, then the door lock and the speaker.
  offset += slots + supplies + 2;
  // Example with 3 fans, 2 supplies and 6 slots: the fans are bytes 100-102 and the supplies
  // 103-104. The offset then steps from 103 to 113 (6 + 2 + 2), where the sensor bytes begin.
  readings.temperatures = status_bytes(answer, offset, sensors);
}
