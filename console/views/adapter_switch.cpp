// The adapter view's first load and its adapter switch.
#include <algorithm>
#include <cstring>

#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/access/request_target.h"
#include "console/config/config_converters.h"
#include "console/config/model_queries.h"
#include "console/ui/busy_wait.h"
#include "console/ui/shell_globals.h"
#include "console/views/adapter_view.h"
#include "console/views/progress_hosts.h"
#include "platform/kit/button.h"
#include "platform/kit/format.h"

namespace {

constexpr int kAdapterItemText = 427;
constexpr int kSwitchLogged = 431;
constexpr int kRequestFailedTitle = 14;
constexpr int kRequestFailed = 15;
constexpr int kConfigReadFailed = 16;
constexpr int kAskSwitch = 80;
constexpr int kOperationRunning = 45;
constexpr int kAskUninitialised = 77;
constexpr int kSeverityExclamation = 0;
constexpr int kSeverityInformation = 3;
constexpr int kFillingLists = 428;
constexpr int kListsFilled = 429;
constexpr std::uint32_t kItemButtonFlags = 0x260;
constexpr std::int32_t kUninitialisedMark = -1;

}  // namespace

int AdapterView::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case E_SCAN_DEVICES:
      ScanDevices();
      return event.type;
    case E_FILL_DEVICE_LISTS:
      FillChannelDeviceLists();
      return event.type;
    case E_ADAPTER_CHOSEN:
      SwitchAdapter();
      return event.type;
    default:
      return kit::UIW_COMBO_BOX::Event(event);
  }
}

int AdapterView::ReadWord(int code, int param, std::int32_t* value) {
  RequestBlock block;
  block.data = value;
  block.status = REQUEST_PENDING;
  return post_and_wait(host_.Queue(), host_.Pump(), code, param, store_request_status, &block);
}

void AdapterView::ShowAdapterItem(int index) {
  SetCurrent(Item(index));
  if (Item(index) != nullptr) SetText(Item(index)->Text());
}

bool AdapterView::Load(int adapter_count) {
  model_.SetLdCount(0);
  model_.SetArrayCount(0);
  adapter_index_ = 0;
  CurrentAdapter = 0;
  aim_requests_at_current_target();
  model_.set_adapter(0);
  DestroyItems();
  for (int n = 0; n < adapter_count; ++n) {
    Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, kit::Sprintf(view_text(kAdapterItemText), {n}), kItemButtonFlags,
                                          0, nullptr, E_ADAPTER_CHOSEN, "adapter"));
  }
  adapter_caption_ = kit::Sprintf(view_text(kAdapterItemText), {0});
  ShowAdapterItem(0);
  if (AccessMode == 0) host_.DisasterRecoveryScan();
  ProbeAdapterFeatures();
  host_.AdapterFeaturesKnown(false);
  // A rate that cannot be read is said and left as it was; the adapter is loaded all the same.
  std::int32_t rate = 0;
  if (ReadWord(47, CurrentAdapter, &rate) != 0) {
    host_.ShowMessages(kSeverityExclamation, kRequestFailedTitle, kRequestFailed);
  } else {
    host_.SetRebuildRate(rate);
  }
  const bool eight = Adapter8LdFlags[0] != 0;
  RequestBlock block;
  block.data = &model_.previous();
  block.status = REQUEST_PENDING;
  if (post_and_wait(host_.Queue(), host_.Pump(), eight ? 1 : 86, CurrentAdapter, store_request_status, &block) != 0) {
    host_.ShowMessages(kSeverityExclamation, kRequestFailedTitle, kConfigReadFailed);
    host_.EndConsole();
    return false;
  }
  model_.current() = model_.previous();
  Event(kit::KitEvent(E_SCAN_DEVICES));
  DropTreesBeyondChannels();
  host_.SetStatusText(1, view_text(kFillingLists));
  host_.ShowChannelDevices(true);
  host_.SetStatusText(1, view_text(kListsFilled));
  BuildConfigTree();
  return true;
}

void AdapterView::SwitchAdapter() {
  const int index = CurrentIndex();
  if (index < 0) return;
  auto refuse = [this] { ShowAdapterItem(adapter_index_); };
  if (!host_.Confirm(kAskSwitch)) return refuse();
  // A command awaiting the adapter's answer goes on with the adapter it was given for. The
  // adapter shown is not loaded again either: the reload would end the progress windows that
  // follow its operations while the operations go on, with nothing left to follow them.
  // A view-only console follows operations it has no part in: its progress windows are kept
  // the same way.
  const bool following = RebuildMdi != nullptr || InitializeMdi != nullptr || CheckMdi != nullptr ||
                         DiagnosticsMdi != nullptr || ReconstructionMdi != nullptr;
  if (host_.OperationRunning() || command_wait_under_way() || (index == adapter_index_ && following)) {
    host_.ShowMessages(kSeverityInformation, kOperationRunning, -1);
    return refuse();
  }
  if (index != adapter_index_) {
    for (int ld = 0; ld < MAX_LOGICAL_DRIVES; ++ld) {
      if (model_.marks(ld).initialize_running == kUninitialisedMark && !host_.Confirm(kAskUninitialised)) {
        return refuse();
      }
    }
  }
  const bool another = index != adapter_index_;
  if (another) host_.CloseAdapterWindows();
  adapter_caption_ = Item(index)->Text();
  adapter_index_ = index;
  host_.AttachTracker(nullptr);
  CurrentAdapter = index;
  aim_requests_at_current_target();
  model_.set_adapter(index);
  // The marks were the adapter's left behind (its new logical drives, asked about above): the
  // chosen adapter's questions are about its own drives only.
  if (another) {
    for (int ld = 0; ld < MAX_LOGICAL_DRIVES; ++ld) model_.marks(ld) = LdMarks{};
  }
  raid_log(LOG_ID_INFORMATION, kit::Sprintf(view_text(kSwitchLogged), {index}));
  for (auto& list : device_lists_) list.reset();
  pending_devices().clear();
  SetSpanFormat(0, SPAN_FORMAT_CLEAR_ALL);
  ProbeAdapterFeatures();
  // The adapter's channels; the view keeps four.
  ChannelCount = MAX_CHANNELS;
  std::uint8_t channels[4] = {};
  RequestBlock block;
  block.data = channels;
  block.status = REQUEST_PENDING;
  if (post_and_wait(host_.Queue(), host_.Pump(), 64, CurrentAdapter, store_request_status, &block) == 0) {
    ChannelCount = static_cast<std::int8_t>(std::min<int>(channels[0], MAX_CHANNELS));
  }
  ChannelRecordMode = 0;
  std::uint8_t record[16];
  if (QueryChannelRecord(record) == 1) {
    ChannelCount = static_cast<std::int8_t>(std::min<int>(record[0], MAX_CHANNELS));
    ChannelRecordMode = 1;
  }
  host_.ChannelInfoHook(ChannelRecordMode);
  std::int32_t alarm = 0;
  const int alarm_read = ReadWord(57, CurrentAdapter, &alarm);
  host_.ShowAlarmState(alarm_read, alarm);
  ProbeAdapterFeatures();
  host_.AdapterFeaturesKnown(true);
  RebuildChannelDriveLists();
  // The trees show the chosen adapter's channels, as after the first load.
  DropTreesBeyondChannels();
  AdapterSwitching = 1;
  Refresh(REFRESH_FULL);
  AdapterSwitching = 0;
  QueryReconstruction();
  if (model_.HasUnconfiguredDisks() == 1) host_.OfferConfigurationWizard();
  host_.AttachTracker(&model_);
}
