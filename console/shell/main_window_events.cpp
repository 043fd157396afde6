// The main window's dispatch: raw messages offered to the adapter view's lists first, then the
// main window's own raw messages, then the gate of a login under way, the view-only gate and the
// gate of an unread configuration, then the event codes.
#include <algorithm>
#include <iterator>
#include <string>

#include "adapter/adapter_records_misc.h"
#include "console/access/engine_globals.h"
#include "console/commands/read_configuration_gate.h"
#include "console/config/model_queries.h"
#include "console/ui/busy_wait.h"
#include "console/ui/conversions.h"
#include "console/shell/main_raid_window.h"
#include "console/shell/main_window_wizard.h"
#include "console/views/about_window.h"
#include "console/views/progress_hosts.h"
#include "console/views/rebuild_rate_window.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/shell/server_list_pane.h"
#include "console/trees/tree_events.h"
#include "console/ui/view_only_gate.h"
#include "console/views/adapter_view.h"
#include "console/views/adapter_windows.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"

namespace {

// The numbers through kInformation go to message_box_id. kWarning and kInformation fill its third
// argument. kNoLogicalDrives, kNotAvailable, kDevicePending and kOperationRunning fill its last
// argument, the message shown.
constexpr int kNoLogicalDrives = 12;
constexpr int kNotAvailable = 8;
constexpr int kDevicePending = 90;
constexpr int kWarning = 0;
constexpr int kInformation = 3;
// String numbers that ToggleMenuText fetches through TheWindowManager->String to relabel a menu
// item; each pair gives the on and the off label of one switch.
constexpr int kSpeakerOn = 179;
constexpr int kSpeakerOff = 180;
constexpr int kAlarmOff = 181;
constexpr int kAlarmOn = 182;
constexpr int kBalloonOn = 183;
constexpr int kBalloonOff = 184;
// Request numbers posted on requestQueue. The alarm pair follows the new alarmOn value in case
// 15092; the silence request goes out in case 15093 with adapter argument 0.
constexpr int kAlarmOnRequest = 58;
constexpr int kAlarmOffRequest = 59;
constexpr int kSilenceRequest = 60;
// Command returns these codes at once, before any of its handlers sees them.
constexpr int kNoActionCodes[] = {14003, 14004, 15070, 16020, 20025, 21070, 21082, 21083, 21084, 27602};
constexpr int kOperationRunning = 45;
// What the user may still do in the window while the console logs in: help, the about window,
// the two views and the exit.
constexpr int kOfferedWhileLoggingIn[] = {kit::L_HELP, 20010, 20020, EV_SHOW_LOGICAL_VIEW, EV_SHOW_PHYSICAL_VIEW,
                                          EV_EXIT};

// Completion callback posted along with each request block. The block is freed here when the
// callback runs; the poster deletes it itself only when post_request answers below 0.
void free_block(int, int, RequestBlock* block) { delete block; }

// Linear scan; true only for the ten codes in kNoActionCodes.
bool is_no_action(int code) {
  for (int no_action : kNoActionCodes) {
    if (code == no_action) return true;
  }
  return false;
}

// A command the user gave in the window: an item of its menus, tool bar, channel buttons or
// adapter box chosen (the event names the object), or a line of its trees chosen, opened or
// dropped on. The window's own events (a switch, a notification, a view it shows) name none.
bool is_users_command(const kit::KitEvent& event) {
  // Non-positive types, raw messages and key presses are never refused while logging in.
  if (event.type <= 0 || event.type == kit::E_RAW || event.type == kit::E_KEY) return false;
  // Codes in kOfferedWhileLoggingIn pass the gate even when they name an object, as help chosen
  // from the menu does.
  if (std::find(std::begin(kOfferedWhileLoggingIn), std::end(kOfferedWhileLoggingIn), event.type) !=
      std::end(kOfferedWhileLoggingIn)) {
    return false;
  }
  switch (event.type) {
    case EVENT_LD_PROPERTIES:
    case EVENT_LD_MENU:
    case EVENT_DRIVE_MENU:
    case EVENT_ADAPTER_PROPERTIES:
    case EVENT_DRIVE_TO_LD:
    case EVENT_CHANNEL_PROPERTIES:
    case EVENT_DRIVE_PROPERTIES:
    case EVENT_DRIVE_TO_ARRAY:
    case EVENT_DRIVE_TO_HOT_SPARES:
      return true;
    case E_RATE_DIALOG_ENDED:  // the rate window closed without a choice: nothing to refuse
      return false;
    default:
      // Any other code counts as the user's only when the event names an object, so the same code
      // passes when the window sends it and is refused when a menu item sends it.
      return event.object != nullptr;
  }
}

}  // namespace

// Spins the kit pump until the block leaves REQUEST_PENDING or PumpOnce answers false. Without
// either manager it returns at once, even if the block is still pending. The block must not be
// null.
void pump_until_done(RequestBlock* block, bool wake, bool poll) {
  if (TheEventManager == nullptr || TheWindowManager == nullptr) return;
  KitEventPump pump(wake, poll);
  while (block->status == REQUEST_PENDING && pump.PumpOnce()) {
  }
}

int MainRaidWindow::Event(const kit::KitEvent& event) {
  // A parent resize is answered with S_WAKE before any gate.
  if (event.type == kit::S_PARENT_SIZED) return kit::S_WAKE;
  kit::KitEvent current = event;
  if (event.type == kit::E_RAW) {
    if (AdapterView* view = View()) {
      // -1 means no drive list or tree took the message; any other value becomes the window's
      // answer and ends the dispatch.
      const int answer = view->OfferRawMessage(event.message.message, event.message.wParam, event.message.lParam);
      if (answer != -1) return answer;
    }
    bool handled = false;
    const int answer = RawMessage(event, handled);
    if (handled) return answer;
    // The window's own commands are popup-menu choices; a child's go to the child.
    if (event.message.message == kit::WM_COMMAND && event.message.window == Handle()) {
      // The translation puts an event of its own when the command passes its gates, so this
      // message itself stops here.
      TranslateMenuCommand(event.message.wParam);
      return kit::WM_COMMAND;
    }
  }
  // The three gates run in this order, and a refused event returns its own type, so Command never
  // sees it. A gate answering 0 means refused. Raw messages left unhandled above also come down
  // here, with type E_RAW.
  if (RefusedWhileLoggingIn(current)) return current.type;
  if (CheckViewOnly(TheWindowManager, current.type) == 0) return current.type;
  // Without a view the configuration gate gets a null model.
  if (CheckReadConfiguration(View() != nullptr ? &View()->model() : nullptr, current.type) == 0) return current.type;
  return Command(current);
}

// Refuses only while loggingIn is set and the event is the user's. It hides the balloon and shows
// kOperationRunning; true tells Event to stop.
bool MainRaidWindow::RefusedWhileLoggingIn(const kit::KitEvent& event) {
  if (!loggingIn || !is_users_command(event)) return false;
  HideBalloon();
  message_box_id(TheWindowManager, nullptr, kInformation, ANSWER_OK, 0, kOperationRunning);
  // The adapter box names the adapter shown again.
  AdapterView* view = View();
  // The box is set back to the item at AdapterIndex, text included, so it keeps naming the adapter
  // loaded. A null item leaves the text empty.
  if (event.type == E_ADAPTER_CHOSEN && view != nullptr) {
    kit::UI_WINDOW_OBJECT* shown = view->Item(view->AdapterIndex());
    view->SetCurrent(shown);
    view->SetText(shown != nullptr ? shown->Text() : std::string());
    view->Redisplay();
  }
  return true;
}

// handled starts true and stays so in every case that returns. A break falls through to handled =
// false, and Event then carries on with the gates.
int MainRaidWindow::RawMessage(const kit::KitEvent& event, bool& handled) {
  handled = true;
  switch (event.message.message) {
    case kit::WM_TIMER:
      // The main timer is the window's own: its tick has no command and no native handling,
      // so twice a second it goes no further.
      if (event.message.wParam != MAIN_TIMER_ID) break;
      Timer();
      return 0;
    case kit::WM_POWERBROADCAST:
      PowerBroadcast(event.message.wParam);
      return 1;
    case kit::WM_QUERYENDSESSION:
      // QueryEndSession runs, but the message counts as unhandled and still goes on to the gates
      // and Command.
      QueryEndSession();
      break;
    case kit::WM_MOUSEMOVE:
      // Mouse moves go straight to the base handler and skip the gates.
      return ConsoleWindow::Event(event);
    default:
      break;
  }
  handled = false;
  return 0;
}

// The handlers are tried in a fixed order, and the first that claims a code ends the search. A
// code claimed early never reaches a later handler, so moving a case between handlers can change
// what it does.
int MainRaidWindow::Command(const kit::KitEvent& event) {
  const int code = event.type;
  if (is_no_action(code)) return code;
  bool handled = false;
  int answer = WindowCommand(event, handled);
  if (handled) return answer;
  answer = PopupCommand(event, handled);
  if (handled) return answer;
  // The wizard host and the configuration commands answer a bool, and Command returns the code
  // when either takes it.
  if (wizardHost->Handle(event)) return code;
  if (configCommands.Handle(event)) return code;
  answer = DriveCommand(event, handled);
  if (handled) return answer;
  answer = PropertyCommand(event, handled);
  if (handled) return answer;
  switch (code) {
    case EV_EXIT:
    {
      // The same as the close box: the main loop asks MayExit before it ends.
      kit::KitEvent close(kit::S_CLOSE);
      // The close event is aimed at this window and put, not handled here.
      close.target = this;
      Put(close);
      return code;
    }
    case EV_FLUSH_CACHE:
      FlushCache();
      return code;
    case EV_SWITCH_SERVER:
      // event.text carries the chosen server's name.
      SwitchToChosenServer(event.text);
      return code;
    case EV_SERVER_PICKED:
      // With no pane the picked server is dropped, but the code is still reported as handled.
      if (pane != nullptr) pane->Event(event);
      return code;
    case E_ADAPTER_CHOSEN:
      if (AdapterView* view = View()) view->Event(event);
      return code;
    default:
      // Codes that no handler claims go to the base window.
      return ConsoleWindow::Event(event);
  }
}

// handled is set up front; only the default case clears it, and every case returns its code.
int MainRaidWindow::WindowCommand(const kit::KitEvent& event, bool& handled) {
  handled = true;
  RaidWindowManager* windows = TheWindowManager;
  AdapterView* view = View();
  const int code = event.type;
  switch (code) {
    case kit::L_HELP:
    case 20010:
      // Help shows only when the backend offers a help service. It is owned by the window
      // manager's owner handle, else by this window.
      if (kit::HelpService* help = kit::CurrentBackend().GetServices().help) {
        help->Show(windows != nullptr ? windows->OwnerHandle() : Handle(), MAIN_HELP_FILE, kit::HELP_CONTENTS, 0);
      }
      return code;
    case 20020:
      if (windows != nullptr) windows->Add(new AboutWindow(ABOUT_WINDOW_NAME));
      return code;
    case E_SHOW_REBUILD_HOST:
    case E_SHOW_INITIALIZE_HOST:
    case E_SHOW_CHECK_HOST:
    case E_SHOW_PERFORMANCE_HOST:
    case E_SHOW_DIAGNOSTICS_HOST:
    case E_SHOW_RECONSTRUCTION_HOST:
    case E_SHOW_BACKGROUND_INIT_HOST:
      bring_progress_host_to_front(code);
      return code;
    case 15013:
    case 15014:
      HideBalloon();
      // 15013 shows the configuration and 15014 prints it. Both need a view with at least one
      // logical drive; otherwise the warning kNoLogicalDrives is shown.
      if (view != nullptr && view->model().LogicalDriveCount() != 0) {
        if (code == 15013) {
          show_configuration(*view, nullptr, pane->ServerName());
        } else {
          print_configuration(*view);
        }
      } else {
        message_box_id(windows, nullptr, kWarning, ANSWER_OK, 0, kNoLogicalDrives);
      }
      return code;
    case 15050: {
      HideBalloon();
      std::string name;
      // Runs the open dialog that AskFileName builds for 15050.
      AskFileName(code, name);
      return code;
    }
    case 15060:
      if (view != nullptr) show_adapter_properties(*view);
      return code;
    case 20535:
      HideBalloon();
      // rawCode carries the channel whose information is shown.
      if (view != nullptr) view->ShowChannelInfo(event.rawCode);
      return code;
    case 15100:
      SwitchPerformanceMonitor();
      return code;
    case EV_SHOW_LOGICAL_VIEW:
    case EV_SHOW_PHYSICAL_VIEW: {
      const bool logical = code == EV_SHOW_LOGICAL_VIEW;
      // Both buttons are set so that only one is selected, and FlagsChanged redraws each. The tree
      // switches only when a view and its tree exist; the buttons change anyway.
      logicalViewButton->SetSelected(logical);
      physicalViewButton->SetSelected(!logical);
      physicalViewButton->FlagsChanged();
      logicalViewButton->FlagsChanged();
      if (view != nullptr && view->ConfigTree() != nullptr) view->ConfigTree()->ShowView(logical ? VIEW_LOGICAL : VIEW_PHYSICAL);
      return code;
    }
    case 15090:
      // Flips between 0 and 1. The test sound plays only when turning on, and only if the backend
      // offers a sound service.
      speakerOn = speakerOn != 0 ? 0 : 1;
      ToggleMenuText("SPEAKER_SOUND", speakerOn != 0 ? kSpeakerOn : kSpeakerOff);
      if (speakerOn != 0) {
        if (kit::SoundService* sound = kit::CurrentBackend().GetServices().sound) sound->PlaySync("sound.wav");
      }
      return code;
    case 15092: {
      // The flag and the label change before the request is posted, for CurrentAdapter.
      alarmOn = alarmOn != 0 ? 0 : 1;
      ToggleMenuText("ALARM_MENU", alarmOn != 0 ? kAlarmOn : kAlarmOff);
      auto* block = new RequestBlock();
      block->release = delete_request_block;
      if (requestQueue->post_request(alarmOn != 0 ? kAlarmOnRequest : kAlarmOffRequest, CurrentAdapter, free_block,
                                     block) < 0) {
        delete block;
      }
      return code;
    }
    case 15093: {
      auto* block = new RequestBlock();
      block->release = delete_request_block;
      if (requestQueue->post_request(kSilenceRequest, 0, free_block, block) < 0) delete block;
      return code;
    }
    case 15105:
      // Turning balloon help off also hides any balloon already shown.
      BalloonHelpOn = BalloonHelpOn != 0 ? 0 : 1;
      if (BalloonHelpOn == 0) HideBalloon();
      ToggleMenuText("BALLOON_HELP", BalloonHelpOn != 0 ? kBalloonOn : kBalloonOff);
      return code;
    case 16050:
    case 16060:
      // Both codes show kNotAvailable; only 16050 hides the balloon first.
      if (code == 16050) HideBalloon();
      message_box_id(windows, nullptr, kInformation, ANSWER_OK, 0, kNotAvailable);
      return code;
    default:
      handled = false;
      return code;
  }
}

void MainRaidWindow::ShowAlarmState(int status, std::int32_t cell) {
  // Learning the state changes nothing on the adapter. A silenced alarm is still on; one whose
  // state could not be read (no answer reads as the query's 3) shows off.
  alarmOn = status == 0 && (cell == ALARM_ON || cell == ALARM_SILENCED) ? 1 : 0;
  ToggleMenuText("ALARM_MENU", alarmOn != 0 ? kAlarmOn : kAlarmOff);
}

void MainRaidWindow::ToggleMenuText(const char* item, int string_number) {
  kit::UI_WINDOW_OBJECT* object = Find(item);
  // Does nothing when the item is missing or there is no window manager.
  if (object == nullptr || TheWindowManager == nullptr) return;
  const std::string text = TheWindowManager->String(string_number);
  object->Information(kit::I_SET_TEXT, const_cast<char*>(text.c_str()));
}

// Opens the right-click menus: 12107 for a logical drive, 12108 for a device or sub-item, 16201 to
// 16203 for the channel buttons.
int MainRaidWindow::PopupCommand(const kit::KitEvent& event, bool& handled) {
  handled = true;
  const int code = event.type;
  AdapterView* view = View();
  // Only the menus ask where the mouse is: the question costs a round trip to the display.
  auto cursor_at = [] {
    kit::CursorService* cursor = kit::CurrentBackend().GetServices().cursor;
    return cursor != nullptr ? cursor->CursorPosition() : kit::Point{};
  };
  switch (code) {
    case 12107: {
      // No menu works on a configuration that is being re-read.
      if (ProgressPollingAllowed == 0 || view == nullptr) return code;
      const int n = event.rawCode;
      const AdapterModel& model = view->model();
      const int count = model.LogicalDriveCount();
      // n is the zero-based drive index from rawCode; an index past the last drive is ignored.
      if (n >= count) return code;
      // For example, with 4 drives, n = 3 and LdCountChanged answering 1 the kind is 3; n = 2
      // gives 2.
      const int kind = n + 1 == count && model.LdCountChanged() == 1 ? 3 : 2;
      HideBalloon();
      ShowPopup(BuildLogicalDriveMenu(kind, n, CurrentMenuFacts(*view)), cursor_at());
      // This is set after the menu closes. That is in time, because the choice was only put on the
      // queue, and its WM_COMMAND comes back through Event later.
      popupTarget = n;
      return code;
    }
    case 12108: {
      if (ProgressPollingAllowed == 0 || view == nullptr) return code;
      const bool has_record = event.object != nullptr;
      // When the event names an object, record[3] holds the sub-item. -1 takes the device branch
      // below.
      popupSubItem = has_record ? event.record[3] : -1;
      const int channel = event.rawCode;
      if (popupSubItem >= 0) {
        popupTarget = channel;
        ShowPopup(BuildSubItemMenu(channel, event.value, popupSubItem), cursor_at());
      } else {
        const int target = ld_number_of_icon(event.value);
        const int lun = has_record ? event.record[2] : 0;
        // The device slot is the channel and target's index plus the LUN.
        const int type = view->model().current().device[device_index(channel, target) + lun].type;
        if (type == DEV_TYPE_NONE || type == DEV_TYPE_ADAPTER) return code;
        if (IsDevicePending(channel, target) != 0) {
          message_box_id(TheWindowManager, nullptr, kInformation, ANSWER_OK, 0, kDevicePending);
          return code;
        }
        // Packs channel and target into one number: channel 2, target 5 gives 37.
        popupTarget = channel * 16 + target;
        popupLun = lun;
        const bool enclosure = type == DEV_TYPE_PROCESSOR || type == DEV_TYPE_ENCLOSURE;
        ShowPopup(enclosure ? BuildEnclosureMenu(channel, target) : BuildDriveMenu(channel, target, lun, CurrentMenuFacts(*view)),
                  cursor_at());
      }
      // Runs after either kind of menu.
      PurgeQueuedDriveMenus();
      return code;
    }
    case 16201:
    case 16202:
    case 16203: {
      // Buttons 16201 to 16203 map to channels 0 to 2.
      popupTarget = code - 16201;
      kit::Point under{};
      if (event.object != nullptr && event.object->GetPeer() != nullptr) {
        const kit::Region button = event.object->GetPeer()->WindowRect();
        // The menu opens under the middle of the button: left 10, right 50 and bottom 30 give (30,
        // 30). Without a peer it opens at the default point.
        under = kit::Point{(button.left + button.right) / 2, button.bottom};
      }
      ShowPopup(BuildChannelMenu(popupTarget), under);
      return code;
    }
    default:
      handled = false;
      return code;
  }
}

// Shows nothing without a popup service or entries. Track answers 0 when nothing was chosen. A
// choice is put as a raw WM_COMMAND to this window, so it comes back through Event's raw branch
// and the gates of TranslateMenuCommand.
void MainRaidWindow::ShowPopup(const std::vector<kit::PopupEntry>& entries, kit::Point at) {
  kit::PopupMenuService* popups = kit::CurrentBackend().GetServices().popupMenu;
  if (popups == nullptr || entries.empty()) return;
  const std::uint32_t command = popups->Track(Handle(), at, entries);
  if (command == 0) return;
  kit::KitEvent chosen = kit::RawEvent(Handle(), kit::WM_COMMAND, command);
  chosen.target = this;
  Put(chosen);
}

void MainRaidWindow::PurgeQueuedDriveMenus() {
  // Right clicks that came while the menu was open would each open one more menu.
  kit::EventManager* events = Events();
  if (events == nullptr) return;
  // The mark ends the drain. Events other than 12108 are put back behind it in their old order, so
  // each one is seen once.
  events->Put(kit::KitEvent(EV_PURGE_MARK));
  kit::KitEvent queued;
  while (events->Get(queued, kit::GetMode::NoWait) == 0 && queued.type != EV_PURGE_MARK) {
    if (queued.type != 12108) events->Put(queued);
  }
}
