/*
 * Turns the console's drive, logical-drive, tape, enclosure and channel events into the flows that
 * carry them out. Handle maps each event code to one method. Fan-out codes are dispatched again
 * through selection_ once per selected item, and fan_out_command_ holds the running fan-out so
 * per-drive methods can skip a question the fan-out already asked. Most methods check the model,
 * ask the user, mark the device item's state and drive line, and then post a request to the host's
 * queue. The request is either waited for with post_and_wait on a stack block, or posted with a
 * heap block that its completion frees. When posting fails, the block is deleted, or the
 * completion is run with status 255.
 */
#include "console/commands/drive_commands.h"

#include <memory>

#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/ui/busy_wait.h"
#include "console/ui/conversions.h"
#include "console/ui/message_helpers.h"
#include "console/commands/tool_windows.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/completion_callbacks.h"
#include "console/views/operation_flows.h"
#include "console/views/progress_hosts.h"
#include "console/views/device_item.h"
#include "platform/kit/format.h"

namespace {

constexpr int kWarning = 0;
constexpr int kQuestion = 1;
constexpr int kError = 2;
constexpr int kInformation = 3;

constexpr int kDevicePending = 90;
constexpr int kStateChangeFailed = 63;
constexpr int kNotMadeSpare = 801;
constexpr int kNotMadeOnline = 802;
constexpr int kNotExamined = 803;
constexpr int kTooSmall = 804;
constexpr int kSecondDedicatedSpare = 143;
constexpr int kArrayHasSpare = 144;
constexpr int kStoredConfigUnreadable = 107;
constexpr int kEnclosurePassed = 93;
constexpr int kEnclosureFailed = 94;

constexpr int kFormatTitle = 192;
constexpr int kLdBusy = 193;
constexpr int kCannotFormat = 194;
constexpr int kDriveNotAnswering = 31;
constexpr int kDriveAddress = 195;
constexpr int kFormatSubject = 196;
constexpr int kTapeSubject = 230;
constexpr int kUnknownCaption = 228;
constexpr int kDriveCaption = 229;

constexpr int kReread = 15018;
constexpr int kAbortRefused = 27503;

constexpr int kInitialiseQuestion = 70;
constexpr int kNoLogicalDrive = 62;
constexpr int kCannotCheck = 199;
constexpr int kCheckNeedsRedundancy = 72;
constexpr int kLdCaption = 200;
constexpr int kAbortInitSubject = 201;
constexpr int kAbortCheckSubject = 202;
constexpr int kBackgroundInitAborted = 825;
constexpr int kBackgroundInitAbortFailed = 830;
constexpr int kNoRebuildOfFailedLd = 32;
constexpr int kAbortRebuildSubject = 205;
constexpr int kPreparingText = 660;
constexpr int kPassThroughInquiry = 81;
constexpr int kRebuildSuffix = 5;
constexpr int kDiagnosticsSuffix = 7;

// Suffixes of a drive's line (ModelSuffixes) and the device states of its operations.
constexpr int kFormatSuffix = 6;
constexpr std::uint8_t kFormatState = 6;

// Gives an empty text when no window manager exists.
std::string text(int number) { return TheWindowManager != nullptr ? TheWindowManager->String(number) : std::string(); }
std::string address(int channel, int target) { return kit::Sprintf(text(kDriveAddress), {channel, target}); }
// The inverse of the split in MakeHotSpare: channel 2, target 5 gives 2 * TARGETS_PER_CHANNEL + 5.
int device_number(int channel, int target) { return channel * TARGETS_PER_CHANNEL + target; }

// An OK-only box built from one or two string numbers; the second defaults to NO_MESSAGE.
int message(int severity, int first, int second = NO_MESSAGE, const char* caption = nullptr) {
  return message_box_id(TheWindowManager, caption, severity, ANSWER_OK, 0, first, second);
}

// Any answer other than OK counts as refusal.
bool confirmed(const std::string& subject, const std::string& caption) {
  return confirm_box(TheMainWindow, subject.c_str(), caption.c_str()) == ANSWER_OK;
}

// Request 30 is waited for here; the console's completion logs the change and frees the
// block it is given, so it gets one of its own.
void on_fail_drive_waited(int status, int param, RequestBlock* block) {
  block->status = status;
  OnFailDriveDone(status, param, new RequestBlock());
}

// One row per tape event: the device state and line suffix shown while the command runs, the
// request posted and its completion.
struct TapeCommandKind {
  int event;
  std::uint8_t state;  // also the suffix of the drive's line
  int request;
  RequestCallback callback;
};
constexpr TapeCommandKind kTapeCommands[] = {
    {21046, 8, 40, OnRewindDone},
    {21047, 9, 42, OnStartStopDone},
    {21048, 10, 41, OnEraseDone},
};

// These codes are not handled per drive here; selection_ sends each selected item back through
// Handle.
bool is_fan_out(int code) {
  return code == 16010 || code == 16030 || (code >= 16041 && code <= 16048) || (code >= 18210 && code <= 18231) || code == 18250;
}

}  // namespace

// Returns true for every code it knows and false to let other handlers take the event. For drive
// events, rawCode and value are channel and target; for logical-drive events, rawCode is the
// logical drive. record[2] is the LUN.
bool DriveCommands::Handle(const kit::KitEvent& event) {
  const int code = event.type;
  const int a = event.rawCode;
  const int b = event.value;
  const int lun = event.record[2];
  if (code == 18030 || code == 18040) {
    LogicalDriveFanOut(code);
    return true;
  }
  if (is_fan_out(code)) {
    // The outer value is saved and restored so that a fan-out dispatched inside another leaves the
    // first one's name in place afterwards.
    const int outer = fan_out_command_;
    fan_out_command_ = code;
    selection_.DispatchCommand(code);
    fan_out_command_ = outer;
    return true;
  }
  switch (code) {
    case 12003:
      Initialize(a, b);
      return true;
    case 12004:
      CheckConsistency(a);
      return true;
    case 12020:
    case 12021:
      AbortLdOperation(code, a);
      return true;
    case 21010:
      Rebuild(a, b);
      return true;
    case 21013:
      // A rebuild running when the console connects: marked, then followed in its window.
      RebuildFound(a, b);
      FollowRebuild(a, b);
      return true;
    case 21014:
      FollowRebuild(a, b);
      return true;
    case 21015:
      // Only the item's flag is cleared; the state and line are left as they are.
      if (DeviceItem* item = host_.DeviceAt(a, b, 0)) item->Flags().rebuild_running = 0;
      return true;
    case 21020:
      AbortRebuild(a, b);
      return true;
    case 21060:
      Diagnostics(a, b, lun);
      return true;
    case 21030:
      Format(a, b, lun);
      return true;
    case 21041:
      MakeOnline(a, b);
      return true;
    case 21042:
      MakeHotSpare(a, b);
      return true;
    case 21043:
      FailDrive(a, b);
      return true;
    case 21044:
      // Requests 33 and 32 carry no follow-up; FreeRequestBlock only releases the heap block.
      DriveRequest(33, FreeRequestBlock, a, b, lun);
      return true;
    case 21045:
      DriveRequest(32, FreeRequestBlock, a, b, lun);
      return true;
    case 21046:
    case 21047:
    case 21048:
      TapeCommand(code, a, b, lun);
      return true;
    case 21052:
    case 21053:
      SendEnclosureSlotCommand(host_.Queue(), host_.Pump(), host_.Model().current(), a, b, code == 21052);
      return true;
    case 27601:
      EnclosureDiagnostic(a, b);
      return true;
    case 27604:
      EnclosureAlarm(65, a, b, lun);
      return true;
    case 27605:
      EnclosureAlarm(66, a, b, lun);
      return true;
    case 27606:
      ShowStoredConfiguration(a, b, lun);
      return true;
    // The busy state is ended before re-entering as 21042, where rawCode is the device number and
    // value the array.
    case 28101:
      host_.EndBusy();
      Handle(kit::KitEvent(21042, a, b));
      return true;
    case 28102: {
      const std::vector<std::vector<SelectedTreeItem>> selected = host_.SelectedDrives();
      // The channel index is checked against the selection; an out-of-range index does nothing.
      // Each drive then becomes a global spare (array -1).
      if (a < 0 || a >= static_cast<int>(selected.size())) return true;
      for (const SelectedTreeItem& item : selected[static_cast<std::size_t>(a)]) {
        Handle(kit::KitEvent(21042, device_number(a, item.id), -1));
      }
      return true;
    }
    case 20510:
    case 20515:
      ChannelSwitch(code, a);
      return true;
    case 20520:
      ChannelValue(2, a);
      return true;
    case 20525:
      ChannelValue(3, a);
      return true;
    case 20530:
      ChannelValue(0, a);
      return true;
    default:
      return false;
  }
}

// Line index is target * LunsPerTarget + lun. The suffix is appended to the model name; a channel
// without a line list is left alone.
void DriveCommands::MarkDriveLine(DeviceItem& item, int suffix) {
  DriveTextList* lines = host_.DriveLines(item.channel());
  if (lines == nullptr) return;
  const int line = item.target() * LunsPerTarget + item.lun();
  lines->SetItemText(line, model_display_name(lines->GetItemText(line), ModelSuffixes[suffix]));
}

// The owner and queue are set so that the completion can reach the main window and the queue.
RequestBlock* DriveCommands::CommandBlock(int channel, int lun) {
  RequestBlock* block = new_drive_command_block(lun, host_.DriveLines(channel));
  block->owner = TheMainWindow;
  block->target = &host_.Queue();
  return block;
}

// A heap block freed through delete_request_block; item and line list let the completion update
// the drive's display.
RequestBlock* DriveCommands::DriveBlock(DeviceItem* item, int channel) {
  auto* block = new RequestBlock();
  block->release = delete_request_block;
  block->owner = TheMainWindow;
  block->target = &host_.Queue();
  block->item = item;
  block->extra = host_.DriveLines(channel);
  return block;
}

void DriveCommands::LogicalDriveFanOut(int code) {
  // The check uses the previous image's count, not the current one.
  if (host_.Model().previous().ld_count == 0) {
    host_.ShowMessage(kInformation, kNoLogicalDrive);
    return;
  }
  host_.BeginBusy();
  selection_.DispatchCommand(code);
  host_.EndBusy();
}

void DriveCommands::Initialize(int ld, int asked) {
  // Only a logical drive the adapter has holds data to lose; the fan-out asked already (B 1).
  if (asked != 1 && ld < host_.Model().previous().ld_count &&
      message_box_id(TheWindowManager, nullptr, kQuestion, ANSWER_OK, ANSWER_CANCEL, kInitialiseQuestion) != ANSWER_OK) {
    return;
  }
  BeginInitialize(ld);
}

void DriveCommands::CheckConsistency(int ld) {
  const LdRecord& record = host_.Model().current().ld[ld];
  // RAID 0 has no redundancy to check, and a non-optimal drive is refused too; both get the same
  // message.
  if (record.raid_level == 0 || record.state != LD_STATE_OPTIMAL) {
    const std::string line = kit::Sprintf(text(kCannotCheck), {ld});
    message_box_text(TheWindowManager, nullptr, kInformation, ANSWER_OK, 0, line.c_str(),
                     text(kCheckNeedsRedundancy).c_str());
    return;
  }
  BeginCheckConsistency(ld);
}

void DriveCommands::AbortLdOperation(int event, int ld) {
  // A background operation switches the subject text for either event; otherwise 12020 uses the
  // initialise subject and 12021 the check subject.
  const bool background = QueryLdFlag(host_.Queue(), ld) == 1;
  const int subject = event == 12020 ? (background ? kBackgroundInitAborted : kAbortInitSubject)
                                     : (background ? kBackgroundInitAbortFailed : kAbortCheckSubject);
  if (!confirmed(text(subject), kit::Sprintf(text(kLdCaption), {ld}))) return;
  RequestLdAbort(ld);
}

void DriveCommands::Rebuild(int channel, int target) {
  if (host_.Model().InFailedLogicalDrive(channel, target) != 0) {
    message_box_text(TheWindowManager, nullptr, kWarning, ANSWER_OK, 0, text(kNoRebuildOfFailedLd).c_str());
    return;
  }
  // "Please wait" while the drive is prepared: the rebuild flow takes it away once the
  // adapter has answered.
  std::unique_ptr<kit::UIW_WINDOW> notice = show_start_window(kPreparingText);
  // The drive is asked once through the pass-through before the rebuild; its answer is not used.
  RequestBlock inquiry;
  inquiry.status = REQUEST_PENDING;
  post_and_wait(host_.Queue(), host_.Pump(), kPassThroughInquiry, device_number(channel, target), store_request_status,
                &inquiry);
  host_.UpdateChannelButtons(channel + 1);
  // BeginRebuild takes ownership of the notice window.
  BeginRebuild(channel, target, notice.release());
}

void DriveCommands::RebuildFound(int channel, int target) {
  DeviceItem* item = host_.DeviceAt(channel, target, 0);
  if (item == nullptr) return;
  item->Flags().rebuild_running = 1;
  item->SetSavedState(item->Record().state);
  item->Record().state = DEV_STATE_REBUILDING;
  MarkDriveLine(*item, kRebuildSuffix);
  host_.UpdateChannelButtons(channel + 1);
  RebuildDiscovered = 1;
}

void DriveCommands::FollowRebuild(int channel, int target) { ::FollowRebuild(channel, target); }

void DriveCommands::AbortRebuild(int channel, int target) {
  if (!confirmed(text(kAbortRebuildSubject), address(channel, target))) return;
  // A rebuild followed without its window gets the window first.
  if (RequestRebuildAbort(channel, target)) return;
  if (::FollowRebuild(channel, target) && RequestRebuildAbort(channel, target)) return;
  // When neither attempt reaches a followed rebuild, kAbortRefused is posted with the drive's
  // address.
  host_.PutEvent(kit::KitEvent(kAbortRefused, channel, target));
}

void DriveCommands::Diagnostics(int channel, int target, int lun) {
  host_.HideBalloon();
  DeviceItem* item = host_.DeviceAt(channel, target, lun);
  // Gives way when the item is missing or a diagnostic is already running. Of the answers, only
  // the category is passed on.
  if (item == nullptr || item->Flags().diagnostic_running != 0) return;
  int category = 0;
  int test_type = 0;
  if (AskDiagnostics(host_.Queue(), channel, target, lun, item->Record().size_blocks, &category, &test_type) !=
      ANSWER_OK) {
    return;
  }
  BeginDiagnostics(channel, target, category);
}

void DriveCommands::Format(int channel, int target, int lun) {
  // Any running logical-drive operation blocks formatting.
  if (host_.LdOperationRunning(1, 1, 1) != 0) {
    message_box_text(TheWindowManager, text(kFormatTitle).c_str(), kWarning, ANSWER_OK, 0, text(kLdBusy).c_str(),
                     text(kCannotFormat).c_str());
    return;
  }
  // The fan-out asked once for all its drives.
  if (fan_out_command_ != 16030 && !confirmed(text(kFormatSubject), address(channel, target))) return;
  // A non-zero answer means the drive did not respond, and nothing is marked.
  if (host_.QueryDevice(channel, target, lun) != 0) {
    message_box_text(TheWindowManager, nullptr, kWarning, ANSWER_OK, 0, text(kDriveNotAnswering).c_str());
    return;
  }
  DeviceItem* item = host_.DeviceAt(channel, target, lun);
  if (item == nullptr) return;
  DeviceRecord& record = item->Record();
  const std::uint8_t state = record.state;
  // The old state is saved before the state and suffix are set, so the drive shows the format
  // state as soon as the request is posted.
  item->Flags().format_running = 1;
  item->SetSavedState(state);
  record.state = kFormatState;
  MarkDriveLine(*item, kFormatSuffix);
  RequestBlock* block = CommandBlock(channel, lun);
  item->pending_block = block;
  // A failed post runs the completion with status 255, so it gets the block just as after an
  // adapter failure.
  if (host_.Queue().post_request(24, device_number(channel, target), OnFormatDone, block) < 0) {
    OnFormatDone(255, device_number(channel, target), block);
  }
}

void DriveCommands::MakeOnline(int channel, int target) {
  const std::uint32_t needed_mb = host_.DeviceUsedMb(channel, target);
  if (host_.QueryDevice(channel, target, 0) != 0) {
    message(kWarning, kNotMadeOnline, kNotExamined);
    return;
  }
  // Integer division rounds the size down: 3.5 MB worth of blocks gives 3, which is refused when 4
  // MB are in use.
  if (device_of(host_.Model().current(), channel, target).size_blocks / BLOCKS_PER_MB < needed_mb) {
    message(kWarning, kNotMadeOnline, kTooSmall);
    return;
  }
  if (host_.AskWindow("ONLINE_CONFIRM_WINDOW") != ANSWER_OK) return;
  RequestBlock block;
  block.item = host_.DeviceAt(channel, target, 0);
  block.extra = host_.DriveLines(channel);
  block.status = REQUEST_PENDING;
  // The flag is set before waiting; it is cleared only on success, then the view is refreshed.
  RebuildDiscovered = 1;
  if (post_and_wait(host_.Queue(), host_.Pump(), 29, device_number(channel, target), store_request_status, &block) == 0) {
    RebuildDiscovered = 0;
    host_.Refresh(1);
  } else {
    message(kInformation, kStateChangeFailed);
  }
}

void DriveCommands::MakeHotSpare(int device, int array) {
  const int channel = device / TARGETS_PER_CHANNEL;
  const int target = device % TARGETS_PER_CHANNEL;
  if (IsDevicePending(channel, target) != 0) {
    message(kInformation, kDevicePending);
    return;
  }
  const AdapterModel& model = host_.Model();
  int dedicated = 0;
  if (array != -1) {
    const ArrayTable& arrays = host_.EditModel().working_arrays();
    if (array < 0 || array >= static_cast<int>(arrays.count) || arrays.array[array].drive_count == 0) return;
    const ArrayRecord& first = arrays.array[array];
    // The dedicated value is the first member's logical drive plus one, so a result of -1 gives 0.
    dedicated = model.LogicalDriveOfDevice(static_cast<int>(first.channel[0]), static_cast<int>(first.target[0])) + 1;
    const ConfigImage& image = model.current();
    // An array may keep only one dedicated spare: any disk already a hot spare with the same value
    // stops the request.
    for (int c = 0; c < MAX_CHANNELS; ++c) {
      for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
        const DeviceRecord& spare = device_of(image, c, t);
        if (spare.type != DEV_TYPE_DISK || spare.state != DEV_STATE_HOT_SPARE || spare.dedicated_ld != dedicated) continue;
        const std::string caption = kit::Sprintf(text(kDriveCaption), {channel, target});
        message(kInformation, kSecondDedicatedSpare, kArrayHasSpare, caption.c_str());
        return;
      }
    }
  }
  if (host_.QueryDevice(channel, target, 0) != 0) {
    message(kWarning, kNotMadeSpare, kNotExamined);
    // A failed query also queues kReread.
    host_.PutEvent(kit::KitEvent(kReread));
    return;
  }
  const std::uint32_t size = device_of(model.current(), channel, target).size_blocks;
  RequestBlock* block = DriveBlock(host_.DeviceAt(channel, target, 0), channel);
  block->status = REQUEST_PENDING;
  // The block is deleted when no item exists or the post fails; otherwise OnMakeHotSpareDone
  // receives it. Size and dedicated go as extra arguments.
  if (block->item == nullptr ||
      host_.Queue().post_request(31, device, OnMakeHotSpareDone, block, static_cast<int>(size), dedicated) < 0) {
    delete block;
  }
}

void DriveCommands::FailDrive(int channel, int target) {
  // Only taking a drive out of its logical drive is asked; a spare goes out of service at once.
  if (host_.Model().LogicalDriveOfDevice(channel, target) != -1 &&
      host_.AskWindow("OFFLINE_CONFIRM_WINDOW_NEW") != ANSWER_OK) {
    return;
  }
  const int state_before = device_of(host_.Model().current(), channel, target).state;
  RequestBlock block;
  block.item = host_.DeviceAt(channel, target, 0);
  block.extra = host_.DriveLines(channel);
  block.status = REQUEST_PENDING;
  if (post_and_wait(host_.Queue(), host_.Pump(), 30, device_number(channel, target), on_fail_drive_waited, &block) != 0) {
    message(kInformation, kStateChangeFailed);
    return;
  }
  // A former spare gets refresh kind 2, any other drive kind 1; kind 1 also refreshes kind 0 when
  // a rebuild was discovered.
  const int kind = state_before == DEV_STATE_HOT_SPARE ? 2 : 1;
  host_.Refresh(kind);
  if (kind == 1 && RebuildDiscovered != 0) host_.Refresh(0);
}

void DriveCommands::DriveRequest(int code, RequestCallback callback, int channel, int target, int lun) {
  auto* block = new RequestBlock();
  block->release = delete_request_block;
  block->item = host_.DeviceAt(channel, target, lun);
  // The LUN goes as the extra argument; the block is deleted if posting fails.
  if (host_.Queue().post_request(code, device_number(channel, target), callback, block, lun) < 0) delete block;
}

void DriveCommands::TapeCommand(int event, int channel, int target, int lun) {
  const TapeCommandKind* kind = nullptr;
  for (const TapeCommandKind& k : kTapeCommands)
    if (k.event == event) kind = &k;
  // Only event 21048 asks first.
  if (event == 21048 && !confirmed(text(kTapeSubject), address(channel, target))) return;
  DeviceItem* item = host_.DeviceAt(channel, target, lun);
  if (item == nullptr) return;
  // The saved state lets the tape's state be replaced by the row's state, which also names the
  // line suffix.
  item->SetSavedState(item->Record().state);
  item->Flags().tape_command_running = 1;
  item->Record().state = kind->state;
  MarkDriveLine(*item, kind->state);
  RequestBlock* block = CommandBlock(channel, lun);
  if (host_.Queue().post_request(kind->request, device_number(channel, target), kind->callback, block, lun) < 0) {
    // A failed post runs the row's completion with status 255 and the block.
    kind->callback(255, device_number(channel, target), block);
  }
}

void DriveCommands::EnclosureDiagnostic(int channel, int target) {
  std::uint8_t answer[4] = {};
  RequestBlock block;
  block.data = answer;
  block.status = REQUEST_PENDING;
  KitEventPump poll_pump(false, true);
  // Waits with its own pump instead of the host's.
  const int status = post_and_wait(host_.Queue(), poll_pump, 67, device_number(channel, target), store_request_status, &block);
  if (status == 0) {
    message(kInformation, kEnclosurePassed);
  } else if (status == 2) {
    const std::string lines[] = {kit::Sprintf(text(98), {answer[0]}), kit::Sprintf(text(99), {answer[1]}),
                                 kit::Sprintf(text(100), {answer[2]})};
    message_box_text(TheWindowManager, nullptr, kInformation, ANSWER_OK, 0, lines[0].c_str(), lines[1].c_str(),
                     lines[2].c_str());
  } else {
    message(kError, kEnclosureFailed);
  }
}

// Code is 65 or 66 as chosen in Handle; the LUN goes as the extra argument.
void DriveCommands::EnclosureAlarm(int code, int channel, int target, int lun) {
  auto* block = new RequestBlock();
  block->status = REQUEST_PENDING;
  block->release = delete_request_block;
  if (host_.Queue().post_request(code, device_number(channel, target), FreeRequestBlock, block, lun) < 0) delete block;
}

void DriveCommands::ShowStoredConfiguration(int channel, int target, int lun) {
  const std::string caption = text(kUnknownCaption);
  const std::string subject = kit::Sprintf(text(kDriveCaption), {channel, target});
  auto image = std::make_unique<ConfigImage>();
  RequestBlock block;
  block.data = image.get();
  block.status = REQUEST_PENDING;
  // Request 72 fills the image from the drive's stored copy; a failure shows a message and nothing
  // else.
  if (post_and_wait(host_.Queue(), host_.Pump(), 72, device_number(channel, target), store_request_status, &block,
                    lun) != 0) {
    message(kInformation, kStoredConfigUnreadable);
    return;
  }
  host_.ShowConfiguration(*image, caption, subject);
}

void DriveCommands::ChannelSwitch(int event, int channel) {
  const std::string caption = kit::Sprintf("Channel %d ", {channel});
  // 20510 asks "Deactivate" and posts request 51; 20515 asks "Activate" and posts 52.
  if (!confirmed(event == 20510 ? "Deactivate" : "Activate", caption)) return;
  auto* block = new RequestBlock();
  block->release = delete_request_block;
  if (host_.Queue().post_request(event == 20510 ? 51 : 52, channel, FreeRequestBlock, block) < 0) delete block;
}

void DriveCommands::ChannelValue(int value, int channel) {
  auto* block = new RequestBlock();
  // The value travels in a heap word freed together with the block. A failed post frees both
  // through the same function with status 255.
  block->data = new std::int32_t(value);
  block->release = delete_request_block_and_word;
  if (host_.Queue().post_request(53, channel, FreeRequestBlockAndData, block) < 0) FreeRequestBlockAndData(255, channel, block);
}
