/*
 * Helpers that find a named item container in a window and read or set its current and selected
 * items, plus a caption built from a device's inquiry bytes. The list helpers answer -1 or do
 * nothing when the window or list is missing. The caption text is trimmed to a UTF-8 prefix of at
 * most 199 bytes.
 */
#include "console/ui/list_helpers.h"

#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/format.h"
#include "platform/kit/language.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"

namespace {

kit::ItemContainer* find_list(kit::UIW_WINDOW* window, std::string_view name) {
  return window != nullptr ? window->FindAs<kit::ItemContainer>(name) : nullptr;
}

constexpr int kWholeCaption = 695;
constexpr int kDeviceCaption = 696;
constexpr std::size_t kMaxCaption = 199;
constexpr int kVendorOffset = 8;
constexpr int kProductOffset = 17;

}  // namespace

int read_list_selection(kit::UIW_WINDOW* window, std::string_view list_name, std::uint8_t* flags,
                        int last_index) {
  kit::ItemContainer* list = find_list(window, list_name);
  if (list == nullptr) return -1;
  // flags needs last_index + 1 bytes; a negative last_index writes nothing and returns 0.
  for (int i = 0; i <= last_index; ++i) {
    kit::UI_WINDOW_OBJECT* item = list->Item(i);
    if (item == nullptr) return -1;
    flags[i] = item->HasStatus(kit::WOS_SELECTED) ? 1 : 0;
  }
  return 0;
}

void select_list_item(kit::UIW_WINDOW* window, std::string_view list_name, int index, int mode) {
  kit::ItemContainer* list = find_list(window, list_name);
  if (list == nullptr) return;
  for (kit::UI_WINDOW_OBJECT* item : list->Items()) item->ClearStatus(kit::WOS_SELECTED | kit::WOS_CURRENT);
  // An index with no item leaves every item cleared and none marked.
  if (kit::UI_WINDOW_OBJECT* item = list->Item(index)) {
    if (mode & 1) item->AddStatus(kit::WOS_CURRENT);
    if (mode & 2) item->AddStatus(kit::WOS_SELECTED);
    item->Redisplay();
  }
  for (kit::UI_WINDOW_OBJECT* item : list->Items()) item->FlagsChanged();
  list->FlagsChanged();
}

int find_list_selection(kit::UIW_WINDOW* window, std::string_view list_name, int kind) {
  kit::ItemContainer* list = find_list(window, list_name);
  if (list == nullptr) return -1;
  // Any kind other than 1 searches for the first selected item.
  if (kind == 1) return list->CurrentIndex();
  const std::vector<kit::UI_WINDOW_OBJECT*> items = list->Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->HasStatus(kit::WOS_SELECTED)) return static_cast<int>(i);
  }
  return -1;
}

CaptionText::CaptionText(std::int32_t value, int kind, int number, const char* inquiry) : value_(value) {
  auto string = [](int id) { return TheWindowManager != nullptr ? TheWindowManager->String(id) : std::string(); };
  // With no inquiry, vendor and product are empty strings.
  const char* vendor = inquiry != nullptr ? inquiry + kVendorOffset : "";
  const char* product = inquiry != nullptr ? inquiry + kProductOffset : "";
  switch (kind) {
    case 0:
      text_ = string(kWholeCaption);
      break;
    case 1:
      text_ = kit::Sprintf(string(kDeviceCaption), {vendor, product, number});
      break;
    case 4:
      text_ = string(kDeviceCaption);
      break;
    default: {
      // Kinds outside the table's range get an empty type name.
      const char* type = kind >= 0 && kind < DEVICE_TYPE_NAME_COUNT ? DeviceTypeNames[kind] : "";
      text_ = kit::Sprintf("%s - %s, %s", {vendor, product, type});
      break;
    }
  }
  text_.resize(kit::Utf8Prefix(text_, kMaxCaption));
}
