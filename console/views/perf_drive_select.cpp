/*
 * Runs the modal dialog in which the user moves logical drives between an available list and a
 * selected list, working on a private copy of the caller's flag table. The window clamps the drive
 * count and copies the flags when it is constructed, fills both lists from them at S_CREATE, and
 * MoveDrives rewrites a drive's flag each time its item changes lists. run_perf_drive_select sets
 * the title and the limit before it adds the window, waits for OK or Cancel, and copies the flags
 * back only on OK.
 */
#include "console/views/perf_drive_select.h"

#include <memory>

#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/services.h"

namespace {

constexpr char kWindowName[] = "PERF_LOG_DRV_SEL";
constexpr char kAvailableList[] = "PERF_LDSEL_AVAILABLE_LIST";
constexpr char kSelectedList[] = "PERF_LDSEL_SELECTED_LIST";
constexpr char kAddButton[] = "PERF_LDSEL_ADD_BUTTON";
constexpr char kRemoveButton[] = "PERF_LDSEL_REMOVE_BUTTON";
constexpr int kItemWidth = 19;
constexpr std::uint32_t kItemObjectFlags = 0x0804;
constexpr int kDriveLabel = 200;
constexpr int kLimitReachedMessage = 799;
constexpr int kExclamation = 0;
constexpr std::uint32_t kHelpContext = 44;

// List label of logical drive `drive`: the window manager's string 200 formatted with the index;
// with no window manager an empty format is used.
std::string drive_label(int drive) {
  const std::string format = TheWindowManager != nullptr ? TheWindowManager->String(kDriveLabel) : std::string();
  return kit::Sprintf(format, {drive});
}

void redisplay(kit::UIW_VT_LIST* list) {
  if (list != nullptr) list->Redisplay();
}

}  // namespace

PerfDriveItem::PerfDriveItem(int left, int top, int width, std::string_view label, int drive)
    : kit::UIW_STRING(left, top, width, label, 0, 0, kItemObjectFlags), drive_(drive) {}

// Counts below 0 become 0 and counts above PERF_DRIVES become PERF_DRIVES (55 gives 40), so every
// later loop over count_ stays inside the 40-entry tables; the limit starts at that count, so any
// listed drive may be selected.
PerfDriveSelectWindow::PerfDriveSelectWindow(int drive_count, const PerfSelection& flags, int mode)
    : kit::UIW_WINDOW(kWindowName),
      count_(drive_count < 0 ? 0 : (drive_count > PERF_DRIVES ? PERF_DRIVES : drive_count)),
      limit_(count_),
      mode_(mode),
      flags_(flags) {
  // Either list may be missing from the loaded window; BuildLists and MoveDrives then do nothing.
  available_ = FindAs<kit::UIW_VT_LIST>(kAvailableList);
  selected_ = FindAs<kit::UIW_VT_LIST>(kSelectedList);
  if (TheWindowManager != nullptr) TheWindowManager->Center(this);
}

void PerfDriveSelectWindow::SetTitle(const char* text) {
  if (text != nullptr) SetText(text);
}

// Zero keeps the limit at the drive count; any other value also clears multipleItems_, which makes
// BuildLists turn off multiple selection in both lists even when mode_ allows several.
void PerfDriveSelectWindow::SetLimit(int n) {
  if (n == 0) return;
  limit_ = n;
  multipleItems_ = 0;
}

// Only the first count_ entries are written, so the caller's flags past the clamped count keep
// their values.
void PerfDriveSelectWindow::GetSelection(PerfSelection& destination) const {
  for (int d = 0; d < count_; ++d) destination[static_cast<std::size_t>(d)] = flags_[static_cast<std::size_t>(d)];
}

void PerfDriveSelectWindow::BuildLists() {
  if (available_ == nullptr || selected_ == nullptr) return;
  // Counts the selected drives listed so far against limit_: with limit 2 and drives 1, 4 and 7
  // selected, 1 and 4 are listed and 7 keeps its PERF_SELECTED flag.
  int listed_selected = 0;
  for (int d = 0; d < count_; ++d) {
    const std::uint8_t flag = flags_[static_cast<std::size_t>(d)];
    if (flag == PERF_ABSENT) continue;
    if (flag == PERF_AVAILABLE) {
      available_->Add(std::make_unique<PerfDriveItem>(0, 0, kItemWidth, drive_label(d), d));
    } else if (listed_selected < limit_) {
      // Selected drives past the limit stay selected but are listed nowhere.
      selected_->Add(std::make_unique<PerfDriveItem>(0, 0, kItemWidth, drive_label(d), d));
      ++listed_selected;
    }
  }
  // Single-drive mode, or any limit set through SetLimit, leaves each list with one item chosen at
  // a time.
  if (mode_ == 0 || multipleItems_ == 0) {
    for (kit::UIW_VT_LIST* list : {available_, selected_}) {
      list->ClearStatus(kit::WOS_MULTIPLE_SELECTION);
      list->FlagsChanged();
    }
  }
  redisplay(available_);
  redisplay(selected_);
}

void PerfDriveSelectWindow::SetButtonSelectable(const char* name, bool selectable) {
  kit::UI_WINDOW_OBJECT* button = Find(name);
  if (button == nullptr) return;
  const std::uint32_t flags = button->ObjectFlags();
  button->SetObjectFlags(selectable ? flags & ~kit::WOF_NON_SELECTABLE : flags | kit::WOF_NON_SELECTABLE);
  button->FlagsChanged();
}

int PerfDriveSelectWindow::MoveDrives(bool to_selected, bool all) {
  // Moving all drives is refused in single-drive mode before the lists or the limit are looked at.
  if (mode_ == 0 && all) return PERF_MOVE_REFUSED;
  if (available_ == nullptr || selected_ == nullptr) return PERF_MOVE_NOTHING;
  kit::UIW_VT_LIST* source = to_selected ? available_ : selected_;
  kit::UIW_VT_LIST* target = to_selected ? selected_ : available_;
  // The limit is tested once, before the move: adding all passes it.
  if (to_selected && selected_->ItemCount() >= limit_) {
    message_box_id(TheWindowManager, nullptr, kExclamation, ANSWER_OK, 0, kLimitReachedMessage);
    return PERF_MOVE_NOTHING;
  }
  bool moved = false;
  // Each item the user selected, or every item when `all` is set, is taken from its source, loses
  // its selected and current marks and goes into the target, and its drive's flag follows the list
  // it is now in.
  for (kit::UI_WINDOW_OBJECT* object : source->Items()) {
    auto* item = dynamic_cast<PerfDriveItem*>(object);
    if (item == nullptr || !(all || item->HasStatus(kit::WOS_SELECTED))) continue;
    source->Subtract(item);
    item->ClearStatus(kit::WOS_SELECTED | kit::WOS_CURRENT);
    target->Add(item);
    flags_[static_cast<std::size_t>(item->DriveIndex())] = to_selected ? PERF_SELECTED : PERF_AVAILABLE;
    moved = true;
    // In single-drive mode the buttons follow the last move: after an add only Remove stays
    // usable, after a remove only Add.
    if (mode_ == 0) {
      SetButtonSelectable(kAddButton, !to_selected);
      SetButtonSelectable(kRemoveButton, to_selected);
    }
  }
  // Nothing was chosen in the source list, so neither list is redisplayed.
  if (!moved) return PERF_MOVE_NOTHING;
  redisplay(available_);
  redisplay(selected_);
  return PERF_MOVE_DONE;
}

int PerfDriveSelectWindow::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case kit::S_CREATE: {
      // BuildLists runs after the base window has handled the creation, and the base window's
      // answer is the one returned.
      const int answer = kit::UIW_WINDOW::Event(event);
      BuildLists();
      return answer;
    }
    // Button events are answered with their own type; MoveDrives' result, a refusal included, is
    // not passed on.
    case EV_PERF_ADD:
      MoveDrives(true, false);
      return event.type;
    case EV_PERF_REMOVE:
      MoveDrives(false, false);
      return event.type;
    case EV_PERF_ADD_ALL:
      MoveDrives(true, true);
      return event.type;
    case EV_PERF_HELP:
      // Help opens only when the backend offers a help service and a window manager exists.
      if (kit::HelpService* help = kit::CurrentBackend().GetServices().help; help != nullptr && TheWindowManager != nullptr) {
        help->Show(TheWindowManager->OwnerHandle(), MAIN_HELP_FILE, kit::HELP_CONTEXT, kHelpContext);
      }
      return event.type;
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}

int run_perf_drive_select(int drive_count, PerfSelection& flags, RaidWindowManager* windows, int limit, int mode,
                          const char* title, kit::UIW_WINDOW** shown) {
  // The window is owned here and deleted on return, whichever way the dialog ended.
  auto window = std::make_unique<PerfDriveSelectWindow>(drive_count, flags, mode);
  // A dialog that failed to load, or a missing window manager, answers 0 without showing anything
  // or touching `flags`.
  if (!window->Loaded() || windows == nullptr) return 0;
  window->SetTitle(title);
  window->SetLimit(limit);
  windows->Add(window.get());
  // `shown` points to the dialog only while wait_for_events runs, so its owner can close it from
  // outside.
  if (shown != nullptr) *shown = window.get();
  const int answer = wait_for_events(window.get(), {EV_PERF_OK, EV_PERF_CANCEL});
  if (shown != nullptr) *shown = nullptr;
  if (answer == EV_PERF_OK) window->GetSelection(flags);
  // When the wait ended because the window had already left the manager, it is not subtracted a
  // second time.
  if (answer != kit::S_WINDOW_LEFT) windows->Subtract(window.get());
  return answer == EV_PERF_OK ? 1 : 0;
}
