// Menu items and tool-bar buttons made available or not for the session's access mode and for
// the adapter shown, and the open and save dialogs of the configuration-file commands.
#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/views/adapter_view.h"
#include "platform/kit/backend.h"
#include "platform/kit/list_objects.h"

namespace {

// Items selectable only with full access. Names that Find cannot find are skipped by
// set_selectable's null check.
constexpr const char* kAccessMenuItems[] = {"WIZARD_ITEM", "SAVE_ITEM",    "LOAD_ITEM", "CLEAR_ITEM",
                                            "UPDATE_FIRMWARE", "FLUSH_CACHE", "REBUILD_RATE", "ALARM_CONTROL",
                                            "REBULD_OPT", "FORMAT_OPT",   "TOOLS_OPT", "INIT",
                                            "CONSISTENCY", "CHANGE_CONFIG"};
constexpr const char* kAccessButtons[] = {"BTN_CONFIG", "BTN_RESET", "BTN_RRATE"};

// String numbers for the dialog's filter, title and extension, then the three command codes
// AskFileName accepts.
constexpr int kAnyFileFilter = 611;
constexpr int kConfigFileFilter = 612;
constexpr int kDefaultExtension = 613;
constexpr int kLoadTitle = 614;
constexpr int kSaveTitle = 615;
constexpr int kOpenTitle = 616;
constexpr int kSaveToFile = 15016;
constexpr int kLoadFromFile = 15019;
constexpr int kOpenFile = 15050;

// Sets or clears the non-selectable flag; true when the flag changed.
bool set_selectable(kit::UI_WINDOW_OBJECT* object, bool selectable) {
  // A null object, or one already in the asked state, is left alone and reports false, so callers
  // redisplay only on a change.
  if (object == nullptr || object->Selectable() == selectable) return false;
  const std::uint32_t flags = object->ObjectFlags();
  object->SetObjectFlags(selectable ? flags & ~kit::WOF_NON_SELECTABLE : flags | kit::WOF_NON_SELECTABLE);
  return true;
}

std::string string_of(int number, int max_chars) {
  // Fetches string number with size max_chars + 1; empty without a window manager.
  return TheWindowManager != nullptr ? TheWindowManager->String(number, max_chars + 1) : std::string();
}

}  // namespace

void MainRaidWindow::UpdateAccessMenus(int full) {
  // Only full == 1 enables. Any other value disables the list, yet only 0 disables
  // DISASTER_RECOVERY; full = 2 leaves it as it was.
  for (const char* name : kAccessMenuItems) set_selectable(Find(name), full == 1);
  // With full access the recovery item keeps what the disaster-recovery scan made of it.
  if (full == 0) set_selectable(Find("DISASTER_RECOVERY"), false);
  if (toolBar != nullptr) {
    for (const char* name : kAccessButtons) {
      kit::UI_WINDOW_OBJECT* button = toolBar->Find(name);
      if (button == nullptr) continue;
      set_selectable(button, full == 1);
      // Each button found is told its flags changed, changed or not.
      button->FlagsChanged();
    }
  }
  // The firmware update is never offered.
  set_selectable(Find("UPDATE_FIRMWARE"), false);
  // The window and the tool bar are always asked to show the new states.
  Event(kit::KitEvent(kit::S_SHOW_STATES));
  if (toolBar != nullptr) toolBar->Event(kit::KitEvent(kit::S_SHOW_STATES));
}

void MainRaidWindow::UpdateAlarmMenus() {
  // The low byte of CurrentAdapter indexes Adapter8LdFlags; a nonzero flag disables both RMW
  // items.
  const bool eight_ld = Adapter8LdFlags[CurrentAdapter & 0xFF] != 0;
  for (const char* name : {"RMW_ENABLE", "RMW_DISABLE"}) {
    // S_SHOW_STATES is sent once for each item whose state changed.
    if (set_selectable(Find(name), !eight_ld)) Event(kit::KitEvent(kit::S_SHOW_STATES));
  }
  AdapterView* view = View();
  if (view == nullptr) return;
  const AdapterIdentity& identity = view->model().identity();
  // Only the first OEM's adapters tell whether they have an alarm.
  if (identity.vendor_id != FIRST_OEM_VENDOR_ID) return;
  // Every board of that vendor counts as having an alarm except the silent board id.
  const bool has_alarm = identity.board_id != FIRST_OEM_SILENT_BOARD_ID;
  for (const char* name : {"ALARM_MENU", "SILENT_MENU"}) {
    if (set_selectable(Find(name), has_alarm)) Event(kit::KitEvent(kit::S_SHOW_STATES));
  }
}

int MainRaidWindow::AskFileName(int code, std::string& name) {
  // Any other code, or a backend with no file-dialog service, answers 0 without a dialog.
  if (code != kSaveToFile && code != kLoadFromFile && code != kOpenFile) return 0;
  kit::FileDialogService* dialogs = kit::CurrentBackend().GetServices().fileDialog;
  if (dialogs == nullptr) return 0;
  kit::FileDialogRequest request;
  request.owner = Handle();
  // Opening uses the any-file filter; saving and loading use the configuration filter. The title
  // follows the code.
  request.filter = string_of(code == kOpenFile ? kAnyFileFilter : kConfigFileFilter, 127);
  request.filterIndex = 1;
  request.proposedName = ' ';
  request.title = string_of(code == kSaveToFile ? kSaveTitle : code == kLoadFromFile ? kLoadTitle : kOpenTitle, 63);
  request.defaultExtension = string_of(kDefaultExtension, 31);
  request.save = code == kSaveToFile;
  request.overwritePrompt = code == kSaveToFile;
  // Saving asks before overwriting; loading and opening need an existing file.
  request.fileMustExist = code != kSaveToFile;
  name = ' ';
  // Answers 1 when Run reports success; name holds whatever Run left in it.
  return dialogs->Run(request, name) ? 1 : 0;
}
