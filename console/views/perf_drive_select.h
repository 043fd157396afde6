// The dialog in which the user chooses the logical drives the performance monitor draws: two
// lists (available, selected) over a caller's table of one flag per logical drive.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"

namespace kit {
class UIW_VT_LIST;
}
class RaidWindowManager;

inline constexpr int PERF_DRIVES = 40;
// One flag per logical drive.
inline constexpr std::uint8_t PERF_AVAILABLE = 0;  // listed, not drawn
inline constexpr std::uint8_t PERF_SELECTED = 1;   // drawn
inline constexpr std::uint8_t PERF_ABSENT = 2;     // not listed
using PerfSelection = std::array<std::uint8_t, PERF_DRIVES>;

// The events of the dialog's buttons.
inline constexpr int EV_PERF_ADD = 31000;
inline constexpr int EV_PERF_REMOVE = 31001;
inline constexpr int EV_PERF_OK = 31002;
inline constexpr int EV_PERF_CANCEL = 31003;
inline constexpr int EV_PERF_HELP = 31004;
inline constexpr int EV_PERF_ADD_ALL = 31005;

// MoveDrives' answers.
inline constexpr int PERF_MOVE_NOTHING = 0;
inline constexpr int PERF_MOVE_DONE = 1;
inline constexpr int PERF_MOVE_REFUSED = 2;

// One list line: the label of a logical drive, knowing its number.
class PerfDriveItem : public kit::UIW_STRING {
 public:
  PerfDriveItem(int left, int top, int width, std::string_view label, int drive);
  virtual int DriveIndex() const { return drive_; }

 private:
  std::int32_t drive_;
};

class PerfDriveSelectWindow : public kit::UIW_WINDOW {
 public:
  // mode 0: one drive at a time; otherwise several.
  PerfDriveSelectWindow(int drive_count, const PerfSelection& flags, int mode);

  void SetTitle(const char* text);
  // n = 0 changes nothing; otherwise at most n drives may be selected, one item chosen at a time.
  void SetLimit(int n);
  // The flags of drives 0 .. count - 1; the others of `destination` stay as they are.
  void GetSelection(PerfSelection& destination) const;
  int Event(const kit::KitEvent& event) override;
  // Moves the chosen (or all) drives to the selected list (to_selected) or back: PERF_MOVE_*.
  int MoveDrives(bool to_selected, bool all);

  kit::UIW_VT_LIST* Available() const { return available_; }
  kit::UIW_VT_LIST* Selected() const { return selected_; }

 private:
  void BuildLists();
  void SetButtonSelectable(const char* name, bool selectable);

  std::int32_t count_;
  std::int32_t limit_;
  std::int32_t mode_;
  std::int32_t multipleItems_ = 1;
  PerfSelection flags_;
  kit::UIW_VT_LIST* available_ = nullptr;
  kit::UIW_VT_LIST* selected_ = nullptr;
};

// Runs the dialog modally over `flags`: 1 when the user confirmed (the flags of drives
// 0 .. count - 1 then hold the choice), else 0 with the flags unchanged (also when the dialog
// was taken out of the window manager meanwhile). `shown`, when given, holds the dialog while it
// is open and none otherwise, so that its owner can close it.
int run_perf_drive_select(int drive_count, PerfSelection& flags, RaidWindowManager* windows, int limit, int mode,
                          const char* title, kit::UIW_WINDOW** shown = nullptr);
