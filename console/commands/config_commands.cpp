/*
 * Carries out the adapter view's configuration commands: Handle sends each console event to one
 * method, and each method works on the view's AdapterModel. The model holds a current image, which
 * is shown and edited, and a previous image, which is written and compared against. Whole
 * configurations are written through the transfer object; hot spare, fail drive and policy
 * requests go through the host's request queue. Most commands first refuse while a transfer is
 * busy or ask for confirmation. The wizard's path runs WizardFinished, then a queued
 * EV_CHECK_NEW_CONFIG, then EV_WRITE_NEW_CONFIG, and WizardWriteFlag is shared across those steps.
 */
#include "console/commands/config_commands.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter/adapter_call.h"
#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"
#include "console/config/config_file.h"
#include "console/config/model_queries.h"
#include "console/commands/ask_window.h"
#include "console/commands/disaster_recovery.h"
#include "console/ui/list_helpers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/completion_callbacks.h"
#include "console/views/operation_flows.h"
#include "console/views/reconstruction_windows.h"
#include "platform/kit/backend.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"

// Nonzero while a wizard Finish owes a write. WizardFinished queues the check only while it is
// set. Cancel and every path of WriteNewConfiguration clear it, except a failed transfer, which
// leaves it set.
std::int32_t WizardWriteFlag = 0;

namespace {

// Request numbers posted here: the configuration write for eight-logical-drive adapters, the write
// for the others, and the policy change.
constexpr int kWriteConfig8 = 2, kWriteConfig40 = 87, kSetPolicies = 46;
constexpr int kFailDrive = 30, kMakeHotSpare = 31;
// Message numbers passed through Message to message_box_id; a second number of 0 means only one
// message is named.
constexpr int kMsgNoLogicalDrives = 12, kMsgFailed = 14, kMsgNothingChanged = 15, kMsgNoArrays = 28;
constexpr int kMsgReplaceArrays = 37, kMsgInitializeNew = 79, kMsgWritten = 81;
constexpr int kMsgLogicalDrivesExist = 819, kMsgPlanNotStored = 875;
constexpr int kMsgDriveTooSmall = 110, kMsgNotAlone = 111, kMsgDeviceBusy = 114, kMsgAddDrives = 117;
constexpr int kMsgNoReadyDrive = 136, kMsgReconstructWithDrives = 137, kMsgSelectOneLogicalDrive = 138;
constexpr int kMsgNothingSelectedInTree = 139, kMsgNotOffered = 142;
// The stripe code's seven low bits; the top bit of the same byte is the write policy, kWriteBit.
constexpr std::uint8_t kStripeCodeBits = 0x7F;
constexpr int kSaveFailedText = 238;
constexpr int kNotAConfigurationNamed = 900, kHoldsNoConfiguration = 901, kCannotOpenNamed = 902;
constexpr int kNothingToRecoverText = 874;
constexpr int kSeverityWarning = 0, kSeverityQuestion = 1, kSeverityInformation = 3;
constexpr std::int32_t kRmwWrite = 17;
constexpr char kRmwLogFormat[] = "Read Modify Write is %s in Adapter %d";

// Which policies a change touched: the mask request 46 carries.
constexpr int kWritePolicy = 1, kReadPolicy = 2, kCachePolicy = 4;
// The write policy has no field of its own: it is the top bit of LdRecord::stripe.
constexpr std::uint8_t kWriteBit = 0x80;

// Keeps every channel loop within 0..MAX_CHANNELS, whatever ChannelCount holds.
int channels() { return std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); }
// The low byte of the adapter number is the index, so it stays within 0..255.
bool eight_ld_adapter() { return Adapter8LdFlags[CurrentAdapter & 0xFF] != 0; }

// Empty text when there is no window manager.
std::string text(int number) { return TheWindowManager != nullptr ? TheWindowManager->String(number) : std::string(); }

// A plain box on the main window with an empty caption, as the file commands show it.
void plain_box(kit::UIW_WINDOW& owner, const std::string& said, kit::MessageIcon icon) {
  // Without a message box service, no box is shown and nothing else happens.
  kit::MessageBoxService* boxes = kit::CurrentBackend().GetServices().messageBox;
  if (boxes == nullptr) return;
  kit::MessageBoxRequest request;
  request.owner = owner.Handle();
  request.text = said;
  request.icon = icon;
  boxes->Show(request);
}

// The three policies of one logical drive as the dialog, the direct codes and request 46 handle
// them; read and cache are list item indices.
struct Policies {
  std::uint8_t write;  // the write bit: 1 write back (item 0), 0 write through (item 1)
  std::uint8_t read;
  std::uint8_t cache;
};

// Only the top stripe bit decides the write policy: a stripe of 0x83 gives write 1, and 0x03 gives
// 0.
Policies policies_of(const LdRecord& ld) {
  return {static_cast<std::uint8_t>((ld.stripe & kWriteBit) != 0 ? 1 : 0), ld.read_policy, ld.cache_policy};
}

// Only the top stripe bit changes: a stripe of 0x05 set to write 1 becomes 0x85, and the stripe
// code stays 0x05.
void set_policies(LdRecord& ld, const Policies& p) {
  ld.stripe = static_cast<std::uint8_t>((ld.stripe & ~kWriteBit) | (p.write != 0 ? kWriteBit : 0));
  ld.read_policy = p.read;
  ld.cache_policy = p.cache;
}

// The policy dialog: false when it was not ended with OK.
bool ask_policies(Policies& wanted) {
  RaidWindowManager* windows = TheWindowManager;
  if (windows == nullptr) return false;
  auto dialog = std::make_unique<kit::UIW_WINDOW>("POLICY_SCREEN");
  apply_prompt_palettes(dialog.get());
  windows->Center(dialog.get());
  // The write list shows write back first, so write 1 selects item 0 and write 0 selects item 1.
  select_list_item(dialog.get(), "WRITE_POLICY_LIST", wanted.write != 0 ? 0 : 1, 3);
  select_list_item(dialog.get(), "READ_POLICY_LIST", wanted.read, 3);
  select_list_item(dialog.get(), "CACHE_POLICY_LIST", wanted.cache, 3);
  windows->Add(dialog.get());
  // Any answer but OK returns false, and wanted stays as it came in.
  const int answer = wait_for_events(dialog.get(), {ANSWER_OK, ANSWER_CANCEL}, ANSWER_CANCEL);
  if (answer == ANSWER_OK) {
    // A list left without a current item keeps its policy.
    const int write = find_list_selection(dialog.get(), "WRITE_POLICY_LIST", 1);
    const int read = find_list_selection(dialog.get(), "READ_POLICY_LIST", 1);
    const int cache = find_list_selection(dialog.get(), "CACHE_POLICY_LIST", 1);
    // Reverses the item order: item 0 (write back) gives write 1, and item 1 gives write 0.
    if (write >= 0) wanted.write = static_cast<std::uint8_t>(1 - write);
    if (read >= 0) wanted.read = static_cast<std::uint8_t>(read);
    if (cache >= 0) wanted.cache = static_cast<std::uint8_t>(cache);
  }
  // Taken away only while the manager still holds it.
  if (windows->Contains(dialog.get())) windows->Subtract(dialog.get());
  return answer == ANSWER_OK;
}

// A direct policy code applied to the policies; false for a code that is none.
bool apply_direct_code(int code, Policies& wanted) {
  // Each code sets exactly one policy. Read and cache codes become item indices by their offset
  // from the first code of their range, so POLICY_CACHE_FIRST + 2 gives cache 2.
  if (code == POLICY_WRITE_BACK || code == POLICY_WRITE_THROUGH) {
    wanted.write = code == POLICY_WRITE_BACK ? 1 : 0;
  } else if (code >= POLICY_READ_FIRST && code <= POLICY_READ_LAST) {
    wanted.read = static_cast<std::uint8_t>(code - POLICY_READ_FIRST);
  } else if (code >= POLICY_CACHE_FIRST && code <= POLICY_CACHE_LAST) {
    wanted.cache = static_cast<std::uint8_t>(code - POLICY_CACHE_FIRST);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Shows up to two numbered messages, with OK as the accepting answer and cancel_answer as the
// other answer; callers compare the result with ANSWER_OK.
int ConfigCommands::Message(int severity, int cancel_answer, int first, int second) const {
  return message_box_id(TheWindowManager, nullptr, severity, ANSWER_OK, cancel_answer, first, second);
}

// Returns true for every event this class takes and false to leave the event to others. rawCode
// and value carry the logical drive, the device or the policy code, depending on the event.
bool ConfigCommands::Handle(const kit::KitEvent& event) {
  switch (event.type) {
    case EV_WIZARD_FINISHED: WizardFinished(event.rawCode); return true;
    case EV_CHECK_NEW_CONFIG: CheckNewConfiguration(); return true;
    case EV_WRITE_NEW_CONFIG: WriteNewConfiguration(); return true;
    case EV_WIZARD_SPARES_ONLY: ApplyHotSpareChanges(); return true;
    case EV_CLEAR_CONFIG: Clear(); return true;
    case EV_SAVE_CONFIG_FILE: SaveToFile(); return true;
    case EV_LOAD_CONFIG_FILE: LoadFromFile(); return true;
    case EV_REREAD_CONFIG:
      // A re-read is skipped while a transfer is busy.
      if (!transfer_.RefuseWhileBusy(true) && host_.View() != nullptr) host_.View()->Refresh(REFRESH_FULL);
      return true;
    case EV_WRITE_EDITED_CONFIG: WriteEdited(); return true;
    case EV_WRITE_RECOVERY_SECTORS: WriteRecoverySectors(); return true;
    case EV_DELETE_LOGICAL_DRIVE: DeleteLogicalDrive(event.rawCode); return true;
    case EV_LD_POLICIES: ChangePolicies(event.rawCode, event.value); return true;
    case EV_RMW_ON:
    // Both RMW events share one handler: ON writes 1 and OFF writes 0.
    case EV_RMW_OFF: SetReadModifyWrite(event.type == EV_RMW_ON ? 1 : 0); return true;
    case EV_MIGRATE_LD: MigrateLogicalDrive(event.rawCode); return true;
    case EV_ADD_SELECTED_DRIVES: AddSelectedDrives(event.rawCode); return true;
    case EV_ADD_DRIVES_TO_TREE_LD: AddDrivesToTreeLogicalDrive(); return true;
    case EV_MIGRATE_WITH_DRIVE: MigrateWithDrive(event.rawCode, event.value); return true;
    case EV_DRIVE_DROPPED_ON_LD: DriveDroppedOnLogicalDrive(event.rawCode, event.value); return true;
    case EV_RECONSTRUCTION_NOT_OFFERED_1:
    case EV_RECONSTRUCTION_NOT_OFFERED_2: Message(kSeverityInformation, 0, kMsgNotOffered); return true;
    default: return false;
  }
}

// Cancel drops any owed write. Otherwise an owed write is checked through a queued event, so the
// check runs after this handler returns. When no write is owed, the view only applies its array
// table again and redraws the channel devices.
void ConfigCommands::WizardFinished(int answer) {
  if (answer == ANSWER_CANCEL) {
    WizardWriteFlag = 0;
    return;
  }
  if (WizardWriteFlag != 0) {
    host_.PutEvent(kit::KitEvent(EV_CHECK_NEW_CONFIG));
  } else if (AdapterView* view = host_.View()) {
    view->ApplyArrayTable(3);
    host_.ShowChannelDevices(false);
  }
}

void ConfigCommands::CheckNewConfiguration() {
  AdapterView* view = host_.View();
  // A model without arrays is refused with a message, and the write is never queued.
  if (view == nullptr || view->model().ArrayCount() == 0) {
    Message(kSeverityWarning, 0, kMsgNoLogicalDrives);
    return;
  }
  host_.PutEvent(kit::KitEvent(EV_WRITE_NEW_CONFIG));
}

void ConfigCommands::WriteNewConfiguration() {
  AdapterView* view = host_.View();
  if (view == nullptr) return;
  AdapterModel& model = view->model();
  model.TrimUnusedArrays();
  host_.RefreshLogicalDriveIcons();
  host_.SaveOnExit() = 1;
  const int n = model.LogicalDriveCount();
  // p is the logical drive count of the image last read. Drives from index p on are the wizard's
  // new ones, and n <= p means that no new drive is left to write.
  const int p = model.previous().ld_count;
  if (WizardWriteFlag != 0 && n <= p) {
    // The adapter was read into the model again between the wizard's Finish and this write:
    // the plan it showed is gone, and writing what was read would be reported as written.
    WizardWriteFlag = 0;
    host_.SaveOnExit() = 0;
    Message(kSeverityInformation, 0, kMsgPlanNotStored, kMsgNothingChanged);
  } else if (WizardWriteFlag != 0) {
    // The array table is applied before the transfer, as before every write in this class.
    view->ApplyArrayTable(0);
    if (transfer_.WriteConfiguration() != 0) {
      // The adapter keeps what it had, and the views show it once read again. The write stays
      // owed: the end still offers it, and the flag stays set for the next finish.
      view->Refresh(REFRESH_FULL);
      host_.SaveOnExit() = 1;
      return;
    }
    Message(kSeverityWarning, 0, kMsgWritten);
    host_.SaveOnExit() = 0;
    host_.ShowChannelDevices(false);
    WizardWriteFlag = 0;
    // Marks the newest logical drive, index n - 1 (index 2 when n is 3), before the merge refresh;
    // the bounds test keeps the index inside the marks.
    if (n > 0 && n <= MAX_LOGICAL_DRIVES) model.marks(n - 1).initialize_running = -1;
    view->Refresh(REFRESH_MERGE);
    // Offers initialization from index p on: with p at 2 and n at 4, drives 2 and 3 are offered.
    OfferInitialization(p);
  }
  // Reached after the stale-plan message, after a successful write, or when no write was owed;
  // each path ends with the flag clear and the table and devices shown again.
  WizardWriteFlag = 0;
  view->ApplyArrayTable(3);
  host_.ShowChannelDevices(false);
}

// Compares each disk's state in the shown image with the image read. A disk that newly became a
// hot spare gets kMakeHotSpare with its size and dedicated logical drive, and a spare back to
// ready gets kFailDrive. The view is re-read once per call, after all requests are posted.
void ConfigCommands::ApplyHotSpareChanges() {
  AdapterView* view = host_.View();
  if (view == nullptr) return;
  const AdapterModel& model = view->model();
  for (int c = 0; c < channels(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const DeviceRecord& now = device_of(model.current(), c, t);
      const DeviceRecord& before = device_of(model.previous(), c, t);
      if (now.type != DEV_TYPE_DISK) continue;
      const bool made = now.state == DEV_STATE_HOT_SPARE && before.state != DEV_STATE_HOT_SPARE;
      const bool released = now.state == DEV_STATE_READY && before.state == DEV_STATE_HOT_SPARE;
      if (!made && !released) continue;
      // Each request carries its own heap block with delete_request_block as its release. When the
      // post gives a negative slot, the block is deleted here instead.
      auto* block = new RequestBlock();
      block->release = delete_request_block;
      block->owner = &host_.Window();
      block->target = &host_.Queue();
      block->item = view->DeviceAt(c, t, 0);
      // Device numbers are channel x TARGETS_PER_CHANNEL + target: channel 1, target 3 is 19 with
      // 16 targets per channel.
      const int device = c * TARGETS_PER_CHANNEL + t;
      const int slot = made ? host_.Queue().post_request(kMakeHotSpare, device, OnMakeHotSpareDone, block,
                                                         static_cast<std::int32_t>(now.size_blocks), now.dedicated_ld)
                            : host_.Queue().post_request(kFailDrive, device, OnFailDriveDone, block);
      if (slot < 0) delete block;
    }
  }
  // Queued even when no disk changed, so the view always reads the adapter's states again.
  host_.PutEvent(kit::KitEvent(EV_REREAD_CONFIG));
}

void ConfigCommands::Clear() {
  if (transfer_.RefuseWhileBusy(true)) return;
  // Only an OK clears: a question closed by its close box is no consent.
  const AdapterModel* model = host_.View() != nullptr ? &host_.View()->model() : nullptr;
  // Both confirmations must be answered with OK; either one refused leaves the configuration as it
  // is.
  if (ask_window("RESET_CONFIRM_WINDOW", model) != ANSWER_OK) return;
  if (ask_window("RESET_CONFIRM2_WINDOW", model) != ANSWER_OK) return;
  transfer_.ClearConfiguration();
}

void ConfigCommands::SaveToFile() {
  AdapterView* view = host_.View();
  if (view == nullptr || view->model().HasArrays() == 0) {
    Message(kSeverityInformation, 0, kMsgNoArrays);
    return;
  }
  std::string name;
  if (host_.AskFileName(EV_SAVE_CONFIG_FILE, name) == 0) return;
  // The array table is applied before saving, as before a write.
  view->ApplyArrayTable(0);
  // Only an open failure is reported; any other result of save_config_file passes without a box.
  if (save_config_file(view->model(), name) == CONFIG_FILE_CANNOT_OPEN) {
    plain_box(host_.Window(), text(kSaveFailedText), kit::MessageIcon::None);
  }
}

void ConfigCommands::LoadFromFile() {
  AdapterView* view = host_.View();
  if (view == nullptr || transfer_.RefuseWhileBusy(true)) return;
  // When arrays exist, the user must first agree to replace them; the second reset confirmation is
  // then asked in every case.
  if (view->model().HasArrays() != 0 &&
      Message(kSeverityQuestion, ANSWER_CANCEL, kMsgReplaceArrays) != ANSWER_OK) {
    return;
  }
  if (ask_window("RESET_CONFIRM2_WINDOW", &view->model()) != ANSWER_OK) return;
  std::string name;
  if (host_.AskFileName(EV_LOAD_CONFIG_FILE, name) == 0) return;
  // The file goes to the image written; the one shown stays until the refresh, which logs
  // the drives whose state the load changed against it. A read that failed while the file was
  // chosen leaves the image as it is.
  AdapterModel& model = view->model();
  if (refuse_unread_configuration(&model)) return;
  // A file refused is named with what stands there.
  std::string fault;
  // Only the two refusals stop the load; any other result goes on to write the loaded image.
  switch (load_config_file(model.previous(), name, &fault)) {
    case CONFIG_FILE_CANNOT_OPEN:
      plain_box(host_.Window(), kit::Sprintf(text(kCannotOpenNamed), {name, fault}), kit::MessageIcon::Information);
      return;
    case CONFIG_FILE_NOT_A_CONFIGURATION:
      if (fault.empty()) fault = text(kHoldsNoConfiguration);
      plain_box(host_.Window(), kit::Sprintf(text(kNotAConfigurationNamed), {name, fault}), kit::MessageIcon::Information);
      return;
    default:
      break;
  }
  // The loaded image is sent with the request for this adapter's kind. Then the recovery sectors
  // are written, the exit save is cleared and the view is read in full.
  transfer_.RunConfigTransfer(eight_ld_adapter() ? kWriteConfig8 : kWriteConfig40, model.previous());
  host_.Recovery().WriteSectors(false);
  host_.SaveOnExit() = 0;
  view->Refresh(REFRESH_FULL);
}

void ConfigCommands::WriteEdited() {
  AdapterView* view = host_.View();
  if (view == nullptr || transfer_.RefuseWhileBusy(true)) return;
  // p is taken before the write, so drives from that index on count as new in the initialization
  // offer; a failed write re-reads the view and offers nothing.
  const int p = view->model().previous().ld_count;
  view->ApplyArrayTable(0);
  if (transfer_.WriteConfiguration() != 0) {
    view->Refresh(REFRESH_FULL);
    return;
  }
  host_.RefreshLogicalDriveIcons();
  host_.ShowChannelDevices(false);
  OfferInitialization(p);
}

void ConfigCommands::OfferInitialization(int first) {
  // The owed save is cleared even when no question follows.
  host_.SaveOnExit() = 0;
  const AdapterView* view = host_.View();
  // Asks only when the model now has more logical drives than first; on OK, initialization starts
  // from index first.
  if (view == nullptr || view->model().LogicalDriveCount() <= first) return;
  if (Message(kSeverityQuestion, ANSWER_CANCEL, kMsgInitializeNew) == ANSWER_OK) transfer_.InitializeFrom(first, 1);
}

void ConfigCommands::WriteRecoverySectors() {
  host_.HideBalloon();
  // Nothing to recover is told as plain text instead of a numbered message.
  if (host_.Recovery().WriteSectors(true) == RECOVERY_NOTHING_TO_DO) {
    message_box_text(TheWindowManager, nullptr, kSeverityWarning, ANSWER_OK, 0, text(kNothingToRecoverText).c_str());
  }
}

void ConfigCommands::DeleteLogicalDrive(int ld) {
  AdapterView* view = host_.View();
  if (view == nullptr || transfer_.RefuseWhileBusy(false)) return;
  AdapterModel& model = view->model();
  if (model.LogicalDriveCount() == 0) {
    Message(kSeverityWarning, 0, kMsgNoLogicalDrives);
    return;
  }
  // An index outside the shown image's count is ignored without a message.
  if (ld < 0 || ld >= model.current().ld_count) return;
  if (ask_window("LOGICAL_DELETE_CONFIRM", &model) != ANSWER_OK) return;
  // Every early return comes before BeginBusy, so each BeginBusy here is matched by the EndBusy at
  // the end.
  host_.BeginBusy();
  // Every spare dedicated to the drive is released; left alone it would serve the logical
  // drive renumbered into its place.
  std::vector<int> released;
  // dedicated_ld is one-based: deleting ld 0 releases the spares whose dedicated_ld is 1.
  for (int d = 0; d < channels() * TARGETS_PER_CHANNEL; ++d) {
    const DeviceRecord& r = device_of(model.current(), d / TARGETS_PER_CHANNEL, d % TARGETS_PER_CHANNEL);
    if (r.type == DEV_TYPE_DISK && r.state == DEV_STATE_HOT_SPARE && r.dedicated_ld == ld + 1) released.push_back(d);
  }
  // The spares are collected before this call, which changes the logical drives the records refer
  // to.
  model.DeleteLogicalDrive(ld);
  view->ApplyArrayTable(0);
  // Their records in the image written are zeroed after the table is applied, so the write carries
  // an empty record for each of them.
  for (int d : released) {
    std::memset(&device_of(model.previous(), d / TARGETS_PER_CHANNEL, d % TARGETS_PER_CHANNEL), 0, sizeof(DeviceRecord));
  }
  transfer_.WriteConfiguration();
  view->Refresh(REFRESH_FULL);
  host_.EndBusy();
}

void ConfigCommands::ChangePolicies(int ld, int code) {
  AdapterView* view = host_.View();
  if (view == nullptr) return;
  AdapterModel& model = view->model();
  if (ld < 0 || ld >= model.current().ld_count) return;
  // Both images' policies are saved so that a failed request can restore each of them.
  const Policies before_current = policies_of(model.current().ld[ld]);
  Policies wanted = before_current;
  // A code of 0 opens the dialog; any other code is applied directly, and an unknown code ends the
  // command.
  if (code == 0 ? !ask_policies(wanted) : !apply_direct_code(code, wanted)) return;
  // The mask sent with request 46: a change of write and cache gives 1 | 4 = 5.
  const int changed = (wanted.write != before_current.write ? kWritePolicy : 0) |
                      (wanted.read != before_current.read ? kReadPolicy : 0) |
                      (wanted.cache != before_current.cache ? kCachePolicy : 0);
  if (changed == 0) return;
  // A read that failed while the window was open refuses here, with its own box: the send
  // would be refused all the same and then said again as a failed command.
  if (refuse_unread_configuration(&model)) return;
  const Policies before_previous = policies_of(model.previous().ld[ld]);
  set_policies(model.current().ld[ld], wanted);
  view->ApplyArrayTable(0);
  RequestBlock block;
  // The request is given the previous image and starts pending; post_and_wait waits through the
  // host's pump for its status.
  block.data = &model.previous();
  block.status = REQUEST_PENDING;
  const int status = post_and_wait(host_.Queue(), host_.WaitPump(true), kSetPolicies, ld, store_request_status, &block,
                                   changed);
  if (status == 0) {
    // The recovery sectors carry the write and cache policies.
    if ((changed & (kWritePolicy | kCachePolicy)) != 0) host_.Recovery().WriteSectors(false);
    return;
  }
  // On failure both images get back the policies they had, so the view matches the adapter again.
  set_policies(model.current().ld[ld], before_current);
  set_policies(model.previous().ld[ld], before_previous);
  // No failure box when the request was never sent.
  if (status != REQUEST_NOT_SENT) Message(kSeverityWarning, 0, kMsgFailed, kMsgNothingChanged);
}

void ConfigCommands::SetReadModifyWrite(std::uint8_t value) {
  AdapterView* view = host_.View();
  if (view == nullptr) return;
  // The setting is changed only while no logical drive exists.
  if (view->model().current().ld_count != 0) {
    Message(kSeverityInformation, 0, kMsgLogicalDrivesExist);
    return;
  }
  // Nothing is sent when the view already holds the value.
  if (view->RmwSetting() == value) return;
  // The setting's one byte is named as the maximum length too, as the read names it.
  std::uint32_t length = 1;
  std::uint8_t data = value;
  // Any status other than TRC_ST_OK leaves the view's setting unchanged and writes no log entry.
  if (issue_adapter_call(TrcCommandWord(TRC_RMW_SETTING, static_cast<std::uint8_t>(CurrentAdapter)), kRmwWrite, 0, 0,
                         sizeof data, &length, &data) != TRC_ST_OK) {
    return;
  }
  view->SetRmwSetting(value);
  raid_log(LOG_ID_INFORMATION, kit::Sprintf(kRmwLogFormat, {value != 0 ? "enable" : "disable", CurrentAdapter}));
}

// Precondition: host_.View() is not null; each caller tests it earlier in the same condition.
// Returns true after showing the busy message, and callers stop then.
bool ConfigCommands::AnyDeviceBusyShown() {
  if (AnyDeviceBusy(host_.View()->model()) == 0) return false;
  Message(kSeverityInformation, 0, kMsgDeviceBusy);
  return true;
}

void ConfigCommands::MigrateLogicalDrive(int ld) {
  AdapterView* view = host_.View();
  if (view == nullptr || ld < 0 || ld >= MAX_LOGICAL_DRIVES || AnyDeviceBusyShown()) return;
  // Migration is offered only for a logical drive that has its drives to itself.
  if (IsLdAloneOnDrives(view->model().current(), ld) == 0) {
    Message(kSeverityInformation, 0, kMsgNotAlone);
    return;
  }
  ShowAdvancedLogical(*view, ld);
}

void ConfigCommands::AddSelectedDrives(int ld) {
  AdapterView* view = host_.View();
  if (view == nullptr || ld < 0 || ld >= MAX_LOGICAL_DRIVES || AnyDeviceBusyShown()) return;
  const AdapterModel& model = view->model();
  if (IsLdAloneOnDrives(model.current(), ld) == 0) {
    Message(kSeverityInformation, 0, kMsgNotAlone);
    return;
  }
  if (Message(kSeverityQuestion, ANSWER_CANCEL, kMsgAddDrives) != ANSWER_OK) return;
  // Only selected disks that are ready are taken.
  const SelectedDeviceTable selected =
      selected_devices_of(model.current(), host_.SelectedDrives(), DEV_STATE_READY, DEV_TYPE_DISK);
  // Any selected drive too small ends the command with a message, before any reconstruction
  // starts.
  for (int i = 0; i < selected.count; ++i) {
    if (model.DriveLargeEnough(ld, selected.channel[i], selected.target[i]) == 0) {
      Message(kSeverityInformation, 0, kMsgDriveTooSmall);
      return;
    }
  }
  // A selection with no ready disk ends here without a message, after the confirmation.
  if (selected.count == 0) return;
  ReconstructWithDrives(ld, selected);
}

void ConfigCommands::AddDrivesToTreeLogicalDrive() {
  AdapterView* view = host_.View();
  if (view == nullptr || AnyDeviceBusyShown()) return;
  const int ld = host_.SelectedTreeLogicalDrive();
  // No current tree item and a current item that is not a logical drive get different messages.
  if (ld == TREE_NO_CURRENT_ITEM) {
    Message(kSeverityInformation, 0, kMsgNothingSelectedInTree, kMsgSelectOneLogicalDrive);
    return;
  }
  if (ld < 0 || ld >= MAX_LOGICAL_DRIVES) {
    Message(kSeverityQuestion, 0, kMsgSelectOneLogicalDrive);
    return;
  }
  const AdapterModel& model = view->model();
  // Every selected drive must be a ready disk large enough for the logical drive: the first
  // that is not ends the command.
  const std::vector<std::vector<SelectedTreeItem>> selected = host_.SelectedDrives();
  SelectedDeviceTable drives;
  for (std::size_t c = 0; c < selected.size(); ++c) {
    const int channel = static_cast<int>(c);
    for (const SelectedTreeItem& item : selected[c]) {
      const DeviceRecord& record = device_of(model.current(), channel, item.id);
      if (record.type != DEV_TYPE_DISK || record.state != DEV_STATE_READY) {
        Message(kSeverityInformation, 0, kMsgNoReadyDrive);
        return;
      }
      if (model.DriveLargeEnough(ld, channel, item.id) == 0) {
        Message(kSeverityInformation, 0, kMsgDriveTooSmall);
        return;
      }
      // Drives past SELECTED_DEVICE_LIMIT are still checked but are not added to the table.
      if (drives.count == SELECTED_DEVICE_LIMIT) continue;
      drives.channel[drives.count] = channel;
      drives.target[drives.count++] = item.id;
    }
  }
  if (drives.count == 0) {
    Message(kSeverityInformation, 0, kMsgNoReadyDrive);
    return;
  }
  if (Message(kSeverityQuestion, ANSWER_CANCEL, kMsgReconstructWithDrives) != ANSWER_OK) return;
  ReconstructWithDrives(ld, drives);
}

void ConfigCommands::ReconstructWithDrives(int ld, const SelectedDeviceTable& drives) {
  AdapterView* view = host_.View();
  const int count = drives.count;
  // A negative level means the level question was declined, and nothing is sent.
  const int level = AskReconstructionLevel(*view, -1, -1, ld, 0, count);
  if (level < 0) return;
  // Stripe code, count, then channel x 16 + target of each drive.
  std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(view->model().current().ld[ld].stripe & kStripeCodeBits),
                                    static_cast<std::uint8_t>(count)};
  std::vector<int> devices;
  // With stripe 0x83 and drives at channel 0 target 2 and channel 1 target 5, the data is 0x03, 2,
  // 2, 21.
  for (int i = 0; i < count; ++i) {
    devices.push_back(drives.channel[i] * TARGETS_PER_CHANNEL + drives.target[i]);
    data.push_back(static_cast<std::uint8_t>(devices.back()));
  }
  BeginReconstruction(ld, RECONSTRUCT_ADD, level, data, devices);
}

void ConfigCommands::MigrateWithDrive(int channel, int target) {
  host_.HideBalloon();
  AdapterView* view = host_.View();
  if (view == nullptr || AnyDeviceBusyShown()) return;
  // Only the level question runs here; its answer is not used by this method.
  AskReconstructionLevel(*view, channel, target, -1, 1, 1);
}

void ConfigCommands::DriveDroppedOnLogicalDrive(int device, int ld) {
  // The busy state and the balloon are ended before any check, so even a refused drop leaves them
  // cleared.
  host_.EndBusy();
  host_.HideBalloon();
  AdapterView* view = host_.View();
  if (view == nullptr || ld < 0 || ld >= MAX_LOGICAL_DRIVES || AnyDeviceBusyShown()) return;
  // With 16 targets per channel, device 37 is channel 2, target 5.
  const int channel = device / TARGETS_PER_CHANNEL, target = device % TARGETS_PER_CHANNEL;
  if (view->model().DriveLargeEnough(ld, channel, target) == 0) {
    Message(kSeverityInformation, 0, kMsgDriveTooSmall);
    return;
  }
  AskReconstructionLevel(*view, channel, target, ld, 0, 1);
}
