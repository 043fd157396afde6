/*
 * Helpers shared by the console's windows: mapping icon values back to logical-drive numbers,
 * blanking placeholders, trimming model names for display, clipping popup entries, and testing
 * whether a drive's logical drive is busy. Each function stands alone, and only model_display_name
 * reads the window manager's language strings.
 */
#include "console/ui/conversions.h"

#include <cstring>

#include "console/config/adapter_model.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/language.h"

namespace {
constexpr int kModelCut = 516;
constexpr std::size_t kPopupTextMax = 39;
}  // namespace

int ld_number_of_icon(int value) {
  // 199 is tested first because the next branch would return it unchanged; e.g. 205 gives 5 and
  // 240 gives 20.
  if (value == 199) return 0;
  if (value <= 200) return value;
  if (value <= 216) return value - 200;
  return value - 220;
}

void blank_placeholders(std::string& text) {
  // The search resumes four characters past each replacement, so "xxxxxxxx" becomes eight blanks
  // and the blanks just written are never searched again.
  for (std::size_t at = text.find("xxxx"); at != std::string::npos; at = text.find("xxxx", at + 4)) {
    text.replace(at, 4, "    ");
  }
}

std::string model_display_name(std::string model, const char* suffix) {
  for (const char* entry : ModelSuffixes) {
    // Empty and "-" entries are skipped because find of an empty string matches at 0 and would cut
    // the whole name.
    if (entry[0] == '\0' || std::strcmp(entry, "-") == 0) continue;
    const std::size_t at = model.find(entry);
    if (at != std::string::npos) {
      model.resize(at);
      break;
    }
  }
  if (TheWindowManager != nullptr) {
    const std::string cut = TheWindowManager->String(kModelCut, 32);
    // An empty cut string is skipped for the same reason.
    const std::size_t at = cut.empty() ? std::string::npos : model.find(cut);
    if (at != std::string::npos) model.resize(at);
  }
  return model + (suffix != nullptr ? suffix : "");
}

void set_popup_entry(kit::PopupEntry& entry, std::uint32_t menu_flags, std::uint32_t command,
                     const char* text) {
  entry.flags = menu_flags & 0xFFFF;
  entry.command = command & 0xFFFF;
  entry.text = text != nullptr ? text : "";
  entry.text.resize(kit::Utf8Prefix(entry.text, kPopupTextMax));
}

int device_in_busy_logical_drive(const AdapterModel& model, int channel, int target) {
  const int ld = model.LogicalDriveOfDevice(channel, target);
  // Both -1 (no logical drive) and numbers at or beyond MAX_LOGICAL_DRIVES answer 0 before marks()
  // is indexed.
  if (ld < 0 || ld >= MAX_LOGICAL_DRIVES) return 0;
  return model.marks(ld).busy() ? 1 : 0;
}
