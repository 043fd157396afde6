/*
 * Maps raw adapter values to language-string numbers through small index tables, and turns those
 * numbers into text through the window manager's string library. by_index is the single bounds
 * check behind every table lookup, so a value outside its table yields 0, which window_text
 * renders as the empty string. version_text and stripe_size_text build formatted texts rather than
 * returning a bare number.
 */
#include "console/views/property_texts.h"

#include <cstring>
#include <iterator>

#include "console/config/config_model.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/format.h"

namespace {

template <std::size_t N>
int by_index(const int (&table)[N], int value) {
  // Negative or too-large values give 0 instead of reading past the table; e.g. a read policy of 3
  // against a three-entry table maps to 0, the empty text.
  return value >= 0 && value < static_cast<int>(N) ? table[value] : 0;
}

constexpr int kScsiCapability[] = {752, 753, 754, 801, 890};
constexpr int kUnknown = 228;
constexpr int kReadPolicies[] = {292, 293, 294};
constexpr int kCachePolicies[] = {389, 390};
constexpr int kLdStates[] = {391, 392, 393};
constexpr int kWriteBack = 296, kWriteThrough = 297;
constexpr int kStripe512Bytes = 396, kStripeKb = 397;
constexpr int kDriveStates[] = {0, 241, 242, 243, 386, 387, 196, 245, 236, 237, 230};

}  // namespace

std::string window_text(int number, int limit) {
  // Both number 0 and a missing window manager give an empty string, so rendering a default
  // TextRef shows nothing.
  if (number == 0 || TheWindowManager == nullptr) return {};
  return TheWindowManager->String(number, limit);
}

std::string render(const TextRef& text, int limit) {
  const std::string format = window_text(text.number, limit);
  return text.has_argument ? kit::Sprintf(format, {text.argument}) : format;
}

// Example: 0x25 gives 2 * 10 + 5 = 25.
int bcd_value(std::uint8_t b) { return (b >> 4) * 10 + (b & 15); }

std::string version_text(const char (&version)[4]) {
  if (std::memcmp(version, "ERR", 3) == 0) return "ERR";
  const auto byte = [&](int i) { return static_cast<std::uint8_t>(version[i]); };
  // The bytes are read in reverse order: byte 2 becomes the letter, then bytes 1 and 0 as BCD;
  // e.g. {0x07, 0x12, 'A', x} gives "A.12.07".
  return kit::Sprintf("%c.%02d.%02d", {static_cast<int>(byte(2)), bcd_value(byte(1)), bcd_value(byte(0))});
}

int scsi_capability_string(int value) {
  const int number = by_index(kScsiCapability, value);
  // Unlike the other lookups, an unmapped bus value, including -1, falls back to the unknown
  // string rather than to 0.
  return number != 0 ? number : kUnknown;
}

int rmw_string(std::uint8_t setting) { return setting != 0 ? 823 : 822; }

int read_policy_string(int policy) { return by_index(kReadPolicies, policy); }
int cache_policy_string(int policy) { return by_index(kCachePolicies, policy); }
int ld_state_string(int state) { return by_index(kLdStates, state); }
int write_policy_string(std::uint8_t stripe) { return (stripe & WRITE_POLICY_BIT) != 0 ? kWriteBack : kWriteThrough; }

TextRef stripe_size_text(int code) {
  // Code 1 has its own text; other codes go through stripe_size_kb, and a code for which that
  // returns 0 yields the empty TextRef.
  if (code == 1) return {kStripe512Bytes};
  const int kb = stripe_size_kb(code);
  return kb != 0 ? TextRef{kStripeKb, true, kb} : TextRef{};
}

int drive_state_string(int state) { return by_index(kDriveStates, state); }
