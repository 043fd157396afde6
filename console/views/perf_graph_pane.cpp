/*
 * Draws one pane of the performance monitor: for each logical drive, the growth between samples of
 * either the request counters or the transfer counters, as bars for the newest sample or as lines
 * over a short history. AddSample turns each counter sample into per-drive growth, shifts the
 * history, recomputes the full scale and invalidates the pane. The kit then calls DrawItem, which
 * paints the axes, the grid values and the plot from the stored history. The view events switch
 * between bars and history, and moving or resizing the pane repaints all of it.
 */
#include "console/views/perf_graph_pane.h"

#include <algorithm>
#include <string>

#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/display.h"
#include "platform/kit/format.h"

namespace {

constexpr int kRequestsTitle = 438;
constexpr int kTransferKiloTitle = 439;
constexpr int kTransferTitle = 440;  // set by every update of a transfer pane until it is painted
constexpr int kTransferUnitTitle = 464;
constexpr int kDriveLabelFormat = 441;
constexpr int kFirstPositionLabel = 442;
constexpr std::size_t kDriveLabelLength = 3;
constexpr std::size_t kPositionLabelLength = 4;
constexpr char kGridValueFormat[] = "%5d";
constexpr int kLabelCells = 9;        // the grid values' column at the left, in character cells
constexpr int kKiloThreshold = 9216;  // above it values are shown in units of 1024
constexpr std::uint32_t kKilo = 1024;
// Keeps the low 20 bits of each halved transfer growth.
constexpr std::uint32_t kTransferMask = 0xFFFFF;
constexpr int kAxisPalette = 6;
constexpr int kTextPalette = 7;
constexpr int kTextFont = 1;

// Every palette shares the same leading and trailing fields; only the pattern and the two colour
// indices vary.
constexpr kit::Palette palette(std::uint32_t pattern, std::uint32_t foreground, std::uint32_t background) {
  return kit::Palette{0xB0, 0, 8, pattern, foreground, background, 0, 0, 1, 1};
}

// Colours of the kit's 16-colour set: one per logical drive (repeating after nine), the
// history squares by position, the axes and the texts.
constexpr kit::Palette kGraphPalettes[] = {
    palette(0x0C, 1, 7), palette(0x0C, 2, 0), palette(0x0C, 3, 0), palette(0x0C, 4, 7), palette(0x0C, 5, 0),
    palette(0x0C, 6, 0), palette(0x0C, 7, 0), palette(0x0C, 8, 0), palette(0x09, 0, 4),
};
constexpr int kGraphPaletteCount = static_cast<int>(std::size(kGraphPalettes));

// Drive d takes palette d mod 9 (drive 10 takes palette 1), so drives 6 and 7 share the axis and
// text colours.
const kit::Palette& drive_palette(int drive) { return kGraphPalettes[drive % kGraphPaletteCount]; }

// Text of a string number, or empty without a window manager.
std::string text(int number) { return TheWindowManager != nullptr ? TheWindowManager->String(number) : std::string(); }

}  // namespace

// What one paint works with: the pane's client area and the scale of its values.
struct PaneGeometry {
  int left, top, right, bottom, width, height;
  int lines;         // grid lines
  int x0;            // the vertical axis
  int step;          // history view: the horizontal step unit
  int baseline;      // the horizontal axis
  double spacing;    // between grid lines
  std::int64_t unit;
  std::int64_t gridStep;
  double pixelsPerUnit;
  // Maps a value to a pixel row measured up from the baseline; the value is first divided by the
  // unit in integers, so with unit 1024 a value of 2047 counts as 1.
  int Y(std::uint32_t value) const { return static_cast<int>(baseline - pixelsPerUnit * static_cast<double>(value / unit)); }
};

// One grid line per 20 pixels of height: 200 gives 10, and anything under 20 gives 0.
int perf_grid_lines(int pane_height) { return pane_height / 20; }

// Value of one grid step for a maximum m in units of u over `lines` lines: the per-line share s
// goes to the power of ten above it while it has at most three digits (4 gives 10, 45 gives 100,
// 450 gives 1000), and an s of 1000 or more is kept; s = 0 gives 1. Example: m = 4500, u = 1,
// lines = 10 gives s = 450 and a step of 1000.
std::int64_t perf_scale_step(std::int64_t m, std::int64_t u, int lines) {
  if (lines < 1 || u < 1) return 1;
  std::int64_t s = (m / u) / lines;
  // A negative maximum gives a step of 1000.
  if (s < 0) return 1000;
  if (s == 0) return 1;
  int e = 0;
  for (std::int64_t rest = s; rest >= 10; rest /= 10) ++e;
  if (e == 0) return 10;
  if (e == 1) return 100;
  if (e == 2) return 1000;
  return s;
}

PerformanceGraphWindow::PerformanceGraphWindow(int kind, std::string_view name, const PerfSelection& selection)
    : kit::UIW_WINDOW(name), kind_(kind), selection_(selection) {
  // The pane draws itself as an MDI child; its title starts as the requests title or the transfer
  // title in units of 1024.
  AddStatus(kit::WOS_OWNERDRAW | kit::WOS_MDI_CHILD);
  SetText(text(kind == PERF_KIND_REQUESTS ? kRequestsTitle : kTransferKiloTitle));
}

kit::Region PerformanceGraphWindow::ClientArea() const {
  // Without a native peer, the client area is the window's own region moved to 0, 0.
  if (GetPeer() != nullptr) return GetPeer()->ClientRect();
  return kit::Region{0, 0, GetRegion().Width() - 1, GetRegion().Height() - 1};
}

bool PerformanceGraphWindow::WentBackwards(const PerfSample& previous) const {
  // Request panes read counters 0 and 1, and transfer panes read counters 2 and 3.
  const int first = kind_ == PERF_KIND_REQUESTS ? 0 : 2;
  for (int d = 0; d < ldCount_; ++d) {
    for (int k = first; k < first + 2; ++k) {
      // Counted modulo 2^32: a counter that passed 2^32 has grown by a little, one that
      // started again from 0 has gone back.
      if (static_cast<std::int32_t>(sample_.counter[k][d] - previous.counter[k][d]) < 0) return true;
    }
  }
  return false;
}

void PerformanceGraphWindow::AddSample(const PerfSample& sample, const std::uint8_t* drive_count) {
  // The sample being replaced is kept only for the backwards test.
  const PerfSample previous = sample_;
  sample_ = sample;
  // The drive count is read through the pointer and limited to PERF_DRIVES.
  ldCount_ = std::min<std::uint8_t>(*drive_count, PERF_DRIVES);
  // The running sums of the pane's own kind are the base that growth is measured from.
  std::uint32_t* previous_sums = kind_ == PERF_KIND_REQUESTS ? previousRequests_ : previousTransfer_;
  const int first = kind_ == PERF_KIND_REQUESTS ? 0 : 2;
  const auto sum_of = [&](int d) { return sample_.counter[first][d] + sample_.counter[first + 1][d]; };
  // Counters that went back (the adapter started them again) leave the growth since the last
  // sample unknown: the sample is missed, as the change poll misses changes, and the next one
  // grows from this one.
  if (sampled_ && WentBackwards(previous)) {
    for (int d = 0; d < ldCount_; ++d) previous_sums[d] = sum_of(d);
    return;
  }
  sampled_ = true;
  for (int d = 0; d < ldCount_; ++d) {
    // The history moves one row towards row 0, dropping the oldest; the newest growth goes into
    // the last row.
    for (int row = 0; row + 1 < PERF_HISTORY_ROWS; ++row) history_[row][d] = history_[row + 1][d];
  }
  std::uint32_t* newest = history_[PERF_HISTORY_ROWS - 1];
  for (int d = 0; d < ldCount_; ++d) {
    const std::uint32_t sum = sum_of(d);
    // Unsigned subtraction, so a sum that passed 2^32 still gives the right growth: 0xFFFFFFF0 to
    // 0x10 gives 32.
    const std::uint32_t growth = sum - previous_sums[d];
    newest[d] = kind_ == PERF_KIND_REQUESTS ? growth : (growth >> 1) & kTransferMask;
    previous_sums[d] = sum;
  }
  // Marks the transfer pane as updated; Paint then picks the unit and replaces this title.
  if (kind_ != PERF_KIND_REQUESTS) SetText(text(kTransferTitle));

  std::int32_t m = 0;
  // The history view scales to all rows, and the bar view only to the newest one.
  const int first_row = view_ == PERF_VIEW_HISTORY ? 0 : PERF_HISTORY_ROWS - 1;
  for (int d = 0; d < ldCount_; ++d) {
    if (!Drawn(d)) continue;
    for (int row = first_row; row < PERF_HISTORY_ROWS; ++row) m = std::max(m, static_cast<std::int32_t>(history_[row][d]));
  }
  bool scale_changed = false;
  // A pane under 20 pixels high keeps its old full scale.
  const int lines = perf_grid_lines(ClientArea().Height());
  if (lines >= 1) {
    // Example: m = 20000 takes unit 1024, so s = 19 / 10 = 1, which gives a step of 10 and, with
    // 10 lines, a full scale of 100.
    const std::int64_t unit = m > kKiloThreshold ? kKilo : 1;
    const auto full_scale = static_cast<std::int32_t>(lines * perf_scale_step(m, unit, lines));
    scale_changed = full_scale != fullScale_;
    fullScale_ = full_scale;
  }
  // Without a native peer the new scale is kept, but nothing is invalidated and painted_ stays as
  // it was.
  if (GetPeer() == nullptr) return;
  // A new scale repaints the grid values too; otherwise only the plot needs it. The kit
  // repaints the whole pane either way; the erase flag tells which.
  const bool whole = painted_ == 0 || scale_changed;
  painted_ = 1;
  GetPeer()->Invalidate(whole);
}

int PerformanceGraphWindow::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case EV_PERF_BAR_VIEW:
    case EV_PERF_HISTORY_VIEW:
      // Either view event picks the view and redraws at once from the stored history.
      view_ = event.type == EV_PERF_BAR_VIEW ? PERF_VIEW_BARS : PERF_VIEW_HISTORY;
      Redisplay();
      return event.type;
    case kit::S_CREATE: {
      const int answer = kit::UIW_WINDOW::Event(event);
      SetCloseEnabled(false);  // the pane closes with its monitor
      return answer;
    }
    case kit::S_MOVED:
    case kit::S_SHOWN:
    case kit::S_PARENT_SIZED:
    case kit::S_MDI_PLACED: {
      const int answer = kit::UIW_WINDOW::Event(event);
      // Moving, showing, resizing or placing the pane erases and repaints all of it, the grid
      // values included.
      if (GetPeer() != nullptr) GetPeer()->Invalidate(true);
      return answer;
    }
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}

int PerformanceGraphWindow::DrawItem(const kit::KitEvent& event, int) {
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  // Painting is framed by BeginDraw and EndDraw on the client area; the base window draws first,
  // then the graph over it.
  display.BeginDraw(Handle(), ClientArea());
  kit::UIW_WINDOW::DrawItem(event, kit::S_REDISPLAY);
  Paint();
  display.EndDraw(Handle());
  return 1;
}

void PerformanceGraphWindow::Paint() {
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  const kit::Region area = ClientArea();
  PaneGeometry g{};
  g.left = area.left;
  g.top = area.top;
  g.right = area.right;
  g.bottom = area.bottom;
  g.width = area.Width();
  g.height = area.Height();
  const int cw = display.CellWidth();
  const int ch = display.CellHeight();

  // Counts every non-zero flag of the pane's selection; PaintBars divides the plot width by it.
  const int selected_count = static_cast<int>(std::count_if(selection_.begin(), selection_.end(), [](std::uint8_t f) { return f != 0; }));

  // The plot starts nine character cells from the left, after the grid values' column.
  g.x0 = g.left + kLabelCells * cw;
  g.lines = perf_grid_lines(g.height);
  const int plot_width = g.width - kLabelCells * cw;
  // Nothing is drawn with fewer than two grid lines, a plot under 42 pixels wide (a step below 3)
  // or no drives.
  if (g.lines < 2 || plot_width / 14 < 3 || ldCount_ == 0) return;
  // The horizontal unit is a fourteenth of the plot width; the history places its points two units
  // apart.
  g.step = plot_width / 14;
  // Two text rows stay under the axis for the labels: 200 pixels with 16-pixel cells give a
  // baseline 32 pixels above the bottom and a plot height of 164.
  const int plot_height = g.height - 2 * ch - 4;
  g.baseline = g.bottom - 2 * ch;

  display.Line(Handle(), g.x0, g.top + 5, g.x0, g.baseline, kGraphPalettes[kAxisPalette], 2);
  display.Line(Handle(), g.x0, g.baseline, g.right - 5, g.baseline, kGraphPalettes[kAxisPalette], 2);
  // The integer division comes first: 164 pixels over 10 lines space them 16 apart, and the
  // remainder stays at the top.
  g.spacing = static_cast<double>(plot_height / g.lines);

  // The maximum is taken again, as in AddSample, over the rows the current view shows.
  std::uint32_t m = 0;
  const int first_row = view_ == PERF_VIEW_HISTORY ? 0 : PERF_HISTORY_ROWS - 1;
  for (int d = 0; d < ldCount_; ++d) {
    if (!Drawn(d)) continue;
    for (int row = first_row; row < PERF_HISTORY_ROWS; ++row) m = std::max(m, history_[row][d]);
  }
  g.unit = 1;
  // Only a transfer pane updated since its last paint still has kTransferTitle; the unit is then
  // chosen as in AddSample, and the title shows it.
  if (Text() == text(kTransferTitle)) {
    const bool kilo = m > kKiloThreshold;
    g.unit = kilo ? kKilo : 1;
    SetText(text(kilo ? kTransferKiloTitle : kTransferUnitTitle));
  }
  const std::int64_t scaled = m / g.unit;
  // More than 1000 per grid line switches to units of 1024: a maximum of 2,000,000 over 10 lines
  // gives (2,000,000 / 1024) / 10 = 195 and a step of 1000.
  if (scaled / g.lines > 1000) {
    g.unit = kKilo;
    g.gridStep = perf_scale_step(scaled, kKilo, g.lines);
  } else {
    g.gridStep = perf_scale_step(scaled, 1, g.lines);
  }
  // Pixels per unit, chosen so that lines × gridStep fills the plot height less 5 pixels: 159 /
  // 100 = 1.59 for 10 lines with a step of 10.
  g.pixelsPerUnit = static_cast<double>(plot_height - 5) / static_cast<double>(g.lines * g.gridStep);

  if (view_ == PERF_VIEW_HISTORY) {
    PaintHistory(g);
  } else {
    PaintBars(g, selected_count);
  }
}

void PerformanceGraphWindow::PaintGridValues(const PaneGeometry& g, int baseline_offset) {
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  // Writes lines + 1 values, from 0 up to lines × gridStep, each raised by the offset above its
  // grid line.
  for (int j = 0; j <= g.lines; ++j) {
    const std::string value = kit::Sprintf(kGridValueFormat, {static_cast<long long>(g.gridStep * j)});
    const int y = static_cast<int>(g.baseline - baseline_offset - j * g.spacing);
    display.Text(Handle(), g.left + 5, y, value, kGraphPalettes[kTextPalette], false, false, kTextFont);
  }
}

void PerformanceGraphWindow::PaintHistory(const PaneGeometry& g) {
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  const kit::Palette& text_palette = kGraphPalettes[kTextPalette];
  // Grid values appear only in panes at least 100 pixels high.
  if (g.height >= 100) PaintGridValues(g, 4);
  for (int q = 0; q < PERF_HISTORY_ROWS; ++q) {
    // Each history position's label is a string from number 442 onwards, cut to four characters
    // and set under its point.
    const std::string label = text(kFirstPositionLabel + q).substr(0, kPositionLabelLength);
    display.Text(Handle(), g.x0 + 2 * q * g.step, g.baseline + 1, label, text_palette, false, false, kTextFont);
  }
  for (int d = 0; d < ldCount_; ++d) {
    if (!Drawn(d)) continue;
    int x = g.x0;
    // For each pair of neighbouring rows, a line joins the older point to the newer one two units
    // to its right, and a 5 × 5 square in the pair's palette marks the newer point; the oldest
    // point gets no square.
    for (int q = 0; q + 1 < PERF_HISTORY_ROWS; ++q) {
      const int newer = g.Y(history_[q + 1][d]);
      display.Line(Handle(), x + 2 * g.step, newer, x, g.Y(history_[q][d]), drive_palette(d), 2);
      const kit::Region square{x + 2 * g.step - 2, newer - 2, x + 2 * g.step + 2, newer + 2};
      display.Rectangle(Handle(), square, kGraphPalettes[q], 1, true);
      x += 2 * g.step;
    }
  }
}

void PerformanceGraphWindow::PaintBars(const PaneGeometry& g, int selected_count) {
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  const std::string label_format = text(kDriveLabelFormat);
  // Bars and gaps have equal width: the plot width divided by 2 × the selected count + 2, with the
  // first bar one width to the right of the axis.
  const int bar_width = (g.width - kLabelCells * display.CellWidth()) / (2 * selected_count + 2);
  // In the bar view, grid values need more than 100 pixels of height.
  if (g.height > 100) PaintGridValues(g, 3);
  int x = g.x0 + bar_width;
  for (int d = 0; d < ldCount_; ++d) {
    if (!Drawn(d)) continue;
    // The label is string 441 formatted with the drive's index, cut to three characters and
    // centred under the bar as if it were eight pixels wide.
    const std::string label = kit::Sprintf(label_format, {d}).substr(0, kDriveLabelLength);
    display.Text(Handle(), x + (bar_width - 8) / 2, g.baseline + 1, label, kGraphPalettes[kTextPalette], false, false,
                 kTextFont);
    const int top = g.Y(history_[PERF_HISTORY_ROWS - 1][d]);
    // Top and bottom are put in order, so a value mapped below the axis still gives a valid
    // rectangle that ends one pixel above the baseline.
    const kit::Region bar{x, std::min(top, g.baseline - 1), x + bar_width, std::max(top, g.baseline - 1)};
    display.Rectangle(Handle(), bar, drive_palette(d), 1, true);
    x += 2 * bar_width;
  }
}
