#include "console/shell/server_list_pane.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "adapter/server_entry.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "console/access/request_target.h"
#include "console/ui/busy_wait.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/server_list.h"
#include "console/ui/server_select.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/operation_flows.h"
#include "platform/kit/button.h"
#include "platform/kit/event_codes.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"

namespace {

// Below the tool bar, which the kit does not count out of the window's lines.
constexpr int kPaneColumn = 2, kPaneLine = 2, kPaneWidth = 27, kPaneHeight = 4;
constexpr std::uint32_t kComboFlags = 5, kComboObjectFlags = 16;
constexpr std::uint32_t kItemButtonFlags = 608;
constexpr std::uint32_t kScrollObjectFlags = 548;
constexpr int kAdapterCountRequest = 49;
constexpr int kAlarmStateRequest = 57;
constexpr int kSeverityExclamation = 0;
constexpr int kSeverityInformation = 3;
constexpr int kRequestFailed = 14;
constexpr int kNoServer = 54;
constexpr int kNoAdapters = 86;
constexpr int kOperationRunning = 45;
constexpr int kCloseFailed = 95;
constexpr int kSwitchCaption = 162;
constexpr int kNoSessionAgain = 920;
// The box of a server the registration server no longer lists.
constexpr int kDroppedText = 161, kDroppedCaption = 315;
// The per-adapter tables of the console hold twelve adapters.
constexpr int kAdapterLimit = 12;

std::string language_string(int number) {
  return TheWindowManager != nullptr ? TheWindowManager->String(number) : std::string();
}

// A pick carries the name picked: a refill of the list (the refresh of a drop-down opened
// before the pick is handled) makes the server in use current again, and the items anew.
int put_server_picked(kit::UI_WINDOW_OBJECT* item, kit::KitEvent& event, int code) {
  event.text = item->Text();
  event.object = nullptr;
  if (TheEventManager != nullptr) TheEventManager->Put(event);
  return code;
}

}  // namespace

ServerListPane::ServerListPane(MainRaidWindow& owner)
    : kit::UIW_COMBO_BOX(kPaneColumn, kPaneLine, kPaneWidth, kPaneHeight, nullptr, kComboFlags, kComboObjectFlags, 0),
      owner_(owner) {
  Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, "", kItemButtonFlags, 0, nullptr, 0, "dummyWhite"));
  Add(std::make_unique<kit::UIW_SCROLL_BAR>(kit::Region{}, kit::SBF_VERTICAL, kScrollObjectFlags));
  view_ = std::make_unique<AdapterView>(owner_);
  owner_.Add(view_.get());
}

ServerListPane::~ServerListPane() { Detach(); }

void ServerListPane::Detach() {
  if (!view_) return;
  owner_.AttachTracker(nullptr);
  view_->DestroyTrees();
  if (view_->Parent() == &owner_) owner_.Subtract(view_.get());
  view_.reset();
}

void ServerListPane::Fill(const ServerEntry* entries, const std::string& name) {
  serverName_ = name;
  DestroyItems();
  int index = 0, current = -1;
  for (; entries != nullptr && entries[index].name[0] != '\0'; ++index) {
    if (current < 0 && ::strcasecmp(entries[index].name, name.c_str()) == 0) current = index;
    Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, entries[index].name, kItemButtonFlags, 0, put_server_picked,
                                          EV_SERVER_PICKED, entries[index].logo));
  }
  if (current < 0) current = index;
  SetCurrent(Item(current));
  SetText(Item(current) != nullptr ? Item(current)->Text() : std::string());
  owner_.currentServer = current;
}

void ServerListPane::ShowServer(const std::string& name) {
  for (kit::UI_WINDOW_OBJECT* item : Items()) {
    if (item->Text() != name) continue;
    SetCurrent(item);
    SetText(item->Text());
    break;
  }
  Redisplay();
}

int ServerListPane::WaitForWord(int code, int param, std::int32_t* value) {
  RequestBlock block;
  block.data = value;
  block.status = REQUEST_PENDING;
  return post_and_wait(owner_.Queue(), kit_event_pump(), code, param, store_request_status, &block);
}

void ServerListPane::Connect(const char* server, ServerEntry* entries) {
  Fill(entries, server);
  Redisplay();
  std::int32_t count = 0;
  if (WaitForWord(kAdapterCountRequest, 0, &count) != 0) {
    message_box_id(TheWindowManager, nullptr, kSeverityExclamation, ANSWER_OK, 0, kRequestFailed, kNoServer);
    engine_services().EndProcess(0);
    return;
  }
  owner_.adapterCount = std::clamp<std::int32_t>(count, 0, kAdapterLimit);
  if (owner_.adapterCount == 0) {
    message_box_id(TheWindowManager, nullptr, kSeverityExclamation, ANSWER_OK, 0, kNoAdapters);
    close_session(&owner_);
    exit_console();
    return;
  }
  // No change poll while the adapter is read and scanned, as during a refresh.
  const std::uint8_t poll_state = PollState;
  PollState = POLL_BUSY;
  begin_busy(TheEventManager, TheWindowManager);
  view_->Load(owner_.adapterCount);
  end_busy(TheEventManager, TheWindowManager);
  PollState = poll_state;
  std::int32_t alarm = 0;
  const int alarm_read = WaitForWord(kAlarmStateRequest, CurrentAdapter, &alarm);
  owner_.ShowAlarmState(alarm_read, alarm);
  view_->Redisplay();
}

int ServerListPane::Event(const kit::KitEvent& event) {
  if (event.type == kit::E_RAW && event.message.message == kit::WM_COMMAND &&
      (event.message.wParam >> 16) == kit::CBN_DROPDOWN) {
    const int answer = kit::UIW_COMBO_BOX::Event(event);
    RefreshList();
    return answer;
  }
  if (event.type == EV_SERVER_PICKED) {
    ServerPicked(event.text);
    return event.type;
  }
  return kit::UIW_COMBO_BOX::Event(event);
}

void ServerListPane::RefreshList() {
  if (TheServerList == nullptr) return;
  if (!TheServerList->Refresh()) {
    // The open server has left the registration server's list.
    engine_services().ShowStringBox(kDroppedText, kDroppedCaption, BoxStyle::StopOkSystem);
    engine_services().EndProcess(1);
    return;
  }
  owner_.CopyServerEntries();
  Fill(owner_.ServerEntries(), serverName_);
  Redisplay();
}

bool ServerListPane::AskLogin(const std::string& server, int& access, std::string& password) {
  std::string name, typed;
  bool accepted = false;
  auto* window = new ServerSelectWindow("SERVER_SELECTION_2", &name, &typed, &accepted);
  // The login names the server it is for.
  if (kit::UI_WINDOW_OBJECT* prompt = window->Find("RAID_PRM_LOGIN")) {
    prompt->SetText(kit::Sprintf(prompt->Text(), {server}));
  }
  apply_prompt_palettes(window);
  TheWindowManager->Center(window);
  TheWindowManager->Add(window);
  int answer = 0;
  while (answer != ANSWER_OK && answer != ANSWER_CANCEL && answer != -1) {
    answer = wait_for_events(window, {ANSWER_OK, ANSWER_CANCEL, ACCESS_CHOICE_FULL, ACCESS_CHOICE_VIEW});
    if (answer == ACCESS_CHOICE_FULL || answer == ACCESS_CHOICE_VIEW) window->Event(kit::KitEvent(answer));
  }
  if (answer == ANSWER_OK) {
    access = window->AccessChoice();
    const kit::UI_WINDOW_OBJECT* field = window->Find("STR_PASSWD");
    password = access == 0 && field != nullptr ? field->Text() : std::string();
  }
  if (TheWindowManager->Contains(window)) TheWindowManager->Subtract(window);
  delete window;
  return answer == ANSWER_OK;
}

void ServerListPane::ServerPicked(const std::string& chosen) {
  // One login at a time: a pick while the console logs in (at its start, or in a switch that
  // waits for its login or is under way) starts no second one.
  // Nor while a command awaits its server's answer: it goes on with the server it was given for.
  if (owner_.LoggingIn() || owner_.OperationRunning() || command_wait_under_way()) {
    message_box_id(TheWindowManager, nullptr, kSeverityInformation, ANSWER_OK, 0, kOperationRunning);
    return ShowServer(switchingTo_.empty() ? serverName_ : switchingTo_);
  }
  // Until the console is on one server again the session open may be another server's than
  // the view's: the tracker asks nothing, and then starts afresh for the server shown (after
  // a switch, once the main window shows the new server).
  owner_.Tracker().Hold();
  owner_.SetLoggingIn(true);
  switchingTo_ = chosen;
  const bool switching = SwitchTo(chosen);
  switchingTo_.clear();
  if (switching) return;  // the main window's switch ends the login
  owner_.Tracker().Reset();
  owner_.SetLoggingIn(false);
}

void ServerListPane::EndWithoutSession() {
  show_connection_lost();
  EndConsole();
}

void ServerListPane::EndConsole() {
  close_session(nullptr);
  engine_services().EndProcess(ExitCodeFlags);
}

bool ServerListPane::SwitchTo(const std::string& chosen) {
  int access = 0;
  std::string password;
  if (owner_.SaveAndExit() == 0 || !AskLogin(chosen, access, password) || TheServerList == nullptr) {
    ShowServer(serverName_);
    return false;
  }
  // Every window that waits ends before the session does: its caller goes on with no answer
  // and sends nothing, neither to this server nor to the next one.
  end_waiting_windows();
  const std::string caption = language_string(kSwitchCaption);
  if (!TheServerList->Close()) {
    // The session is gone all the same (the server did not answer): the console has none to go
    // on with, as after a lost connection.
    message_box_id(TheWindowManager, caption.c_str(), kSeverityExclamation, ANSWER_OK, 0, kCloseFailed);
    EndWithoutSession();
    return false;
  }
  const std::uint8_t previous_access = AccessMode;
  AccessMode = static_cast<std::uint8_t>(access);
  if (!TheServerList->OpenByName(chosen.c_str(), password.c_str(), nullptr)) {
    // The pane names the server the console goes back to, while it tells and asks about it.
    ShowServer(serverName_);
    TheServerList->SayOpenFailed(chosen, caption.c_str(), kSeverityExclamation);
    AccessMode = previous_access;
    if (!TheServerList->OpenByName(serverName_.c_str(), "", nullptr)) {
      // Its login was cancelled or refused (or the server no longer answers): no connection
      // was lost, the console has no session to go on with.
      const std::string text = kit::Sprintf(language_string(kNoSessionAgain + 1), {serverName_});
      message_box_text(TheWindowManager, caption.c_str(), kSeverityExclamation, ANSWER_OK, 0, text.c_str());
      EndConsole();
      return false;
    }
    // The session close sent the requests to adapter 0: back to the adapter the view shows.
    if (view_) CurrentAdapter = view_->AdapterIndex();
    aim_requests_at_current_target();
    // The windows open show this server and adapter still: they go on with the new session.
    TheWindowManager->AimWindowsAtCurrentTarget();
    // The close dropped every queued request, the progress polls with them.
    FollowShownRunsAgain();
    // The list as it is now: without a server that could not be reached.
    owner_.CopyServerEntries();
    Fill(owner_.ServerEntries(), serverName_);
    Redisplay();
    return false;
  }
  Redisplay();
  serverName_ = chosen;
  kit::KitEvent ev_switch(EV_SWITCH_SERVER);
  ev_switch.text = chosen;
  ev_switch.target = &owner_;
  Put(ev_switch);
  return true;
}
