// The console's holder of the adapter shown: the one adapter model (images, array tables,
// marks and counts), the device items of every channel, the device scan that fills them and
// the refresh that re-reads the adapter. It reaches the adapter through the request engine
// and the main window through ViewHost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/access/engine_globals.h"
#include "console/config/adapter_model.h"
#include "console/trees/channel_drive_list.h"
#include "console/trees/config_tree_view.h"
#include "console/views/device_item.h"
#include "console/views/view_host.h"
#include "platform/kit/list_objects.h"

// Refresh types: a full re-read and rescan (2 behaves as 0) or a re-read merged into the
// shown configuration, keeping the sizes the scan found.
inline constexpr int REFRESH_FULL = 0;
inline constexpr int REFRESH_MERGE = 1;
inline constexpr int REFRESH_AFTER_DRIVE_CHANGE = 2;

// Events of the view: the scan and the list fill, and an adapter item chosen.
inline constexpr int E_SCAN_DEVICES = 25000;
inline constexpr int E_FILL_DEVICE_LISTS = 25001;
inline constexpr int E_ADAPTER_CHOSEN = 25130;

// The adapter selector of the main window: one item per adapter of the server. It owns the
// trees the main window shows: one drive list per channel position and the configuration tree.
class AdapterView : public kit::UIW_COMBO_BOX {
 public:
  explicit AdapterView(ViewHost& host);
  ~AdapterView() override;

  int Event(const kit::KitEvent& event) override;
  // The first load after a connection, with the server's adapter count: the items, the first
  // adapter's features, rebuild rate and configuration, then its scan, the channel trees and
  // the configuration tree. False when the configuration could not be read (the console then
  // ends).
  bool Load(int adapter_count);
  // An adapter item was chosen: after the user confirms, and unless an operation runs, the
  // chosen adapter is loaded (the one shown is loaded again).
  void SwitchAdapter();
  int AdapterIndex() const { return adapter_index_; }
  const std::string& AdapterCaption() const { return adapter_caption_; }
  // The main window the view reaches the adapter through (its windows use the same).
  ViewHost& Host() const { return host_; }
  // The read-modify-write setting read again, the byte preset to `preset` (kept when the
  // adapter does not answer).
  std::uint8_t RereadRmwSetting(std::uint8_t preset) {
    rmw_setting_ = preset;
    ReadRmwSetting();
    return rmw_setting_;
  }
  AdapterView(const AdapterView&) = delete;
  AdapterView& operator=(const AdapterView&) = delete;

  AdapterModel& model() { return model_; }
  const AdapterModel& model() const { return model_; }
  ChannelDeviceList* DeviceList(int channel) const {
    return channel >= 0 && channel < MAX_CHANNELS ? device_lists_[static_cast<std::size_t>(channel)].get() : nullptr;
  }
  DeviceItem* DeviceAt(int channel, int target, int lun) const;
  // The drive tree of a channel position (none beyond the adapter's channels) and the
  // configuration tree; null once the trees are destroyed.
  ChannelDriveList* DriveList(int channel) const {
    return channel >= 0 && channel < MAX_CHANNELS ? drive_lists_[static_cast<std::size_t>(channel)].get() : nullptr;
  }
  ConfigTreeView* ConfigTree() const { return config_tree_.get(); }
  // Where the trees lie in the main window: the configuration tree, and the channel trees
  // from the first one's left and top to the last one's right and bottom.
  const kit::Region& TreeRegion() const { return tree_region_; }
  const kit::Region& ChannelListsRegion() const { return channel_lists_region_; }
  // The list windows of every tree made in the main window.
  void CreateListWindows();
  // A raw message of the main window for the channel trees, then the configuration tree: the
  // first answer other than -1, else -1.
  int OfferRawMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  // Deletes the trees before the view goes.
  void DestroyTrees();
  // Deletes and makes anew the four channel trees with their list windows.
  void RebuildChannelDriveLists();
  // The change poll may run again once the adapter was asked about a migration in progress.
  void QueryReconstruction();
  // The modal "CHANNEL_INFO" window of a channel's state and termination: 0 shown, 1 when the
  // channel could not be read (messages 14 and 15 said so).
  int ShowChannelInfo(int channel);
  // The termination text of a channel by bits `channel` of the first two bytes of `status`.
  static std::string ChannelTerminationText(int channel, const std::uint8_t* status);
  std::uint8_t RmwSetting() const { return rmw_setting_; }
  void SetRmwSetting(std::uint8_t value) { rmw_setting_ = value; }

  // The queries of one position: device type by pass-through INQUIRY and, for a disk, its
  // size. 0 success, 1 failure. `raw_type` receives the inquiry's peripheral type.
  int QueryDevice(int* raw_type, int channel, int target, int lun);
  int RescanDevice(int* raw_type, int channel, int target, int lun) { return QueryDevice(raw_type, channel, target, lun); }
  // Event 25000: every position of every channel, then the device lists.
  void ScanDevices();
  // Event 25001: the device lists and array tables from the current image.
  void FillChannelDeviceLists();
  // A channel whose list holds a device from position 7 on (its tree needs a scroll bar).
  void FindLongChannelLists(int (&flags)[MAX_CHANNELS]) const;
  void MergeRereadConfig();
  void Refresh(int type);
  // While a window waits for its answer: the drive and logical-drive states read again and
  // drawn, nothing renumbered under the caller (AdapterModel::TakeStatesOf). Nothing is read
  // while the model holds edits not yet written or another refresh runs.
  void RefreshStates();
  // Reads the adapter's configuration into `image`, the model left as it is; a failure shows
  // messages 14 and 15. 0 when read.
  int ReadConfiguration(ConfigImage& image);

  // Probes of the current adapter.
  // The firmware class (request 88), the identity (80) and the LUNs per target (97).
  void ProbeAdapterFeatures();
  int ProbeLunSupport(int adapter);
  int QueryChannelRecord(std::uint8_t (&record)[16]);
  // The ready drives of the members of the working arrays: labels and status texts after a
  // configuration change; mode 0 commits the current image into the previous one.
  int ApplyArrayTable(int mode);

  // Class-wide: a switch's refresh writes no state lines; a refresh asked for while one
  // runs becomes one more full refresh after it.
  static int AdapterSwitching;
  static int RefreshBusy;
  static int RefreshAgain;

 private:
  // A configuration read failed: the view keeps what it showed, or, at an adapter switch,
  // shows the chosen adapter as not read; the status bar says so.
  void ShowFailedRead();
  void EndRefresh();
  // The current image's device states and types, to tell after a read what changed.
  void SaveDeviceStates(std::uint8_t* states, std::uint8_t* types) const;
  void DiscoverRebuilds(const std::uint8_t* saved_states);
  // The status bar's counts; with log_changes, a RAID.LOG line for each device whose state changed.
  void LogStateChangesAndCount(const std::uint8_t* saved_states, const std::uint8_t* saved_types, bool log_changes);
  void ReadRmwSetting();
  void ShowAdapterItem(int index);
  int ReadWord(int code, int param, std::int32_t* value);
  void CreateTrees();
  std::unique_ptr<ChannelDriveList> MakeDriveList(int channel);
  // Deletes the drive trees of the channel positions the adapter does not have.
  void DropTreesBeyondChannels();
  // The configuration tree from the applied arrays, the logical drives and the hot spares.
  void BuildConfigTree();

  ViewHost& host_;
  AdapterModel model_;
  std::array<std::unique_ptr<ChannelDeviceList>, MAX_CHANNELS> device_lists_;
  kit::Region tree_region_{};
  kit::Region channel_lists_region_{};
  std::array<std::unique_ptr<ChannelDriveList>, MAX_CHANNELS> drive_lists_;
  std::unique_ptr<ConfigTreeView> config_tree_;
  int keep_scanned_sizes_ = 0;
  int adapter_index_ = 0;
  std::string adapter_caption_;
  std::uint8_t rmw_setting_ = 0;
  // The adapter is shown as not read (its first read at a switch failed).
  bool shown_unread_ = false;
  // The device states before the first RefreshStates since the last refresh: where that
  // refresh looks for rebuilds begun meanwhile.
  std::unique_ptr<std::array<std::uint8_t, DEVICE_RECORDS>> states_before_wait_;
};

// The view's language strings, formatted with the kit's positional printf.
std::string view_text(int id);
