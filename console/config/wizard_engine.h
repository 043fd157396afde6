// The configuration wizard's engine, free of any window: a private working copy of the
// adapter model's current image and working array table, on which new arrays, hot spares
// and logical drives are built (by hand, express or automatic), and the page machine the
// wizard window follows. Nothing it builds reaches the adapter until the window's Finish
// hands the finalised copy back. Existing arrays, logical drives and their members are never
// changed, a drive in use is never taken, and every count stays within the adapter class's
// limits.
#pragma once

#include <cstdint>
#include <memory>

#include "console/access/request_queue.h"
#include "console/config/adapter_model.h"

enum WizardMode : std::int32_t { WIZARD_ASK = 0, WIZARD_CUSTOM = 1, WIZARD_EXPRESS = 2, WIZARD_AUTOMATIC = 3 };
enum WizardPage : std::int32_t { PAGE_START = 0, PAGE_ARRAYS = 1, PAGE_LOGICAL_DRIVES = 2, PAGE_PREVIEW = 3 };

inline constexpr int GLOBAL_SPARE = 255;
inline constexpr int CHOOSE_LEVEL = 255;
inline constexpr int NO_ARRAY = 255;
inline constexpr int EXPRESS_ARRAY_DRIVES = 5;

// The arrays the next logical drive could lie on, one candidate per plan.
struct SpanCandidateList {
  std::int32_t count = 0;
  std::int32_t capacity[MAX_ARRAYS] = {};
  std::int32_t level[MAX_ARRAYS] = {};
  std::int32_t drives[MAX_ARRAYS] = {};
  std::int32_t first[MAX_ARRAYS] = {};
  std::int32_t last[MAX_ARRAYS] = {};
};
static_assert(sizeof(SpanCandidateList) == 804);

struct SelectedArrays {
  std::int32_t count = 0;
  std::int32_t array[MAX_ARRAYS] = {};
};
static_assert(sizeof(SelectedArrays) == 164);

// What the array page's buttons show after a change (the button-state rule).
struct ArrayButtons {
  bool next_enabled = false;
  bool end_array_enabled = false;
  int status_string = 0;       // status cell 1: 272 an array is open, 273 none can be
  bool add_open_node = false;  // the open array's node goes into the tree
  bool remove_open_node = false;
};

// The RAID levels offered for the next logical drive.
struct LevelButtons {
  bool raid0 = false, raid1 = false, raid3 = false, raid5 = false;
};
// d: the drive count of the array the logical drive starts on. `raid3_adapter`: 8-LD
// firmware or the RAID-3 board.
LevelButtons raid_level_buttons(int d, bool spanning, bool raid3_adapter);

// Default policies of new logical drives by the adapter's identity (settings of the console).
inline constexpr std::uint16_t WIZARD_WRITE_BACK_BOARDS[2] = {0x0471, 0x0493};
inline constexpr std::uint16_t WIZARD_WRITE_THROUGH_BOARDS[4] = {0x0475, 0x0511, 0x0518, 0x0520};
inline constexpr std::uint16_t RAID3_BOARD_ID = 0x0960;

class WizardEngine {
 public:
  // The window's state around the engine.
  struct PageState {
    std::int32_t page = PAGE_START;
    std::int32_t mode = WIZARD_ASK;
    bool open_array = false;       // the open array is shown as a tree node
    bool express_pending = true;
    bool automatic_first_run = true;
    bool automatic_redundancy = true;
    bool free_tail = false;
    bool logical_drive_added = false;
    bool spares_only = false;
  };

  explicit WizardEngine(WizardMode mode = WIZARD_ASK);

  // Takes the working copy and the defaults from the model (steps 1 to 5 of loading).
  void LoadFromModel(const AdapterModel& model);
  // The virtual-size map: read and trimmed to the existing logical drives when the wizard
  // opens, written back by Finish.
  void TrimVirtualSizeMap(RequestQueue& queue, EventPump& pump);
  void WriteVirtualSizeMap(RequestQueue& queue, EventPump& pump);

  // The working copy.
  ConfigImage& image() { return *image_; }
  ArrayTable& table() { return *table_; }
  const ConfigImage& image() const { return *image_; }
  const ArrayTable& table() const { return *table_; }
  HotSpareMap& spares() { return spares_; }
  const FreeSpaceTable& free_space() const { return *free_; }
  int first_new_array() const { return first_new_array_; }
  int first_new_ld() const { return first_new_ld_; }
  int ld_limit() const { return ld_limit_; }
  int spare_changes() const { return spare_changes_; }
  void count_spare_change() { ++spare_changes_; }
  bool spanning() const { return spanning_; }
  void set_spanning(bool on) { spanning_ = on; }
  SelectedArrays& selected() { return selected_; }
  const SpanCandidateList& candidates() const { return candidates_; }
  PageState& state() { return state_; }

  std::uint8_t default_read() const { return default_read_; }
  std::uint8_t default_write() const { return default_write_; }
  std::uint8_t default_cache() const { return default_cache_; }
  std::uint8_t default_stripe() const { return default_stripe_; }
  void set_defaults(std::uint8_t read, std::uint8_t write, std::uint8_t cache, std::uint8_t stripe);
  const VirtualSizeMap& virtual_sizes() const { return vsize_; }

  // Engine operations on the working copy.
  int DriveInUse(int channel, int target) const;
  int IsDriveFree(int channel, int target) const;
  int AddDriveToArray(int array, int channel, int target);
  int AddHotSpare(int position, int channel, int target);
  int RemoveDrive(int channel, int target);
  int EndArray();
  int DeleteArray(int array);
  int PlanLogicalDrive(int* level, std::uint32_t* capacity_mb, int* first, int* last);
  int AddLogicalDrive(int level, std::uint32_t size_mb);
  int TryAddLogicalDrive(int level, std::uint32_t size_mb);
  int DropLastLogicalDrive();
  void UpdateLdState(int ld);
  // Cleans the working copy for writing: unused new arrays go, dedicated spares get their
  // logical drive, members of used new arrays come online, and a half-built open array is
  // let go.
  void Finalize();

  // Planning of the pages.
  void BuildExpressArrays();
  void BuildSpanCandidates();
  void BuildAutoLogicalDrives();
  ArrayButtons UpdateArrayButtons();

  // The page machine. `pending_is_new`: the logical-drive page's pending node still reads
  // "new" (a planned logical drive not added). `message` receives the message to show
  // (130 for 130 + 131, 132 for 132 + 133) when the page must not be left, else 0.
  int NextPage(bool pending_is_new, int* message);
  int PrevPage() const;
  // What entering a page changes of the state (the start page's ask mode becomes automatic;
  // the free-tail flag).
  void EnterPage(int page);

 private:
  int ArrayBound() const;
  int MemberCount(int array) const { return static_cast<int>(table_->array[array].drive_count); }
  bool IsMember(int array, int channel, int target) const;
  void RecomputeFreeSpace();
  int Plan(int* level, std::uint32_t* capacity_mb, int* first, int* last, bool may_span);
  bool HasFreeSpace(int array) const;
  const FreeSegment& LastSegment(int array) const;
  void RemoveArrayEntry(int array, int bound);
  void ReleaseSpare(int position);
  int MaxSpans() const;

  std::unique_ptr<ConfigImage> image_;
  std::unique_ptr<ArrayTable> table_;
  std::unique_ptr<FreeSpaceTable> free_;
  HotSpareMap spares_{};
  VirtualSizeMap vsize_{};
  SpanCandidateList candidates_;
  SelectedArrays selected_;
  PageState state_;
  int first_new_array_ = 0;
  int first_new_ld_ = 0;
  int ld_limit_ = MAX_LOGICAL_DRIVES;
  int spare_changes_ = 0;
  bool spanning_ = false;
  std::uint8_t default_read_ = 2, default_write_ = 0, default_cache_ = 1, default_stripe_ = 5;
};
