// The window that shows one running adapter operation as a bar with its per cent inside an
// operation host (MdiWindow), with the button that asks to abort it (for a migration: that
// opens its details), and the migration's details window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/window.h"

// The windows the flows build.
inline constexpr char REBUILD_PROGRESS_WINDOW[] = "REBUILD_PROGRESS";
inline constexpr char DIAG_PROGRESS_WINDOW[] = "DIAG_PROGRESS";
inline constexpr char RECONSTRUCTION_DETAILS_WINDOW[] = "RECONST_DETAILS_WIN";

// Where DrawItem puts the bar of a window whose client area is `area`.
struct ProgressBarLayout {
  kit::Region bar;     // the frame
  int percent = 0;     // the per cent shown, 0 to 100
  kit::Region fill;    // the filled part (right below left + 4 when nothing is filled)
  std::string text;    // "%d%%"
  int textX = 0, textY = 0;
};
ProgressBarLayout progress_bar_layout(const kit::Region& area, int progress);

class ReconstructionWindow;

class ProgressWindow : public kit::UIW_WINDOW {
 public:
  // `number`: the logical drive (logical_drive) or channel x 16 + target.
  ProgressWindow(const char* name, int number, bool logical_drive, bool reconstruction);
  ~ProgressWindow() override;

  void SetProgress(int percent);
  int Progress() const { return progress_; }
  int Number() const { return number_; }
  bool IsReconstruction() const { return reconstruction_ != 0; }
  // Set by a confirmed abort; the progress completions read and clear it.
  bool AbortRequested() const { return abortRequested_ != 0; }
  void ClearAbortRequest() { abortRequested_ = 0; }
  // The abort is asked for: the button is no longer selectable until the adapter refuses it.
  void ConfirmAbort();
  // The adapter refused the abort and the operation goes on: it may be asked for again.
  void AbortRefused();
  ReconstructionWindow* Details() const { return details_; }
  // The details window has closed itself.
  void ForgetDetails() { details_ = nullptr; }

  int Event(const kit::KitEvent& event) override;
  int DrawItem(const kit::KitEvent& event, int code) override;

 private:
  void AskAbort();
  void OpenDetails();
  void CloseDetails();
  // The ABORT_BUTTON centred a little below the bar, wherever the window's size puts the bar.
  void PlaceButtonBelowBar();
  void SetAbortSelectable(bool selectable);

  std::int32_t number_;
  std::int32_t progress_ = 0;
  kit::Region barRegion_{};
  std::string channelText_;
  std::string targetText_;
  std::int32_t reconstruction_;
  ReconstructionWindow* details_ = nullptr;
  std::int32_t abortRequested_ = 0;
  bool abortConfirmed_ = false;  // an abort is on its way: the button stays off meanwhile
};

// The present layout of a migrating logical drive beside the desired one, from the
// reconstruction record and the logical drive's record in the current image.
class ReconstructionWindow : public kit::UIW_WINDOW {
 public:
  ReconstructionWindow(const char* name, ProgressWindow* progress);
  ~ReconstructionWindow() override;
  int Event(const kit::KitEvent& event) override;

 private:
  ProgressWindow* progress_;
};

// The lines of the details window's two lists (kept apart for the tests).
struct LdRecord;
std::string stripe_line(int stripe_code);
void present_layout_lines(const LdRecord& ld, std::vector<std::string>& lines);
void desired_layout_lines(const std::uint8_t* record, int stripe_code, std::vector<std::string>& lines);
