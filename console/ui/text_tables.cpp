/*
 * Fills the console's fixed-width text tables from the language module. Each table takes, in
 * order, the strings its number list names, each cut to fit with a terminator. Two model suffixes
 * are then replaced with composed texts.
 */
#include "console/ui/text_tables.h"

#include <cstring>
#include <string>

#include "console/ui/shell_globals.h"
#include "platform/kit/language.h"

namespace {

template <std::size_t Width>
void put(char (&entry)[Width], const std::string& text) {
  // The copy length comes from Utf8Prefix within Width − 1 bytes, which leaves room for the
  // terminator.
  const std::size_t length = kit::Utf8Prefix(text, Width - 1);
  std::memcpy(entry, text.data(), length);
  entry[length] = '\0';
}

template <std::size_t Count, std::size_t Width>
void fill(const kit::LanguageModule& language, char (&table)[Count][Width], const int (&numbers)[Count]) {
  for (std::size_t i = 0; i < Count; ++i) put(table[i], language.String(static_cast<std::uint32_t>(numbers[i])));
}

constexpr int kDeviceTypes[DEVICE_TYPE_NAME_COUNT] = {515, 516, 246, 247, 248, 249, 859, 249};
constexpr int kDeviceStates[DEVICE_STATE_NAME_COUNT] = {515, 516, 517, 518, 519, 190, 196, 366, 236, 237, 230};
constexpr int kReconstructionModes[RECONSTRUCTION_MODE_COUNT] = {735, 736, 737};
constexpr int kWizardModes[WIZARD_MODE_COUNT] = {738, 739, 740, 741};
// Suffix 4 is string 722 without its leading "(%d)"; suffix 5 is 729 followed by 387.
constexpr int kModelSuffixes[MODEL_SUFFIX_COUNT] = {724, 725, 726, 727, 722, 729, 730, 731, 732, 733, 734};
constexpr std::size_t kCountPrefix = 4;

}  // namespace

void fill_text_tables(const kit::LanguageModule& language) {
  put(LanguageName, language.String(720, 15));
  fill(language, DeviceTypeNames, kDeviceTypes);
  fill(language, DeviceStateNames, kDeviceStates);
  // Suffixes 4 and 5 written by this fill are overwritten just below.
  fill(language, ModelSuffixes, kModelSuffixes);
  const std::string cut = language.String(722);
  // Drops the first four characters: a 10-character string gives its last 6, and a string of 4 or
  // fewer gives an empty suffix.
  put(ModelSuffixes[4], cut.size() > kCountPrefix ? cut.substr(kCountPrefix) : std::string());
  put(ModelSuffixes[5], language.String(729) + language.String(387));
  fill(language, ReconstructionModeTexts, kReconstructionModes);
  fill(language, WizardModeTexts, kWizardModes);
}
