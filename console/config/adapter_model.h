// The console's one model of the adapter it shows, free of any window: the previous image
// (as last read from or written to the adapter), the current image (what the views show and
// edits change), the applied and working array tables, the per-logical-drive operation marks,
// the per-device operation flags, the adapter's identity and the cached counts. The views own
// one and draw it; nothing keeps a second copy.
#pragma once

#include <cstdint>
#include <memory>

#include "console/access/background_tracker.h"
#include "console/access/request_helpers.h"
#include "console/config/config_model.h"

// What runs on one logical drive, as the console follows it.
struct LdMarks {
  std::int32_t check_running = 0;       // check consistency or background initialisation
  std::int32_t initialize_running = 0;  // 1 running; -1 added and never initialised
  std::int32_t migration_running = 0;
  std::int32_t abort_requested = 0;
  bool busy() const { return check_running != 0 || initialize_running == 1 || migration_running != 0; }
};

// What runs on one device position (LUN 0 of channel x 16 + target).
struct DeviceFlags {
  std::int32_t saved_state = 0;  // the state the running operation restores
  std::int32_t rebuild_running = 0;
  std::int32_t format_running = 0;
  std::int32_t diagnostic_running = 0;
  std::int32_t tape_command_running = 0;
  std::int32_t rebuild_poll = 0;
};

inline constexpr int DEVICE_POSITIONS = 256;  // channel x 16 + target

class AdapterModel : public TrackedView {
 public:
  AdapterModel();
  AdapterModel(const AdapterModel&) = delete;
  AdapterModel& operator=(const AdapterModel&) = delete;

  ConfigImage& previous() { return *previous_; }
  ConfigImage& current() { return *current_; }
  const ConfigImage& previous() const { return *previous_; }
  const ConfigImage& current() const { return *current_; }
  ArrayTable& applied_arrays() { return *applied_; }
  ArrayTable& working_arrays() { return *working_; }
  const ArrayTable& applied_arrays() const { return *applied_; }
  const ArrayTable& working_arrays() const { return *working_; }

  LdMarks& marks(int ld) { return marks_[ld]; }
  const LdMarks& marks(int ld) const { return marks_[ld]; }
  DeviceFlags& flags(int channel, int target) { return flags_[channel * TARGETS_PER_CHANNEL + target]; }
  const DeviceFlags& flags(int channel, int target) const { return flags_[channel * TARGETS_PER_CHANNEL + target]; }
  AdapterIdentity& identity() { return identity_; }
  const AdapterIdentity& identity() const { return identity_; }
  // The adapter this model shows.
  int adapter() const { return adapter_; }
  void set_adapter(int adapter) { adapter_ = adapter; }

  // Cached counts.
  int LogicalDriveCount() const { return ld_count_; }
  int ArrayCount() const { return array_count_; }
  void SetLdCount(int count) { ld_count_ = count; }
  void SetArrayCount(int count) { array_count_ = count; }
  int HasArrays() const { return array_count_ != 0 ? 1 : 0; }
  int UpdateCounts();
  int LdCountChanged() const;
  // The adapter has disks but no configuration (never said of an adapter whose last read failed).
  int HasUnconfiguredDisks() const;
  // The last read of the adapter's configuration failed: the images are what was read before
  // (or empty for an adapter never read), and nothing may write a configuration from them.
  bool ReadFailed() const { return read_failed_; }
  void SetReadFailed(bool failed) { read_failed_ = failed; }
  // The adapter's configuration was read while a window waited and gave a drive or a logical
  // drive another place than the model's (another console's write, a spare taken into a
  // logical drive): a caller holding a number from before must not act on it. Cleared when the
  // model is read again as a whole.
  bool ChangedOnAdapter() const { return changed_on_adapter_; }
  void SetChangedOnAdapter(bool changed) { changed_on_adapter_ = changed; }
  // The current image or the working arrays hold changes not yet written to the adapter.
  bool HoldsEdits() const;
  // Takes the drive states of a configuration just read into both images, and the logical
  // drives' states too when they are laid out as in the model; nothing else changes, so no
  // drive or logical drive is renumbered. False (and ChangedOnAdapter set) when the read gives
  // a drive or a logical drive another place.
  bool TakeStatesOf(const ConfigImage& read);

  // Lookups by drive (LUN 0).
  int LogicalDriveOfDevice(int channel, int target) const;
  int PreviousLogicalDriveOfDevice(int channel, int target) const;
  int InFailedLogicalDrive(int channel, int target) const;
  int CountDriveUses(int channel, int target) const;
  int LogicalDrivesOfDevice(int channel, int target, int* count, int (&list)[MAX_LOGICAL_DRIVES]) const;
  int DriveSegmentEndMb(int channel, int target, int ld, std::uint32_t* mb) const;
  int DriveLargeEnough(int ld, int channel, int target) const;
  int ArrayOfDrive(int channel, int target) const;

  // Lookups by logical drive.
  int RebuildingMemberOf(int ld) const;
  void LdArrayRange(int ld, int* first, int* last) const;

  // The array tables and the images as a whole.
  void TrimUnusedArrays();
  // Copies the working table into the applied one and marks every member online; with
  // commit (mode 0) the current image's logical drives, member devices and hot spares go
  // into the previous image.
  void ApplyArrayTable(bool commit);
  int DeleteLogicalDrive(int ld);

  // What the background-operation tracker reads and marks.
  int TrackedAdapter() const override { return adapter_; }
  int TrackedLdCount() const override { return previous_->ld_count; }
  std::uint8_t TrackedLdLevel(int ld) const override { return current_->ld[ld].raid_level; }
  std::uint8_t TrackedLdState(int ld) const override { return current_->ld[ld].state; }
  bool CheckFollowed(int ld) const override { return marks_[ld].check_running != 0; }
  void FollowCheck(int ld) override { marks_[ld].check_running = 1, marks_[ld].abort_requested = 0; }
  void* LdItem(int ld) override { return &marks_[ld]; }
  void* ConfigTree() override { return nullptr; }

 private:
  std::unique_ptr<ConfigImage> previous_;
  std::unique_ptr<ConfigImage> current_;
  std::unique_ptr<ArrayTable> applied_;
  std::unique_ptr<ArrayTable> working_;
  LdMarks marks_[MAX_LOGICAL_DRIVES];
  DeviceFlags flags_[DEVICE_POSITIONS];
  AdapterIdentity identity_;
  int ld_count_ = 0;
  int array_count_ = 0;
  int adapter_ = 0;
  bool read_failed_ = false;
  bool changed_on_adapter_ = false;
};
