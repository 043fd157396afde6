// One pane of the performance monitor: per logical drive, the growth of the adapter's I/O
// counters between two samples, as bars of the newest value or lines through the last six.
#pragma once

#include <cstdint>
#include <string_view>

#include "adapter/adapter_records_misc.h"
#include "console/views/perf_drive_select.h"
#include "platform/kit/window.h"

struct PaneGeometry;

inline constexpr int PERF_KIND_REQUESTS = 1;  // growth of reads + writes
inline constexpr int PERF_KIND_TRANSFER = 2;  // half the growth of blocks read + written, low 20 bits
inline constexpr int PERF_VIEW_BARS = 1;
inline constexpr int PERF_VIEW_HISTORY = 2;
inline constexpr int PERF_HISTORY_ROWS = 6;   // row 5 the newest
inline constexpr char PERF_GRAPH_WINDOW[] = "PERFORM_GRAPH";

// The events that switch the view.
inline constexpr int EV_PERF_BAR_VIEW = 26650;
inline constexpr int EV_PERF_HISTORY_VIEW = 26660;

// The scale: grid lines for a pane height (one per 20 pixels), and the value between two grid
// lines for a largest value m in units u: a round 10, 100 or 1000 for small values, the plain
// step above that.
int perf_grid_lines(int pane_height);
std::int64_t perf_scale_step(std::int64_t m, std::int64_t u, int lines);

class PerformanceGraphWindow : public kit::UIW_WINDOW {
 public:
  // `selection` is the monitor's table of drawn drives, read at every update and paint.
  PerformanceGraphWindow(int kind, std::string_view name, const PerfSelection& selection);

  void AddSample(const PerfSample& sample, const std::uint8_t* drive_count);
  int Event(const kit::KitEvent& event) override;
  int DrawItem(const kit::KitEvent& event, int code) override;
  void Paint();

  int Kind() const { return kind_; }
  int View() const { return view_; }
  int FullScale() const { return fullScale_; }
  std::uint32_t History(int row, int drive) const { return history_[row][drive]; }

 private:
  void PaintHistory(const PaneGeometry& g);
  void PaintBars(const PaneGeometry& g, int selected_count);
  void PaintGridValues(const PaneGeometry& g, int baseline_offset);
  // Whether a counter the pane charts went back since `previous`, for a drive below the count.
  bool WentBackwards(const PerfSample& previous) const;
  bool Drawn(int drive) const { return drive < ldCount_ && selection_[static_cast<std::size_t>(drive)] != 0; }
  kit::Region ClientArea() const;

  std::int32_t kind_;
  std::int32_t view_ = PERF_VIEW_BARS;
  const PerfSelection& selection_;
  std::uint8_t ldCount_ = 0;
  PerfSample sample_{};
  std::uint32_t history_[PERF_HISTORY_ROWS][PERF_DRIVES] = {};
  std::uint32_t previousRequests_[PERF_DRIVES] = {};
  std::uint32_t previousTransfer_[PERF_DRIVES] = {};
  bool sampled_ = false;  // a sample was taken: the next one is measured against it
  std::int32_t fullScale_ = 0;
  std::int32_t painted_ = 0;
};
