/*
 * Completion callbacks the request queue calls with a status, a parameter and the request's block.
 * The parameter packs a drive position as channel × TARGETS_PER_CHANNEL + target, and the block's
 * generic pointers carry each callback's context: the ConfigImage to update, a LUN cell, the item
 * or the channel's DriveTextList. Callbacks of waited-for requests store the status for the waiter
 * and leave the block to it; the others update the view, the model or the log, post a notice event
 * when needed and free the block. The asynchronous drive commands look their tree item up again
 * through the current view when they end.
 */
#include "console/views/completion_callbacks.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/config/config_model.h"
#include "console/ui/conversions.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/status_bar.h"
#include "console/views/adapter_view.h"
#include "console/views/device_item.h"
#include "console/views/flow_support.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"
#include "platform/system/file_io.h"

namespace {

constexpr int kHotSpareLogged = 367;
constexpr int kDriveFailedLogged = 368;
constexpr int kRewindFailed = 27514;
constexpr int kEraseFailed = 27515;
constexpr int kStartStopFailed = 27516;
constexpr int kNoConfiguration = 127;
constexpr int kLogTailRead = 15031;
constexpr int kLogTailFailed = 27508;
constexpr int kLogClearFailed = 27509;
constexpr int kCannotRead = 893;
constexpr char kLogName[] = "RAID.LOG";
constexpr std::size_t kLogTextLimit = 64;

// param 2 × TARGETS_PER_CHANNEL + 3 gives channel 2, target 3.
int channel_of(int param) { return param / TARGETS_PER_CHANNEL; }
int target_of(int param) { return param % TARGETS_PER_CHANNEL; }

void log_line(int text_id, int channel, int target) {
  // The text template is cut to 64 characters before channel and target are filled in.
  raid_log(LOG_ID_INFORMATION, kit::Sprintf(view_text(text_id).substr(0, kLogTextLimit), {channel, target}));
}

void put_notice(int code, int raw, int second) {
  // Dropped when no event manager is current.
  if (kit::EventManager* events = kit::EventManager::Current()) events->Put(kit::KitEvent(code, raw, second));
}

// target is the ConfigImage and extra the LUN; with LunsPerTarget 8, param 5 and LUN 1 reach
// device 41.
DeviceRecord& record_at(RequestBlock* block, int param) {
  ConfigImage& image = *static_cast<ConfigImage*>(block->target);
  const int lun = *static_cast<const int*>(block->extra);
  return image.device[param * LunsPerTarget + lun];
}

// The device's line in its channel's tree: record_at's formula with the channel left out.
int item_line(const DeviceItem& item) { return item.target() * LunsPerTarget + item.lun(); }

// The drive's state as before the command, and its line showing its label again, on the item
// the view has now of the drive the command ran on.
void restore_drive(int param, RequestBlock* block, std::int32_t DeviceFlags::*running) {
  AdapterView* view = flows::view();
  const int channel = channel_of(param), target = target_of(param);
  // A channel past MAX_CHANNELS leaves flags and items alone.
  if (view == nullptr || channel >= MAX_CHANNELS) return;
  // The running flag is cleared first, even when no item is found below.
  view->model().flags(channel, target).*running = 0;
  // The LUN is read from the cell new_drive_command_block put in data.
  DeviceItem* item = view->DeviceAt(channel, target, *static_cast<const std::int32_t*>(block->data));
  if (item == nullptr) return;
  item->Record().state = static_cast<std::uint8_t>(item->SavedState());
  // The item stops pointing at the block, which is freed after this.
  item->pending_block = nullptr;
  if (auto* lines = static_cast<DriveTextList*>(block->extra)) lines->SetItemText(item_line(*item), item->Label());
}

void end_drive_command(int status, int param, RequestBlock* block, std::int32_t DeviceFlags::*running, int notice) {
  // The status is stored before the block goes; the notice uses only param, so it can follow the
  // free. A notice of 0, as for format, posts nothing.
  block->status = status;
  restore_drive(param, block, running);
  delete_request_block_and_word(block);
  if (status != 0 && notice != 0) put_notice(notice, channel_of(param), target_of(param));
}

}  // namespace

void OnDeviceTypeDone(int status, int param, RequestBlock* block) {
  // Stored first so a waiting poster sees it; a failure leaves the record unchanged.
  block->status = status;
  if (status != 0) return;
  record_at(block, param).type = static_cast<const std::uint8_t*>(block->data)[0];
}

void OnDeviceCapacityDone(int status, int param, RequestBlock* block) {
  block->status = status;
  if (status != 0) return;
  std::uint32_t size = 0;
  // Copied byte-wise, so the answer buffer needs no alignment; the value is taken in host byte
  // order.
  std::memcpy(&size, block->data, sizeof size);
  record_at(block, param).size_blocks = size;
}

void FreeRequestBlock(int, int, RequestBlock* block) { delete block; }

void FreeRequestBlockAndData(int, int, RequestBlock* block) { delete_request_block_and_word(block); }

void OnMakeHotSpareDone(int status, int, RequestBlock* block) {
  block->status = status;
  if (status == 0) {
    auto* item = static_cast<DeviceItem*>(block->item);
    item->Record().state = DEV_STATE_HOT_SPARE;
    // Types past the name table show its last name.
    item->SetLabel(DeviceTypeNames[std::min(item->type(), DEVICE_TYPE_NAME_COUNT - 1)]);
    if (auto* lines = static_cast<DriveTextList*>(block->extra)) {
      const int line = item_line(*item);
      // The hot-spare state name is joined to the line's current text through model_display_name.
      lines->SetItemText(line, model_display_name(lines->GetItemText(line), DeviceStateNames[DEV_STATE_HOT_SPARE]));
    }
    log_line(kHotSpareLogged, item->channel(), item->target());
  }
  // Freed whatever the status.
  delete block;
}

void OnFailDriveDone(int, int param, RequestBlock* block) {
  // Logged even on failure.
  log_line(kDriveFailedLogged, channel_of(param), target_of(param));
  delete block;
}

RequestBlock* new_drive_command_block(int lun, DriveTextList* lines) {
  auto* block = new RequestBlock;
  block->data = new std::int32_t(lun);
  block->extra = lines;
  // release names the same freeing the command ends use, block and value cell together.
  block->release = delete_request_block_and_word;
  return block;
}

void OnRewindDone(int status, int param, RequestBlock* block) {
  end_drive_command(status, param, block, &DeviceFlags::tape_command_running, kRewindFailed);
}
void OnEraseDone(int status, int param, RequestBlock* block) {
  end_drive_command(status, param, block, &DeviceFlags::tape_command_running, kEraseFailed);
}
void OnStartStopDone(int status, int param, RequestBlock* block) {
  end_drive_command(status, param, block, &DeviceFlags::tape_command_running, kStartStopFailed);
}
void OnFormatDone(int status, int param, RequestBlock* block) {
  end_drive_command(status, param, block, &DeviceFlags::format_running, 0);
}

void OnStoreConfigDone(int status, int, RequestBlock* block) {
  block->status = status;
  // A failed store leaves the status bar as it was.
  if (status != 0) return;
  const auto* window = static_cast<const kit::UIW_WINDOW*>(block->owner);
  if (auto* bar = window != nullptr ? window->FindAs<StatusBar>(STATUS_BAR_NAME) : nullptr) {
    bar->SetText(view_text(kNoConfiguration).c_str(), 1);
    bar->SetText(" ", 2);
  }
}

void OnLogTailDone(int status, int, RequestBlock* block) {
  auto* text = static_cast<char*>(block->data);
  if (status == 0) {
    kit::KitEvent read(kLogTailRead);
    read.text = text != nullptr ? text : "";
    read.target = TheMainWindow;
    if (kit::EventManager* events = kit::EventManager::Current()) events->Put(read);
  } else {
    // Only a failure clears the running-operation cell here; success leaves it set.
    if (auto* running = static_cast<std::int32_t*>(block->item)) *running = 0;
    // The notice names the log and what stands in its place, when that is why.
    kit::KitEvent failed(kLogTailFailed, 0, 0);
    const std::string fault = rs::sys::open_fault(console_log_path());
    // Without a fault text the notice goes out with no text.
    if (!fault.empty() && TheWindowManager != nullptr) {
      failed.text = kit::Sprintf(TheWindowManager->String(kCannotRead), {kLogName, fault});
    }
    if (kit::EventManager* events = kit::EventManager::Current()) events->Put(failed);
  }
  // Text and block are freed on both paths.
  free_log_tail_block(block);
}

void free_log_tail_block(RequestBlock* block) {
  delete[] static_cast<char*>(block->data);
  delete block;
}

void OnLogClearDone(int status, int, RequestBlock* block) {
  if (status == 0) {
    // Only a successful clear empties the local log file, creating it when absent.
    rs::sys::write_regular(console_log_path(), O_TRUNC | O_CREAT, std::string());
  } else {
    put_notice(kLogClearFailed, 0, 0);
  }
  // Cleared on both outcomes.
  if (auto* running = static_cast<std::int32_t*>(block->item)) *running = 0;
  delete block;
}
