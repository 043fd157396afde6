/*
 * Runs two modal windows that choose a new RAID level for a logical drive and then start its
 * migration through BeginReconstruction. Each window is built from a named layout, handed to the
 * window manager, and driven by a wait_for_events loop. In that loop help is answered in place and
 * Cancel closes the window. A choice that fails a check shows a message and the loop waits again.
 * Only a level that passes both closes the window and starts the work. Both windows read the
 * adapter model's current image, and FailedMemberOf and Raid3Allowed decide what they offer.
 */
#include "console/views/reconstruction_windows.h"

#include <memory>
#include <string>
#include <vector>

#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/config/wizard_engine.h"
#include "console/ui/list_helpers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/operation_flows.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/button.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"
#include "platform/kit/window_lifetime.h"

namespace {

constexpr int kApply = 14005;
constexpr int kListChosen = 26702;
constexpr int kHelpContext = 46;
constexpr int kStateNames[] = {391, 392, 393};
constexpr int kRaid0Entry = 283;
constexpr int kOtherLevelEntry = 287;
constexpr int kNoChoice = 566;
constexpr int kLdTitle = 200;
constexpr int kTooManyDrives = 9;
constexpr int kRaid3Stripe = 108;
constexpr int kNotAlone = 111;
constexpr int kNoLevelChosen = 876;
constexpr int kRaid3StripeCode = 8;  // 64 KB
constexpr std::size_t kStateNameLimit = 23;
constexpr std::size_t kLdTitleLimit = 47;
constexpr std::uint32_t kEntryFlags = 0x804;

// Shows one message number with only an OK button; the RAID 3 stripe message gets severity 0 and
// every other number severity 3.
void message(int number) { message_box_id(TheWindowManager, nullptr, number == kRaid3Stripe ? 0 : 3, ANSWER_OK, 0, number); }

// Keeps the low 7 bits of the stripe field, so a field of 0x88 gives code 8, the same as
// kRaid3StripeCode.
int stripe_code(const LdRecord& ld) { return ld.stripe & 0x7F; }

// RAID 3 wants the 64 KB stripe, before and after the change.
bool raid3_stripe_ok(const LdRecord& ld, int level) {
  // For example, a RAID 5 drive with stripe code 4 passes for level 5, but is refused with a
  // message when level 3 is chosen.
  if ((ld.raid_level == 3 || level == 3) && stripe_code(ld) != kRaid3StripeCode) {
    message(kRaid3Stripe);
    return false;
  }
  return true;
}

// Sets or clears WOF_NON_SELECTABLE. A null object is ignored, and FlagsChanged runs only when the
// flags actually differ, so repeated calls send no extra notification.
void set_selectable(kit::UI_WINDOW_OBJECT* object, bool selectable) {
  if (object == nullptr) return;
  const std::uint32_t flags = object->ObjectFlags();
  const std::uint32_t wanted = selectable ? flags & ~kit::WOF_NON_SELECTABLE : flags | kit::WOF_NON_SELECTABLE;
  if (wanted == flags) return;
  object->SetObjectFlags(wanted);
  object->FlagsChanged();
}

// Only UIW_BUTTON objects are marked; anything else, null included, is left alone, and
// StatusChanged runs only when the selection really changes.
void set_marked(kit::UI_WINDOW_OBJECT* object, bool marked) {
  auto* button = dynamic_cast<kit::UIW_BUTTON*>(object);
  if (button == nullptr || button->Selected() == marked) return;
  button->SetSelected(marked);
  button->StatusChanged();
}

// Ends the modal state before deleting the window; the pointer must not be used afterwards, so
// every caller returns or moves on right after.
void close_window(kit::UIW_WINDOW* window) {
  close_modal(*window);
  kit::DeleteWindow(window);
}

// The window is centred only when a window manager exists; the caller owns it until it is released
// to the window manager.
std::unique_ptr<kit::UIW_WINDOW> open_window(const char* name) {
  auto window = std::make_unique<kit::UIW_WINDOW>(name);
  if (TheWindowManager != nullptr) TheWindowManager->Center(window.get());
  apply_prompt_palettes(window.get());
  return window;
}

// One offered entry: the target level, and whether it is the degraded case, which rebuilds without
// the failed member instead of changing the level.
struct Choice {
  int level;
  bool degraded;
};

}  // namespace

bool Raid3Allowed(const AdapterModel& model) {
  // The adapter number is masked to 8 bits before indexing Adapter8LdFlags; a nonzero flag or the
  // RAID 3 board id allows RAID 3.
  return Adapter8LdFlags[CurrentAdapter & 0xFF] != 0 || model.identity().board_id == RAID3_BOARD_ID;
}

int FailedMemberOf(const AdapterModel& model, int ld) {
  if (ld < 0 || ld >= MAX_LOGICAL_DRIVES) return -1;
  const ConfigImage& image = model.current();
  const LdRecord& record = image.ld[ld];
  // The loops are bounded by MAX_ARMS and MAX_SPANS as well as by the record's own counts, so a
  // large count cannot index past the arrays.
  for (int arm = 0; arm < record.arms && arm < MAX_ARMS; ++arm) {
    for (int span = 0; span < record.arm[arm].span_count && span < MAX_SPANS; ++span) {
      const std::uint8_t drive = record.arm[arm].drive[span];
      // The drive byte holds the channel in its low nibble and the target in its high nibble: 0x52
      // is channel 2, target 5, returned as 2 × TARGETS_PER_CHANNEL + 5.
      const int channel = drive & 0x0F, target = drive >> 4;
      if (device_of(image, channel, target).state == DEV_STATE_FAILED) return channel * TARGETS_PER_CHANNEL + target;
    }
  }
  return -1;
}

void ShowAdvancedLogical(AdapterView& view, int ld) {
  const AdapterModel& model = view.model();
  if (ld < 0 || ld >= MAX_LOGICAL_DRIVES) return;
  const LdRecord& record = model.current().ld[ld];
  std::unique_ptr<kit::UIW_WINDOW> owned = open_window("ADVANCE_LOGICAL");
  kit::UIW_WINDOW* window = owned.get();
  set_field_text(*window, "LDNO", kit::Sprintf("%d", {ld}));
  set_field_text(*window, "RTYPE", kit::Sprintf("%d", {record.raid_level}));
  // Only states up to LD_STATE_FAILED are looked up in kStateNames; others show an empty text. The
  // text is cut to kStateNameLimit characters.
  const std::string state = record.state <= LD_STATE_FAILED ? view_text(kStateNames[record.state]) : std::string();
  set_field_text(*window, "RSTATE", state.substr(0, kStateNameLimit));

  // A degraded drive loses its failed member; only a drive with such a member is offered it.
  std::vector<Choice> choices;
  const bool degraded = record.state == LD_STATE_DEGRADED;
  // A RAID 0 drive gets no entries. An optimal drive is offered RAID 0, and a degraded one is
  // offered it only if a failed member is found.
  if (record.raid_level != 0 && (record.state == LD_STATE_OPTIMAL || (degraded && FailedMemberOf(model, ld) >= 0))) {
    choices.push_back({0, degraded});
    // Only an optimal RAID 3 or 5 drive, on an adapter that allows RAID 3, also gets the other
    // level of the pair: 3 offers 5 and 5 offers 3.
    if (record.state == LD_STATE_OPTIMAL && (record.raid_level == 3 || record.raid_level == 5) && Raid3Allowed(model)) {
      choices.push_back({record.raid_level == 3 ? 5 : 3, false});
    }
  }
  kit::UI_WINDOW_OBJECT* list = window->Find("RAID_LIST");
  kit::UI_WINDOW_OBJECT* change = window->Find("CHANGE_RAID");
  kit::UI_WINDOW_OBJECT* combo = window->Find("RAID_LIST_COMBO");
  for (const Choice& choice : choices) {
    const std::string text = choice.level == 0 ? view_text(kRaid0Entry) : kit::Sprintf(view_text(kOtherLevelEntry), {choice.level});
    // Entries are added in the same order as choices, which lets the selection index below map
    // straight into choices.
    if (list != nullptr) list->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, text, 0, kEntryFlags));
  }
  if (!choices.empty()) {
    set_marked(change, true);
    set_selectable(combo, true);
  } else {
    // With nothing to offer, a placeholder entry is shown and the mark and combo are greyed, so
    // Apply can only close the window.
    if (list != nullptr) list->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, view_text(kNoChoice), 0, kEntryFlags));
    set_selectable(change, false);
    set_selectable(combo, false);
  }
  if (list != nullptr) list->Redisplay();
  // The window manager takes ownership here; from now on window is a borrowed pointer that
  // close_window releases.
  if (TheWindowManager != nullptr) TheWindowManager->Add(owned.release());

  for (;;) {
    const int answer = wait_for_events(window, {kApply, ANSWER_CANCEL, kListChosen, kit::L_HELP}, ANSWER_CANCEL);
    if (answer == kListChosen) {
      // Picking an entry only re-enables the combo; the loop keeps waiting for Apply.
      set_selectable(combo, !choices.empty());
      continue;
    }
    if (answer == kit::L_HELP) {
      show_help_topic(MAIN_HELP_FILE, kHelpContext);
      continue;
    }
    if (answer != kApply) {
      close_window(window);
      return;
    }
    auto* mark = dynamic_cast<kit::UIW_BUTTON*>(change);
    // Apply with the change box unmarked, or with no choices, closes the window without starting
    // anything.
    if (choices.empty() || mark == nullptr || !mark->Selected()) {
      close_window(window);
      return;
    }
    const int index = find_list_selection(window, "RAID_LIST", 1);
    // A selection of -1, or an index past the end such as the placeholder's, asks for a level and
    // keeps the window open.
    if (index < 0 || index >= static_cast<int>(choices.size())) {
      message(kNoLevelChosen);
      continue;
    }
    const Choice choice = choices[static_cast<std::size_t>(index)];
    if (!raid3_stripe_ok(record, choice.level)) continue;
    const int stripe = stripe_code(record);
    close_window(window);
    // A degraded drive is rebuilt at the chosen level with the stripe and the failed device as
    // parameters, and that device in the list. A level change sends only the new level, with the
    // existing stripe code.
    if (choice.degraded) {
      const int device = FailedMemberOf(model, ld);
      BeginReconstruction(ld, RECONSTRUCT_ONE_DRIVE, choice.level,
                          {static_cast<std::uint8_t>(stripe), static_cast<std::uint8_t>(device)}, {device});
    } else {
      BeginReconstruction(ld, RECONSTRUCT_LEVEL, stripe, {static_cast<std::uint8_t>(choice.level)}, {});
    }
    return;
  }
}

int AskReconstructionLevel(AdapterView& view, int channel, int target, int ld, int single, int added) {
  const AdapterModel& model = view.model();
  if (ld == -1) ld = model.LogicalDriveOfDevice(channel, target);
  const ConfigImage& image = model.current();
  // Refuses, with a message, an out-of-range drive (ld -1 that resolves to no drive included) and
  // one whose drives are shared with another logical drive.
  if (ld < 0 || ld >= MAX_LOGICAL_DRIVES || IsLdAloneOnDrives(image, ld) == 0) {
    message(kNotAlone);
    return -1;
  }
  const LdRecord& record = image.ld[ld];
  // total is the member count after the change: 2 arms plus 1 added gives 3, which allows RAID 3
  // and 5 but not RAID 1.
  const int total = record.arms + added;
  // The per-array drive limit applies only when drives are added; single mode skips it.
  if (single == 0 && total > max_drives_per_array()) {
    message(kTooManyDrives);
    return -1;
  }
  std::unique_ptr<kit::UIW_WINDOW> owned = open_window("RAIDTYPE_INPUT");
  kit::UIW_WINDOW* window = owned.get();
  set_field_text(*window, "LDNUMBER", kit::Sprintf(view_text(kLdTitle), {ld}).substr(0, kLdTitleLimit));
  kit::UI_WINDOW_OBJECT* buttons[] = {window->Find("RAID_ZERO"), window->Find("RAID_ONE"), window->Find("RAID_THREE"),
                                      window->Find("RAID_FIVE")};
  constexpr int kLevels[] = {0, 1, 3, 5};
  const bool raid3 = Raid3Allowed(model);
  if (!raid3) set_selectable(buttons[2], false);
  const bool multi = single == 0;
  // RAID 0 is always selectable. RAID 1 needs exactly two members, RAID 3 and 5 at least three,
  // and RAID 3 also adapter support. Single mode leaves only RAID 0, marked in advance.
  set_selectable(buttons[0], true);
  set_selectable(buttons[1], multi && total == 2);
  set_selectable(buttons[2], multi && total >= 3 && raid3);
  set_selectable(buttons[3], multi && total >= 3);
  if (!multi) set_marked(buttons[0], true);
  if (TheWindowManager != nullptr) TheWindowManager->Add(owned.release());

  for (;;) {
    const int answer = wait_for_events(window, {kApply, ANSWER_CANCEL, kit::L_HELP}, ANSWER_CANCEL);
    if (answer == kit::L_HELP) {
      show_help_topic(MAIN_HELP_FILE, kHelpContext);
      continue;
    }
    if (answer != kApply) {
      close_window(window);
      return -1;
    }
    int level = -1;
    // Takes the first button, in order 0, 1, 3, 5, that is both marked and selectable, so a marked
    // but greyed button is ignored.
    for (int i = 0; i < 4 && level < 0; ++i) {
      auto* button = dynamic_cast<kit::UIW_BUTTON*>(buttons[i]);
      if (button != nullptr && button->Selected() && button->Selectable()) level = kLevels[i];
    }
    if (level < 0) {
      message(kNoLevelChosen);
      continue;
    }
    // A stripe refusal keeps the window open for another choice.
    if (!raid3_stripe_ok(record, level)) continue;
    close_window(window);
    // With no drive given, only the level goes back and the caller starts the migration.
    if (channel < 0) return level;
    const auto stripe = static_cast<std::uint8_t>(stripe_code(record));
    // The device number is channel × TARGETS_PER_CHANNEL + target; with 16 targets per channel,
    // channel 1 target 3 gives 19, sent as a byte and in the device list.
    const int device = channel * TARGETS_PER_CHANNEL + target;
    const auto device_byte = static_cast<std::uint8_t>(device);
    // Single mode rebuilds on the drive's own members; otherwise the add request carries the
    // stripe, the value 1 and the added device.
    if (!multi) BeginReconstruction(ld, RECONSTRUCT_ONE_DRIVE, level, {stripe, device_byte}, {device});
    else BeginReconstruction(ld, RECONSTRUCT_ADD, level, {stripe, 1, device_byte}, {device});
    return level;
  }
}
