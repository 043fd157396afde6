#include "console/views/adapter_view.h"
#include "console/views/operation_flows.h"

#include <algorithm>
#include <cstring>

#include "adapter/adapter_call.h"
#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "console/access/request_helpers.h"
#include "console/access/status_monitors.h"
#include "console/config/config_converters.h"
#include "console/ui/list_helpers.h"
#include "console/ui/shell_globals.h"
#include "console/views/completion_callbacks.h"
#include "console/views/logical_property_window.h"
#include "platform/kit/button.h"
#include "platform/kit/format.h"

int AdapterView::AdapterSwitching = 0;
int AdapterView::RefreshBusy = 0;
int AdapterView::RefreshAgain = 0;

namespace {

constexpr int kInquiryAnswerSize = 56;
constexpr int kQueryingPosition = 863;
constexpr int kCapacityFailed = 18;
constexpr int kRequestFailedTitle = 14;
constexpr int kSeverityExclamation = 0;
constexpr int kRefreshing = 168;
constexpr int kDevicesFound = 170;
constexpr int kLogicalDrivesFound = 171;
constexpr int kNoConfiguration = 127;
constexpr int kConfigurationUnread = 855;
constexpr int kFillingLists = 428;
constexpr int kListsFilled = 429;
constexpr int kRebuildFound = 321;
constexpr int kStateChanged = 525;
constexpr int kDiskNameTarget0 = 871;
constexpr int kDiskNameTarget1 = 872;
constexpr int kMemberLabel = 449;
constexpr int kMemberStatus = 450;
constexpr int kPredictedMemberLabel = 451;
constexpr int kPredictedMemberStatus = 452;
// Below the tool bar, which the kit does not count out of the window's lines.
constexpr int kViewColumn = 30, kViewLine = 2, kViewWidth = 27, kViewHeight = 4;
constexpr std::uint32_t kComboFlags = 5, kObjectFlags = 16;
constexpr std::uint32_t kBlankItemFlags = 0x260, kScrollObjectFlags = 0x224;
// Positions from here on make a channel's list longer than its tree shows.
constexpr int kLongListPosition = 7;

// The state names of RAID.LOG's state-change lines; states above 10 take the last.
constexpr int kStateLogNames[] = {515, 516, 517, 518, 519, 191, 520, 521, 522, 523, 524};
constexpr std::size_t kStateLogNameLimit = 15;

int channels() { return std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); }
int luns() { return std::clamp<int>(LunsPerTarget, 1, DEVICE_RECORDS / (MAX_CHANNELS * TARGETS_PER_CHANNEL)); }
int entry_of(int channel, int target, int lun) { return (channel * TARGETS_PER_CHANNEL + target) * luns() + lun; }

// The SCSI peripheral device type as the console's device type.
std::uint8_t mapped_type(std::uint8_t inquiry_type) {
  switch (inquiry_type) {
    case 0: return DEV_TYPE_DISK;
    case 1: return DEV_TYPE_TAPE;
    case 3: return DEV_TYPE_PROCESSOR;
    case 5: return DEV_TYPE_CDROM;
    case 8: return DEV_TYPE_CHANGER;
    default: return DEV_TYPE_NONE;
  }
}

std::string state_log_name(int state) {
  const int last = static_cast<int>(std::size(kStateLogNames)) - 1;
  return view_text(kStateLogNames[std::clamp(state, 0, last)]).substr(0, kStateLogNameLimit);
}

}  // namespace

std::string view_text(int id) { return engine_services().LanguageString(id); }

AdapterView::AdapterView(ViewHost& host)
    : kit::UIW_COMBO_BOX(kViewColumn, kViewLine, kViewWidth, kViewHeight, nullptr, kComboFlags, kObjectFlags, 0),
      host_(host) {
  Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, "", kBlankItemFlags, 0, nullptr, 0, "dummyWhite"));
  Add(std::make_unique<kit::UIW_SCROLL_BAR>(kit::Region{}, kit::SBF_VERTICAL, kScrollObjectFlags));
  CreateTrees();
}

DeviceItem* AdapterView::DeviceAt(int channel, int target, int lun) const {
  const ChannelDeviceList* list = DeviceList(channel);
  return list != nullptr ? list->At(target * luns() + lun) : nullptr;
}

int AdapterView::QueryDevice(int* raw_type, int channel, int target, int lun) {
  const int device = channel * TARGETS_PER_CHANNEL + target;
  std::uint8_t answer[kInquiryAnswerSize] = {};
  RequestBlock block;
  block.data = answer;
  block.target = &model_.current();
  block.extra = &lun;
  block.status = REQUEST_PENDING;
  const int status = post_and_wait(host_.Queue(), host_.Pump(), 3, device, OnDeviceTypeDone, &block, lun);
  *raw_type = answer[0];
  if (status != 0) return 1;
  const int e = entry_of(channel, target, lun);
  const std::uint8_t type = mapped_type(answer[0]);
  model_.current().device[e].type = type;
  model_.previous().device[e].type = type;
  *raw_type = type;
  if (type != DEV_TYPE_NONE && e < DEVICE_CAPTION_SLOTS) {
    // The caption takes the vendor (byte 8) and the product (byte 17) each ending in a zero.
    char inquiry[kInquiryAnswerSize + 2] = {};
    std::memcpy(inquiry + 8, answer + 8, 8);
    std::memcpy(inquiry + 17, answer + 16, 16);
    DeviceCaptions[e] = std::make_unique<CaptionText>(e, type, target, inquiry);
  }
  if (type != DEV_TYPE_DISK) return 0;
  // Preparing a drive changes the adapter, which a view-only session may not do: the server
  // refuses it, and the disk that answered would count as an empty position. The disk keeps
  // the size the configuration read gave it.
  if (AccessMode == TRC_ACCESS_VIEW_ONLY) return 0;
  block.status = REQUEST_PENDING;
  if (post_and_wait(host_.Queue(), host_.Pump(), 20, device, store_request_status, &block, lun) != 0) return 1;
  std::int32_t size = 0;
  block.data = &size;
  block.status = REQUEST_PENDING;
  if (post_and_wait(host_.Queue(), host_.Pump(), 5, device, OnDeviceCapacityDone, &block, lun) != 0) {
    host_.ShowMessages(kSeverityExclamation, kRequestFailedTitle, kCapacityFailed);
    return 1;
  }
  return 0;
}

void AdapterView::ScanDevices() {
  ConfigImage& current = model_.current();
  ConfigImage& previous = model_.previous();
  for (int c = 0; c < channels(); ++c) {
    device_lists_[static_cast<std::size_t>(c)] = std::make_unique<ChannelDeviceList>(c);
    int last_extended_target = -1;
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      int lun_limit = 1;
      for (int l = 0; l < lun_limit; ++l) {
        while (PowerSuspended != 0 && host_.Pump().PumpOnce()) {
        }
        const int e = entry_of(c, t, l);
        if (t == HostTargetIds[c]) {
          // The adapter's own id is no device to ask about.
          current.device[e].type = previous.device[e].type = DEV_TYPE_ADAPTER;
          current.device[e].state = previous.device[e].state = DEV_STATE_READY;
          continue;
        }
        host_.SetStatusText(1, kit::Sprintf(view_text(kQueryingPosition), {c, t, l}));
        int type = 0;
        const int failed = QueryDevice(&type, c, t, l);
        // Tapes, CD-ROMs and changers answer on every LUN of their target.
        if (type != DEV_TYPE_NONE && type != DEV_TYPE_DISK && type != DEV_TYPE_PROCESSOR &&
            type != DEV_TYPE_ENCLOSURE && t != last_extended_target) {
          last_extended_target = t;
          lun_limit = luns();
        }
        if (AccessMode == TRC_ACCESS_FULL && type == DEV_TYPE_TAPE && host_.RecoveryAdapter() == CurrentAdapter) {
          host_.ProbeRecoveryMember(CurrentAdapter, c, t, l);
        }
        if (model_.LogicalDriveOfDevice(c, t) != -1 || current.device[e].state == DEV_STATE_HOT_SPARE) {
          // The configuration names the drive: it stays a disk in its configured state.
          current.device[e].type = previous.device[e].type = DEV_TYPE_DISK;
          continue;
        }
        if (failed == 1) current.device[e].type = previous.device[e].type = DEV_TYPE_NONE;
        // A disk that answers and that the adapter reads as failed (a hot spare took its
        // place) stays failed: it is no ready drive to configure.
        if (failed == 0 && type == DEV_TYPE_DISK && current.device[e].state == DEV_STATE_FAILED) continue;
        current.device[e].state = previous.device[e].state = DEV_STATE_READY;
      }
    }
  }
  host_.AttachTracker(&model_);
  ReadRmwSetting();
  FillChannelDeviceLists();
}

void AdapterView::ReadRmwSetting() {
  constexpr std::int32_t kReadSetting = 16;
  // The answer's one byte is named as the maximum, so that every route brings it back.
  std::uint32_t length = 1;
  issue_adapter_call(TrcCommandWord(TRC_RMW_SETTING, static_cast<std::uint8_t>(CurrentAdapter)), kReadSetting,
                     0, 0, 1, &length, &rmw_setting_);
}

void AdapterView::FillChannelDeviceLists() {
  ConfigImage& current = model_.current();
  for (int c = 0; c < channels(); ++c) {
    auto& list = device_lists_[static_cast<std::size_t>(c)];
    if (!list) list = std::make_unique<ChannelDeviceList>(c);
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      for (int l = 0; l < luns(); ++l) {
        DeviceRecord& record = current.device[entry_of(c, t, l)];
        const int type = std::min<int>(record.type, DEVICE_TYPE_NAME_COUNT - 1);
        std::string name = DeviceTypeNames[type];
        if (ChannelRecordMode == 1 && type == DEV_TYPE_DISK && t < 2) {
          name = view_text(t == 0 ? kDiskNameTarget0 : kDiskNameTarget1);
        }
        list->Append(std::make_unique<DeviceItem>(&record, &model_.flags(c, t), c, t, l, type, name, DeviceTypeCodes[type]));
      }
    }
  }
  std::memset(&model_.applied_arrays(), 0, sizeof(ArrayTable));
  build_array_table(model_.applied_arrays(), current);
  model_.working_arrays() = model_.applied_arrays();
  ApplyArrayTable(3);
  model_.UpdateCounts();
  ReadRmwSetting();
}

void AdapterView::FindLongChannelLists(int (&flags)[MAX_CHANNELS]) const {
  for (int c = 0; c < channels(); ++c) {
    const ChannelDeviceList* list = DeviceList(c);
    if (list == nullptr) continue;
    for (int i = kLongListPosition; i < list->Count(); ++i) {
      const int type = list->At(i)->type();
      if (type != DEV_TYPE_NONE && type != DEV_TYPE_ADAPTER) flags[c] = 1;
    }
  }
}

void AdapterView::MergeRereadConfig() {
  ConfigImage& previous = model_.previous();
  ConfigImage& current = model_.current();
  for (int c = 0; c < channels(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      DeviceRecord& before = device_of(previous, c, t);
      if (model_.PreviousLogicalDriveOfDevice(c, t) == -1 && before.state != DEV_STATE_HOT_SPARE) continue;
      DeviceRecord& shown = device_of(current, c, t);
      const std::uint32_t scanned_size = shown.size_blocks;
      before.type = DEV_TYPE_DISK;
      shown = before;
      if (keep_scanned_sizes_ != 0) before.size_blocks = shown.size_blocks = scanned_size;
    }
  }
  current.ld_count = previous.ld_count;
  const int count = std::min<int>(previous.ld_count, MAX_LOGICAL_DRIVES);
  std::copy(previous.ld, previous.ld + count, current.ld);
  keep_scanned_sizes_ = 0;
}

void AdapterView::SaveDeviceStates(std::uint8_t* states, std::uint8_t* types) const {
  for (int e = 0; e < channels() * TARGETS_PER_CHANNEL * luns(); ++e) {
    states[e] = model_.current().device[e].state;
    types[e] = model_.current().device[e].type;
  }
}

void AdapterView::Refresh(int type) {
  if (RefreshBusy != 0) {
    RefreshAgain = 1;
    return;
  }
  RefreshBusy = 1;
  PollState = POLL_BUSY;
  host_.BeginBusy();
  const bool full = type != REFRESH_MERGE;
  if (full) {
    host_.SetStatusText(1, view_text(kRefreshing));
    host_.SetStatusText(2, " ");
  }
  std::uint8_t saved[DEVICE_RECORDS] = {};
  std::uint8_t saved_types[DEVICE_RECORDS] = {};
  SaveDeviceStates(saved, saved_types);

  // Read aside: a read that fails leaves what the view knows in place.
  const auto read = std::make_unique<ConfigImage>();
  if (ReadConfiguration(*read) != 0) {
    ShowFailedRead();
    EndRefresh();
    return;
  }
  model_.SetReadFailed(false);
  model_.SetChangedOnAdapter(false);
  // An adapter shown as not read had no states to change from.
  const bool log_changes = AdapterSwitching == 0 && !shown_unread_;
  shown_unread_ = false;
  ConfigImage& previous = model_.previous();
  previous = *read;
  ProgressPollingAllowed = 0;
  for (int c = 0; c < channels(); ++c) {
    auto& list = device_lists_[static_cast<std::size_t>(c)];
    if (!list) continue;
    list->Clear();
    if (full) list.reset();
  }
  if (full) {
    model_.current() = previous;
    host_.AdapterConfigurationShown();
    host_.SuspendTimerForScan();
    ScanDevices();
    host_.ResumeTimerAfterScan();
    host_.SetStatusText(1, view_text(kFillingLists));
  } else {
    keep_scanned_sizes_ = 1;
    MergeRereadConfig();
    FillChannelDeviceLists();
  }
  host_.ShowChannelDevices(full);
  ProgressPollingAllowed = 1;
  if (full) host_.SetStatusText(1, view_text(kListsFilled));
  host_.RefreshLogicalDriveIcons();
  host_.UpdateChannelButtons(0);
  host_.CreateBalloonHelp();
  if (full) host_.SetStatusText(1, " ");
  DiscoverRebuilds(states_before_wait_ ? states_before_wait_->data() : saved);
  states_before_wait_.reset();
  LogStateChangesAndCount(saved, saved_types, log_changes);
  EndRefresh();
  show_logical_properties_again(*this);
}

void AdapterView::RefreshStates() {
  if (RefreshBusy != 0 || AdapterSwitching != 0 || shown_unread_ || model_.ReadFailed() || model_.HoldsEdits()) return;
  RefreshBusy = 1;
  PollState = POLL_BUSY;
  host_.BeginBusy();
  const auto read = std::make_unique<ConfigImage>();
  if (ReadConfiguration(*read) == 0) {
    std::uint8_t saved[DEVICE_RECORDS] = {};
    std::uint8_t saved_types[DEVICE_RECORDS] = {};
    SaveDeviceStates(saved, saved_types);
    // A rebuild found now gets its window after the wait, by the refresh that follows it (the
    // window would cover the question): that refresh looks for it from the states before.
    if (!states_before_wait_) states_before_wait_ = std::make_unique<std::array<std::uint8_t, DEVICE_RECORDS>>(std::to_array(saved));
    // The device items stay (a waiting caller may hold one): they show the model's records,
    // whose states change in place; the members are labelled again for their states.
    model_.TakeStatesOf(*read);
    ApplyArrayTable(3);
    host_.ShowChannelDevices(false);
    host_.RefreshLogicalDriveIcons();
    host_.UpdateChannelButtons(0);
    LogStateChangesAndCount(saved, saved_types, true);
  }
  EndRefresh();
}

int AdapterView::ReadConfiguration(ConfigImage& image) {
  return host_.RunConfigTransfer(Adapter8LdFlags[CurrentAdapter & 0xFF] != 0 ? 1 : 86, image);
}

void AdapterView::EndRefresh() {
  host_.EndBusy();
  PollState = POLL_IDLE;
  RefreshBusy = 0;
  if (RefreshAgain != 0) {
    RefreshAgain = 0;
    Refresh(REFRESH_FULL);
  }
}

void AdapterView::ShowFailedRead() {
  model_.SetReadFailed(true);
  if (AdapterSwitching != 0) {
    // The images are the adapter's shown before: the chosen one shows as not read, empty.
    std::memset(&model_.previous(), 0, sizeof(ConfigImage));
    std::memset(&model_.current(), 0, sizeof(ConfigImage));
    for (auto& list : device_lists_) list.reset();
    shown_unread_ = true;
    FillChannelDeviceLists();
    host_.ShowChannelDevices(true);
    host_.RefreshLogicalDriveIcons();
    host_.UpdateChannelButtons(0);
  }
  host_.SetStatusText(1, kit::Sprintf(view_text(kConfigurationUnread), {CurrentAdapter}));
  const int lds = model_.LogicalDriveCount();
  host_.SetStatusText(2, lds != 0 ? kit::Sprintf(view_text(kLogicalDrivesFound), {lds}) : std::string(" "));
}

void AdapterView::DiscoverRebuilds(const std::uint8_t* saved) {
  const int devices = channels() * TARGETS_PER_CHANNEL;
  for (int d = 0; d < devices; ++d) {
    const int c = d / TARGETS_PER_CHANNEL, t = d % TARGETS_PER_CHANNEL;
    DeviceRecord& record = device_of(model_.current(), c, t);
    if (record.state != DEV_STATE_REBUILDING) continue;
    model_.flags(c, t).rebuild_running = 1;
    host_.UpdateChannelButtons(c + 1);
    if (saved[d * luns()] == DEV_STATE_REBUILDING) continue;
    raid_log(LOG_ID_INFORMATION, kit::Sprintf(view_text(kRebuildFound), {c, t}));
    model_.flags(c, t).rebuild_poll = 1;
    host_.RebuildDiscovered(c, t);
  }
}

void AdapterView::LogStateChangesAndCount(const std::uint8_t* saved, const std::uint8_t* saved_types, bool log_changes) {
  const ConfigImage& current = model_.current();
  const auto is_device = [](std::uint8_t type) { return type != DEV_TYPE_NONE && type != DEV_TYPE_ADAPTER; };
  int count = 0;
  for (int i = 0; i < channels() * TARGETS_PER_CHANNEL; ++i) {
    bool logged = false;
    for (int l = 0; l < luns(); ++l) {
      const int e = i * luns() + l;
      const DeviceRecord& record = current.device[e];
      if (record.type == DEV_TYPE_DISK || record.type == DEV_TYPE_TAPE || record.type == DEV_TYPE_CDROM) ++count;
      // A line names a target: one for its first device whose state changed. Empty positions
      // and a disk's unused LUNs are no devices; their state bytes change whenever an image is
      // replaced.
      if (log_changes && !logged && record.state != saved[e] &&
          (is_device(record.type) || is_device(saved_types[e]))) {
        // A device that left its target is gone, not ready: the scan marks every empty position
        // ready.
        const int state = is_device(record.type) ? int{record.state} : int{DEV_STATE_NONE};
        raid_log(LOG_ID_INFORMATION, kit::Sprintf(view_text(kStateChanged),
                                                  {i / TARGETS_PER_CHANNEL, i % TARGETS_PER_CHANNEL,
                                                   state_log_name(state)}));
        logged = true;
      }
    }
  }
  host_.SetDeviceCount(count);
  const int lds = model_.LogicalDriveCount();
  if (lds != 0) {
    host_.SetStatusText(1, kit::Sprintf(view_text(kDevicesFound), {count}));
    host_.SetStatusText(2, kit::Sprintf(view_text(kLogicalDrivesFound), {lds}));
  } else {
    host_.SetStatusText(1, AccessMode == 0 ? view_text(kNoConfiguration) : std::string(" "));
    host_.SetStatusText(2, " ");
  }
}

int AdapterView::ProbeLunSupport(int adapter) {
  std::int32_t value = 0;
  RequestBlock block;
  block.data = &value;
  block.status = REQUEST_PENDING;
  host_.Queue().post_request(97, adapter, store_request_status, &block);
  return block.status == 0 ? 1 : 0;
}

int AdapterView::QueryChannelRecord(std::uint8_t (&record)[16]) {
  std::memset(record, 0, sizeof record);
  RequestBlock block;
  block.data = record;
  block.status = REQUEST_PENDING;
  host_.Queue().post_request(102, CurrentAdapter, store_request_status, &block);
  return block.status == 0 ? 1 : 0;
}

int AdapterView::ApplyArrayTable(int mode) {
  // The model commits the table and turns ready members online; the members are then
  // labelled by their array and place, and tell whether they predict a failure.
  model_.ApplyArrayTable(mode == 0);
  const ArrayTable& applied = model_.applied_arrays();
  const int arrays = static_cast<int>(std::min<std::uint32_t>(applied.count, MAX_ARRAYS));
  for (int a = 0; a < arrays; ++a) {
    const ArrayRecord& array = applied.array[a];
    for (int m = 0; m < static_cast<int>(std::min<std::uint32_t>(array.drive_count, MAX_ARMS)); ++m) {
      if (array.channel[m] >= MAX_CHANNELS || array.target[m] >= TARGETS_PER_CHANNEL) continue;
      const int c = static_cast<int>(array.channel[m]), t = static_cast<int>(array.target[m]);
      DeviceItem* item = DeviceAt(c, t, 0);
      if (item == nullptr) continue;
      DeviceRecord& record = device_of(model_.current(), c, t);
      record.type = static_cast<std::uint8_t>(item->type());
      item->SetLabel(kit::Sprintf(view_text(kMemberLabel), {a, m}));
      if (record.state == DEV_STATE_FAILED) {
        item->SetStatusText(kit::Sprintf(view_text(kMemberStatus), {"RDY", a, 1}));
        continue;
      }
      DeviceInquiryRecord inquiry;
      RequestBlock block;
      block.data = &inquiry;
      block.status = REQUEST_PENDING;
      host_.Queue().post_request(37, c * TARGETS_PER_CHANNEL + t, store_request_status, &block);
      if (inquiry.predicted_failure != 0) {
        item->SetLabel(kit::Sprintf(view_text(kPredictedMemberLabel), {a, m}));
        item->SetStatusText(kit::Sprintf(view_text(kPredictedMemberStatus), {"RDY", a, 0}));
      } else {
        item->SetStatusText(kit::Sprintf(view_text(kMemberStatus), {"RDY", a, 0}));
      }
    }
  }
  return 0;
}

void AdapterView::ProbeAdapterFeatures() {
  const int adapter = CurrentAdapter;
  RequestBlock block;
  block.status = REQUEST_PENDING;
  // Only the 40-logical-drive firmware answers the third enquiry.
  Adapter8LdFlags[adapter & 0xFF] = post_and_wait(host_.Queue(), host_.Pump(), 88, adapter, store_request_status, &block) != 0;
  model_.identity() = AdapterIdentity{};
  block = RequestBlock{};
  block.data = &model_.identity();
  block.status = REQUEST_PENDING;
  post_and_wait(host_.Queue(), host_.Pump(), 80, adapter, store_request_status, &block);
  // The battery report of the adapter now current stays silent for the excluded boards.
  set_monitored_identity(&model_.identity());
  LunsPerTarget = ProbeLunSupport(adapter) == 1 ? 8 : 1;
  host_.SetWriteConfigParam(0);
}

void AdapterView::QueryReconstruction() {
  // A migration the adapter runs is followed like one this console started.
  QueryReconstructionStatus();
  PollState = POLL_IDLE;
}
