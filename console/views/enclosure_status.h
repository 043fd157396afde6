// An enclosure's fans, power supplies and temperature sensors as request 70 answers them in
// the SAF-TE layout: the configuration in bytes 0-99 (fans, power supplies, slots, -,
// sensors), the status from byte 100 (a byte per fan, per power supply and per slot, the door
// lock and speaker bytes, a byte per sensor).
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int ENCLOSURE_ANSWER_SIZE = 1024;
// Only the status page is filled: every status byte read lies in [100, 200).
inline constexpr int ENCLOSURE_STATUS_FIRST = 100;
inline constexpr int ENCLOSURE_STATUS_END = 200;

struct EnclosureReadings {
  std::vector<std::uint8_t> fans;          // fan state codes
  std::vector<std::uint8_t> supplies;      // power-supply state codes
  std::vector<std::uint8_t> temperatures;  // raw sensor bytes: degrees Fahrenheit + 10
};

// Fan codes: 0 operational, 1 malfunctioning, 2 not installed, 3 unknown.
int fan_state_code(std::uint8_t status);
// Power-supply codes 0 to 6 (on, off, failed on, failed off, not present, present, unknown);
// any other status byte is its own code.
int power_supply_state_code(std::uint8_t status);
// The language strings of the codes; an unnamed code reads as unknown.
int fan_state_string(int code);
int power_supply_state_string(int code);
// A sensor byte in degrees Fahrenheit.
inline int temperature_fahrenheit(std::uint8_t reading) { return reading - 10; }

// Replaces each kind whose count is not 0 with the answer's states; a kind counted 0 shows
// nothing. Counts are cut to the status bytes that exist.
void parse_enclosure_status(const std::uint8_t* answer, EnclosureReadings& readings);
