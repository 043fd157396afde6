/*
 * Shows one array of the applied array table at a time in a modal window and lets the user walk to
 * the previous or next array. show_array_properties builds and adds the window once, then loops:
 * each pass refills every field through fill_array under the busy cursor and waits for an answer.
 * fill_array reads the table afresh from the model and sends a new device inquiry for each member
 * drive, so every step costs one inquiry per member.
 */
#include <memory>

#include "console/access/request_helpers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/adapter_windows.h"
#include "console/views/device_walk.h"
#include "console/views/property_texts.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/button.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"

namespace {

// Text ids passed to window_text: the array number caption, the size caption and the line format
// of one member.
constexpr int kArrayFormat = 407, kSizeFormat = 239, kMemberFormat = 459;

// One pass: every field and the member list of array `a`, with fresh inquiries.
void fill_array(kit::UIW_WINDOW& window, AdapterView& view, int a) {
  const ArrayTable& table = view.model().applied_arrays();
  // An index outside the table's count or MAX_ARRAYS shows a zeroed record: size 0 and no members,
  // while the walk buttons still follow the count.
  const bool exists = a >= 0 && a < static_cast<int>(table.count) && a < MAX_ARRAYS;
  const ArrayRecord empty{};
  const ArrayRecord& array = exists ? table.array[a] : empty;
  // Capped at MAX_ARMS members whatever the record says.
  const int drives = static_cast<int>(std::min<std::uint32_t>(array.drive_count, MAX_ARMS));
  set_field_text(window, "ARRAY_NO", kit::Sprintf(window_text(kArrayFormat), {a}));
  // The block count shifted right by 11, that is divided by 2048: 4096000 blocks show as 2000.
  set_field_text(window, "ARRAY_SIZE", kit::Sprintf(window_text(kSizeFormat), {static_cast<int>(array.size_blocks >> 11)}));
  set_field_text(window, "STRIPE_NO", std::to_string(drives));
  if (auto* list = window.FindAs<kit::UIW_VT_LIST>("ARRAY_LIST")) {
    list->DestroyItems();
    const std::string format = window_text(kMemberFormat);
    for (int m = 0; m < drives; ++m) {
      const int channel = static_cast<int>(array.channel[m]), target = static_cast<int>(array.target[m]);
      ArrayDriveRecord inquiry;
      read_device_inquiry(view.Host().Queue(), channel, target, &inquiry);
      // Positions past MAX_CHANNELS or TARGETS_PER_CHANNEL show size 0 without consulting the
      // image; the inquiry above is still sent for them.
      const std::uint32_t blocks = channel < MAX_CHANNELS && target < TARGETS_PER_CHANNEL
                                       ? device_of(view.model().current(), channel, target).size_blocks
                                       : 0;
      const std::string text =
          kit::Sprintf(format, {channel, target, static_cast<int>(blocks >> 11), std::string(inquiry.vendor)});
      // The line text is cut to its first 63 characters.
      list->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, text.substr(0, 63), 0, 0));
    }
    list->Redisplay();
  }
  // With a count of 3, array 0 has only NEXT enabled and array 2 only PREVIOUS; an empty table
  // disables both.
  enable_item(&window, "PREVIOUS", a > 0, true);
  enable_item(&window, "NEXT", a < static_cast<int>(table.count) - 1, true);
  // The picture is chosen by the member count: three drives load "ARRAY3".
  load_screen_bitmap(window.Find("ARRAYNUM"), kit::Sprintf("ARRAY%d", {drives}), true);
}

}  // namespace

void show_array_properties(AdapterView& view, int array) {
  auto window = std::make_unique<kit::UIW_WINDOW>("ARRAY_PROPERTIES");
  TheWindowManager->Center(window.get());
  apply_prompt_palettes(window.get());
  TheWindowManager->Add(window.get());
  ViewHost& host = view.Host();
  int a = array;
  for (;;) {
    host.BeginBusy();
    fill_array(*window, view, a);
    host.EndBusy();
    // Any answer but OK or the window being left, help included, falls through and refills the
    // same or the stepped array.
    const int answer = wait_for_events(window.get(), {ANSWER_OK, WALK_PREVIOUS, WALK_NEXT, kit::L_HELP}, ANSWER_OK);
    if (answer == ANSWER_OK || answer == kit::S_WINDOW_LEFT) break;
    // The count is read again each pass, and the steps are bounded here as well as by the enabled
    // buttons.
    const int count = static_cast<int>(view.model().applied_arrays().count);
    if (answer == WALK_PREVIOUS && a > 0) --a;
    if (answer == WALK_NEXT && a < count - 1) ++a;
  }
  close_modal(*window);
}
