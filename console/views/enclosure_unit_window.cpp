/*
 * Shows the "CONNER_PROPERTY" window for one enclosure unit. Request 68 reads its status into a
 * fixed buffer, and the product, vendor and firmware texts come from fixed offsets in it. Fields
 * with no source show the not-available text. The window runs until OK or until it is left; each
 * slot chosen in "INSERT_DRIVE_LIST" shows that slot's insertion count from the same buffer.
 */
#include <cstring>
#include <memory>

#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/adapter_windows.h"
#include "console/views/property_texts.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"

namespace {

constexpr int kEnclosureUnitRequest = 68;
constexpr int kSlotChosen = 25005;
constexpr int kNotAvailable = 573;
constexpr std::uint32_t kNotSelectable = 0x400;

// The text stops at the first NUL or after `length` bytes, whichever comes first, so a field that
// fills all its bytes is not read past its end.
std::string text_at(const unsigned char* status, int offset, int length) {
  const char* start = reinterpret_cast<const char*>(status + offset);
  return std::string(start, strnlen(start, static_cast<std::size_t>(length)));
}

}  // namespace

int slot_insertion_count(const unsigned char (&status)[ENCLOSURE_UNIT_STATUS_SIZE], int slot) {
  if (slot < 0 || slot >= ENCLOSURE_UNIT_SLOTS) return 0;
  // Each count is a 16-bit little-endian pair from byte 52 on. Slot 3 reads bytes 58 and 59, so
  // 0x10 and 0x01 give 272; a slot outside the range counts 0.
  const int at = 52 + 2 * slot;
  return status[at] | status[at + 1] << 8;
}

void show_conner_property(AdapterView& view, int channel, int target) {
  ViewHost& host = view.Host();
  host.BeginBusy();
  unsigned char status[ENCLOSURE_UNIT_STATUS_SIZE] = {};
  RequestBlock block;
  block.data = status;
  block.status = REQUEST_PENDING;
  // A failed read shows the zeroed status.
  post_and_wait(host.Queue(), host.Pump(), kEnclosureUnitRequest, channel * 16 + target, store_request_status, &block);
  host.EndBusy();

  auto window = std::make_unique<kit::UIW_WINDOW>("CONNER_PROPERTY");
  TheWindowManager->Center(window.get());
  apply_prompt_palettes(window.get());
  const std::string not_available = window_text(kNotAvailable);
  set_field_text(*window, "POWERONMINUTE", not_available);
  set_field_text(*window, "POWERONCYCLE", not_available);
  if (kit::UI_WINDOW_OBJECT* count = window->Find("INSERT_NO")) count->SetText(not_available);
  if (kit::UI_WINDOW_OBJECT* heading = window->Find("INSERT_DRIVE")) heading->SetObjectFlags(kNotSelectable);
  set_field_text(*window, "CHANNELSTATE", not_available);
  set_field_text(*window, "PRODUCTID", text_at(status, 20, 16));
  set_field_text(*window, "VENDORID", text_at(status, 36, 8));
  set_field_text(*window, "FIRMWAREREVISION", text_at(status, 44, 4));
  TheWindowManager->Add(window.get());
  // Events other than OK, leaving and a chosen slot loop back; a slot event with no current list
  // entry changes nothing.
  for (;;) {
    const int answer = wait_for_events(window.get(), {ANSWER_OK, kSlotChosen}, ANSWER_OK);
    if (answer == ANSWER_OK || answer == kit::S_WINDOW_LEFT) break;
    if (answer != kSlotChosen) continue;  // help: the window has no topic
    auto* slots = window->FindAs<kit::UIW_VT_LIST>("INSERT_DRIVE_LIST");
    const int slot = slots != nullptr ? slots->CurrentIndex() : -1;
    if (slot < 0) continue;
    if (kit::UI_WINDOW_OBJECT* count = window->Find("INSERT_NO")) count->SetText(std::to_string(slot_insertion_count(status, slot)));
    TheEventManager->Put(kit::KitEvent(kit::S_REDISPLAY));
  }
  close_modal(*window);
}
