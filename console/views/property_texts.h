// What the property windows show for the values they read, as language-string references:
// firmware versions, the adapter's bus, read-modify-write, the policies, states and stripe
// sizes of logical drives and the states of drives. A value outside its table shows nothing.
#pragma once

#include <cstdint>
#include <string>

// A language string, used as a format with one integer argument when `has_argument`; number 0
// is the empty text.
struct TextRef {
  int number = 0;
  bool has_argument = false;
  int argument = 0;
  bool operator==(const TextRef&) const = default;
};

// The texts of the language library behind TextRefs (the window manager's, cut at `limit`).
std::string window_text(int number, int limit = 63);
std::string render(const TextRef& text, int limit = 63);

// A BCD byte as its decimal value.
int bcd_value(std::uint8_t b);
// "%c.%02d.%02d": byte 2 as a letter, then the BCD values of bytes 1 and 0; "ERR" where the
// version could not be read.
std::string version_text(const char (&version)[4]);

// The adapter's bus by the battery-information byte of request 84 (-1: not read).
int scsi_capability_string(int value);
int rmw_string(std::uint8_t setting);

// Logical drives.
int read_policy_string(int policy);
int cache_policy_string(int policy);
int ld_state_string(int state);
// Bit 7 of the stripe byte.
int write_policy_string(std::uint8_t stripe);
TextRef stripe_size_text(int code);

// A drive's state byte (1 to 10).
int drive_state_string(int state);
