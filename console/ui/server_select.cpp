/*
 * Shows the login window and turns its answer into a chosen server. select_server builds the
 * global TheServerList and, unless both a name and a password came in, fills a ServerSelectWindow
 * from it, switches it to local mode when the list is this machine alone, and pumps events until
 * the window leaves the manager. On OK or Cancel the window writes the name, the password and the
 * accepted flag straight into the caller's variables through the pointers it was given. The name
 * is then matched against the list, ignoring case.
 */
#include "console/ui/server_select.h"

#include <strings.h>

#include <memory>

#include "console/access/engine_globals.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/server_list.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/button.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/services.h"

namespace {

// Language string numbers, read through the window manager's String; the flag values go to the
// kit's button, combo and scroll bar constructors as they stand.
constexpr int kChooseServer = 694;
constexpr int kLocalPrompt = 721;
constexpr int kLogInTo = 743;
constexpr int kNoServer = 54;
constexpr int kConsoleCaption = 164;
constexpr std::uint32_t kEntryButtonFlags = 608;
constexpr std::uint32_t kComboFlags = 5;
constexpr std::uint32_t kComboObjectFlags = 16;
constexpr std::uint32_t kScrollObjectFlags = 548;

void set_radio(kit::UIW_WINDOW* window, const char* name, bool selected) {
  if (auto* radio = window->FindAs<kit::UIW_BUTTON>(name)) {
    radio->SetSelected(selected);
    radio->Redisplay();
  }
}

}  // namespace

// Not accepted until OK, so a window closed any other way reports false; full access is shown as
// chosen to match access_ 0.
ServerSelectWindow::ServerSelectWindow(const char* name, std::string* server_name, std::string* password,
                                       bool* accepted)
    : kit::UIW_WINDOW(name), serverName_(server_name), password_(password), accepted_(accepted) {
  *accepted_ = false;
  set_radio(this, "ACCESS_ALL_ACCESS", true);
  set_radio(this, "ACCESS_VIEW_ONLY", false);
}

void ServerSelectWindow::SetServerList(const ServerEntry* entries, int count) {
  kit::UI_WINDOW_OBJECT* prompt = Find("RAID_PRM_1");
  if (prompt != nullptr) prompt->SetText(TheWindowManager->String(kChooseServer));
  // Keeps count + 1 entries; the last has an empty name, and that is what ends the loop below.
  entries_.assign(entries, entries + count + 1);
  if (!serverName_->empty()) {
    if (prompt != nullptr) prompt->SetText(kit::Sprintf(TheWindowManager->String(kLogInTo), {*serverName_}));
  } else {
    // The list to choose from exists only when no server was named: one button per server with its
    // logo, then a vertical scroll bar, with the first server chosen.
    auto combo = std::make_unique<kit::UIW_COMBO_BOX>(1, 3, 27, 4, nullptr, kComboFlags, kComboObjectFlags, 0);
    combo->SetName("CMB_SERVER_SELECT");
    for (int i = 0; entries_[i].name[0] != '\0'; ++i) {
      combo->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, entries_[i].name, kEntryButtonFlags, 0, nullptr, 0,
                                                   entries_[i].logo));
    }
    combo->Add(std::make_unique<kit::UIW_SCROLL_BAR>(kit::Region{}, kit::SBF_VERTICAL, kScrollObjectFlags));
    if (combo->ItemCount() > 0) combo->Choose(combo->Item(0));
    combo_ = Add(std::move(combo));
  }
  apply_prompt_palettes(this);
  if (kit::EventManager* events = kit::EventManager::Current()) {
    kit::KitEvent redisplay(kit::S_REDISPLAY);
    redisplay.target = this;
    events->Put(redisplay);
  }
}

void ServerSelectWindow::SetLocalMode() {
  if (kit::UI_WINDOW_OBJECT* prompt = Find("RAID_PRM_1")) prompt->SetText(TheWindowManager->String(kLocalPrompt));
  // Follows SetServerList: the combo it disables exists only after that, and only when no name was
  // given.
  enable_item(this, "CMB_SERVER_SELECT", false, true);
  if (kit::UI_WINDOW_OBJECT* group = Find("GRP_ACCESS")) {
    for (const char* name : {"STR_PASSWD", "PRM_PASSWD"}) {
      if (kit::UI_WINDOW_OBJECT* object = group->Find(name)) {
        // Where it was on the screen, now in the window's own coordinates.
        const kit::Region in_group = object->GetRegion();
        // Example: a field at 5, 10 in a group whose region starts at 20, 30 ends up at 25, 40 in
        // the window.
        const kit::Region offset = group->GetRegion();
        group->Subtract(object);
        object->SetRegion(kit::Region{in_group.left + offset.left, in_group.top + offset.top,
                                      in_group.right + offset.left, in_group.bottom + offset.top});
        Add(object);
      }
    }
  }
  if (kit::UI_WINDOW_OBJECT* text = Find("TXT_FULL_ACCESS")) {
    // Keeps the text up to and including its last full stop, so "Full access. A password is
    // needed" becomes "Full access."; a text with no full stop is left whole.
    const std::size_t stop = text->Text().rfind('.');
    if (stop != std::string::npos) text->SetText(text->Text().substr(0, stop + 1));
  }
  Event(kit::KitEvent(kit::S_REDISPLAY));
  Event(kit::KitEvent(kit::S_SHOW_STATES));
}

void ServerSelectWindow::FollowAccess() {
  // Access 2, the third choice, selects neither radio and disables the password field as view only
  // does.
  set_radio(this, "ACCESS_ALL_ACCESS", access_ == 0);
  set_radio(this, "ACCESS_VIEW_ONLY", access_ == 1);
  enable_item(this, "STR_PASSWD", access_ == 0, true);
  if (kit::UI_WINDOW_OBJECT* password = Find("STR_PASSWD")) password->Redisplay();
}

void ServerSelectWindow::CloseMe() {
  // This window's close alone, whichever window is in front by then.
  kit::KitEvent close(kit::S_CLOSE);
  close.target = this;
  Put(close);
}

int ServerSelectWindow::Event(const kit::KitEvent& event) {
  // The end of the desktop session (or SIGTERM) before a server was chosen: as Cancel.
  if (event.type == kit::E_RAW && event.message.message == kit::WM_QUERYENDSESSION) {
    return Event(kit::KitEvent(ANSWER_CANCEL));
  }
  switch (event.type) {
    case ACCESS_CHOICE_FULL:
    case ACCESS_CHOICE_VIEW:
    case ACCESS_CHOICE_THIRD:
      access_ = event.type - ACCESS_CHOICE_FULL;
      FollowAccess();
      return event.type;
    case ANSWER_OK: {
      *accepted_ = true;
      // The name passed in is kept when there is no combo. The password is read only for full
      // access, so with view only the caller's password stays as it came.
      if (combo_ != nullptr && combo_->Current() != nullptr) *serverName_ = combo_->Current()->Text();
      if (access_ == 0) {
        const kit::UI_WINDOW_OBJECT* field = Find("STR_PASSWD");
        *password_ = field != nullptr ? field->Text() : "";
      }
      CloseMe();
      return event.type;
    }
    case ANSWER_CANCEL:
      *accepted_ = false;
      *serverName_ = "   ";
      CloseMe();
      return event.type;
    case kit::L_HELP:
      if (kit::HelpService* help = kit::CurrentBackend().GetServices().help) {
        help->Show(TheWindowManager->OwnerHandle(), SELECTION_HELP_FILE, kit::HELP_CONTEXT, SELECTION_HELP_CONTEXT);
      }
      return event.type;
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}

bool select_server(RaidWindowManager* windows, kit::EventManager* events, std::string& server_name,
                   std::string& password, ServerEntry* chosen) {
  // TheServerList is created here and is not deleted here, whatever the outcome.
  TheServerList = new ServerList(server_name.c_str());
  if (!TheServerList->IsAvailable() || TheServerList->Count() == 0) {
    // The box is shown only when no name was given; with a named server only the false return
    // reports the failure.
    if (server_name.empty()) {
      message_box_text(windows, windows->String(kConsoleCaption).c_str(), 2, ANSWER_OK, 0,
                       windows->String(kNoServer).c_str());
    }
    return false;
  }
  // A name and a password together skip the window, and AccessMode is then left as it was.
  if (server_name.empty() || password.empty()) {
    bool accepted = false;
    auto window = std::make_unique<ServerSelectWindow>("SERVER_SELECTION_1", &server_name, &password, &accepted);
    window->SetServerList(TheServerList->Entries(), TheServerList->Count());
    if (TheServerList->IsLocal()) window->SetLocalMode();
    windows->Center(window.get());
    // The end of the session reaches the window from the moment it can be seen.
    kit::CurrentBackend().SetSessionWindow(window->Handle());
    windows->Add(window.get());
    // Until the window has closed (the manager answers S_CLOSE, or S_NO_WINDOW when it was
    // the only one).
    kit::KitEvent event;
    while (windows->Contains(window.get()) && events->Get(event) == 0) windows->Event(event);
    // AccessMode is read before the window is destroyed. If the loop ended on a failed Get while
    // the window was still in the manager, it is taken out first, since it was added by raw
    // pointer.
    kit::CurrentBackend().SetSessionWindow(0);
    AccessMode = static_cast<std::uint8_t>(window->AccessChoice());
    if (windows->Contains(window.get())) windows->Subtract(window.get());
    window.reset();
    if (!accepted) return false;
  }
  // The walk stops at the entry with an empty name; a name not in the list, whether typed or given
  // on the command line, returns false.
  for (const ServerEntry* entry = TheServerList->Entries(); entry->name[0] != '\0'; ++entry) {
    if (::strcasecmp(entry->name, server_name.c_str()) == 0) {
      *chosen = *entry;
      return true;
    }
  }
  return false;
}
