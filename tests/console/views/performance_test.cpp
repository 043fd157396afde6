// The performance monitor on the kit's headless backend: the scale and units of the graph
// panes, the growth they chart, the drives they draw, the drive selection dialog and the
// monitor's own events.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/views/perf_drive_select.h"
#include "console/views/perf_graph_pane.h"
#include "console/views/performance_monitor.h"
#include "platform/kit/list_objects.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/support/headless_peer.h"

namespace {

// A pane 210 pixels high has 10 grid lines; its plot runs from the base line up P - 5 pixels.
constexpr int kPaneHeight = 210;
// The base line lies 2 x 16 pixels above the pane's bottom row 209, at y 177, and BarTops' tops
// are measured up from it.
constexpr int kBaseline = kPaneHeight - 1 - 2 * 16;
// 210 - 32 - 4 = 174; less the 5 pixels the plot leaves unused, a full-scale bar rises 169 pixels,
// so a value at 95 % of the scale tops out near y 177 - 160 = 17.
constexpr int kPlotHeight = kPaneHeight - 2 * 16 - 4;
// Name given to the bare host windows that the monitor tests build and add to the window manager.
constexpr char kHostWindow[] = "PERFORM_WINDOW";

// Builds panes over the fixture's own `selection`, feeds them samples, and reads back what one
// paint drew from the headless backend's record of draw calls.
class PerformanceTest : public ShellTest {
 protected:
  // Tests mark drives in `selection` before calling this. The region 0..379 by 0..209 is the 380 x
  // 210 size that kBaseline and kPlotHeight assume; a test that needs another size sets it again
  // afterwards.
  std::unique_ptr<PerformanceGraphWindow> Pane(int kind) {
    auto pane = std::make_unique<PerformanceGraphWindow>(kind, PERF_GRAPH_WINDOW, selection);
    // A pane that fails to load is still returned, so the test goes on and fails again on its
    // later checks.
    EXPECT_TRUE(pane->Loaded());
    pane->SetRegion(kit::Region{0, 0, 379, kPaneHeight - 1});
    return pane;
  }
  // Counters whose kind-1 sum is requests[d] and whose kind-2 sum is 2 x transfer[d].
  static PerfSample Sample(std::vector<std::uint32_t> requests, std::vector<std::uint32_t> transfer = {}) {
    // Counters left out stay zero, so a pane of the other kind sees no growth from this sample.
    PerfSample s{};
    for (std::size_t d = 0; d < requests.size(); ++d) {
      // Counters 0 and 1 split the count so that their sum is exact: 95 gives 64 and 31.
      s.counter[0][d] = requests[d] - requests[d] / 3;
      s.counter[1][d] = requests[d] / 3;
    }
    // Only counter 2 is set, with twice the value, because the transfer pane halves what it reads:
    // 4000 here comes out as 4000.
    for (std::size_t d = 0; d < transfer.size(); ++d) s.counter[2][d] = 2 * transfer[d];
    return s;
  }
  // The drawing calls of one paint of the pane.
  std::vector<std::string> Paint(PerformanceGraphWindow& pane) {
    // Clearing first keeps the calls made while building the pane, or by earlier paints, out of
    // the result.
    backend.display.calls.clear();
    pane.Paint();
    std::vector<std::string> calls;
    for (const kit::DrawCall& call : backend.display.calls) calls.push_back(call.call);
    return calls;
  }
  // Grid labels are drawn by calls starting "text 5 "; the five characters after the opening quote
  // are the right-aligned label, e.g. "  100", so a paint with ten grid lines yields 11 values
  // from "    0" up to the top one.
  static std::vector<std::string> GridValues(const std::vector<std::string>& calls) {
    std::vector<std::string> values;
    for (const std::string& call : calls) {
      if (call.rfind("text 5 ", 0) == 0) values.push_back(call.substr(call.find('"') + 1, 5));
    }
    return values;
  }
  // The filled bars, by their colour (the drive's palette foreground).
  static std::vector<std::pair<int, int>> BarTops(const std::vector<std::string>& calls) {
    std::vector<std::pair<int, int>> bars;
    for (const std::string& call : calls) {
      int left = 0, top = 0, right = 0, bottom = 0, fg = 0;
      if (std::sscanf(call.c_str(), "rectangle %d %d %d %d fg=%d", &left, &top, &right, &bottom, &fg) == 5) {
        bars.emplace_back(fg, top);
      }
    }
    return bars;
  }

  // Value-initialized for each test; a test marks the drives it wants drawn.
  PerfSelection selection{};
  // Drive count passed by address to AddSample: a single drive.
  std::uint8_t one = 1;
};

// The cases fit one grid line per 20 pixels of height, rounded down: 219 still gives 10, and 19
// gives none.
TEST(PerformanceScale, StepsRoundUpSmallValuesAndKeepLargeOnes) {
  EXPECT_EQ(perf_grid_lines(200), 10);
  EXPECT_EQ(perf_grid_lines(219), 10);
  EXPECT_EQ(perf_grid_lines(19), 0);
  // Each case is the largest value m, the unit u it is counted in, and the step of one grid line
  // when there are 10 lines.
  const struct {
    std::int64_t m, u;
    std::int64_t step;
  } cases[] = {{0, 1, 1}, {9, 1, 1}, {95, 1, 10}, {999, 1, 100}, {5000, 1, 1000}, {20000, 1, 2000},
               {20000, 1024, 10}, {-50, 1, 1000}};
  // 95 over 10 lines is 9.5, rounded up to a step of 10; 999 gives 100 and 5000 (500 a line) gives
  // 1000, while 20000 keeps its 2000. Counted in units of 1024, 20000 is about 19.5, so the step
  // is 10.
  for (const auto& c : cases) EXPECT_EQ(perf_scale_step(c.m, c.u, 10), c.step) << c.m << "/" << c.u;
  EXPECT_EQ(perf_scale_step(5000, 1, 0), 1) << "no grid line: no divisor";
}

// A fresh pane per case, one selected drive and one sample: the first sample shows the counters'
// sums, so `largest` is exactly the value drawn.
TEST_F(PerformanceTest, KindOnePaneWithTenGridLinesScalesItsLargestValue) {
  const struct {
    std::uint32_t largest;
    int full_scale;       // the update's
    const char* top_value;  // the paint's top grid line
    double bar_height;    // of the plot height
  } cases[] = {
      {95, 100, "  100", 0.95},
      {5000, 10000, "10000", 0.5},
      {20000, 100, "  100", 19.0 / 100},  // step 2000 exceeds 1000: units of 1024
  };
  // Only drive 0 is drawn, so each paint makes a single bar.
  selection[0] = PERF_SELECTED;
  for (const auto& c : cases) {
    auto pane = Pane(PERF_KIND_REQUESTS);
    pane->AddSample(Sample({c.largest}), &one);
    // The full scale is ten steps: 95 gives 10 x 10 = 100, and 5000 gives 10 x 1000.
    EXPECT_EQ(pane->FullScale(), c.full_scale) << c.largest;
    const std::vector<std::string> calls = Paint(*pane);
    const std::vector<std::string> values = GridValues(calls);
    // Eleven labels: the base line's 0 and one per grid line.
    ASSERT_EQ(values.size(), 11u) << c.largest;
    EXPECT_EQ(values.front(), "    0");
    EXPECT_EQ(values.back(), c.top_value) << c.largest;
    const auto bars = BarTops(calls);
    ASSERT_EQ(bars.size(), 1u);
    // The bar's rise above the base line over the 169-pixel plot: 5000 on a scale of 10000 tops
    // out about 84 pixels above y 177. The tolerance of 0.01 allows under two pixels.
    EXPECT_NEAR(static_cast<double>(kBaseline - bars[0].second) / (kPlotHeight - 5), c.bar_height, 0.01)
        << "the bar stands as high as its value on the grid: " << c.largest;
  }
}

// The cases sit either side of 9216 = 9 x 1024: at 9216 the grid tops out at 10000 and the paint
// titles the pane with string 464; one more and the top label reads 10 under string 439.
TEST_F(PerformanceTest, TransferPaneTakesUnitAndTitleFromItsLargestValue) {
  selection[0] = PERF_SELECTED;
  const struct {
    std::uint32_t largest;
    int title;
    const char* top_value;
  } cases[] = {{9216, 464, "10000"}, {9217, 439, "   10"}};
  for (const auto& c : cases) {
    auto pane = Pane(PERF_KIND_TRANSFER);
    // Before any sample the title is string 439.
    EXPECT_EQ(pane->Text(), windows->String(439));
    pane->AddSample(Sample({0}, {c.largest}), &one);
    // Row 5 holds the newest sample (row 4 the one before, as later tests show); twice `largest`
    // in counter 2 is halved back to it.
    EXPECT_EQ(pane->History(5, 0), c.largest);
    // AddSample sets string 440 each time and only the paint picks the final title, so the title
    // check has to follow Paint.
    EXPECT_EQ(pane->Text(), windows->String(440)) << "every update";
    const std::vector<std::string> values = GridValues(Paint(*pane));
    EXPECT_EQ(pane->Text(), windows->String(c.title)) << c.largest;
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), c.top_value) << c.largest;
  }
}

// The second sample grows counter 3 by `difference`; the growth is halved, then cut to its low 20
// bits: 3145728 / 2 = 0x180000 keeps 0x80000 = 524288, and 33554432 / 2 = 2^24 keeps 0. Cutting
// before halving would give 0 for the middle case too.
TEST_F(PerformanceTest, TransferGrowthIsHalvedAndKeptToTwentyBits) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{2000, 1000}, {3145728, 524288}, {33554432, 0}};
  for (const auto& [difference, stored] : cases) {
    auto pane = Pane(PERF_KIND_TRANSFER);
    PerfSample sample{};
    // Counters 2 and 3 both count to the transfer sum; this first sample sets the base that the
    // growth is taken from.
    sample.counter[2][0] = 7;
    sample.counter[3][0] = 5;
    pane->AddSample(sample, &one);
    sample.counter[3][0] += difference;
    pane->AddSample(sample, &one);
    EXPECT_EQ(pane->History(5, 0), stored) << difference;
  }
}

// Reads of drive 0 from one sample to the next, in both panes (reads and blocks read): a
// counter that passed 2^32 grew; one that went back (started again) makes a missed sample, and
// the sample after it grows from there.
TEST_F(PerformanceTest, ACounterThatWentBackIsAMissedSample) {
  // Four samples: before - 77, before, after, next. For "started again" the newest growth after
  // `after` is still 77 from the second sample, since the sample that went back adds no row;
  // `next` then grows by 90 - 30 = 60. Passing 2^32, 0x100 - 0xFFFFFF00 wraps to 0x200.
  const struct {
    const char* what;
    std::uint32_t before, after, next;
    std::uint32_t newest, last;  // the growth shown after `after`, and after `next`
  } cases[] = {
      {"grew", 5000, 5120, 5240, 120, 120},
      {"passed 2^32", 0xFFFFFF00u, 0x100, 0x220, 0x200, 0x120},
      {"started again", 5000, 30, 90, 77, 60},
  };
  for (const auto& c : cases) {
    for (const int kind : {PERF_KIND_REQUESTS, PERF_KIND_TRANSFER}) {
      // Requests are read from counter 0, transfer from counter 2.
      const int counter = kind == PERF_KIND_REQUESTS ? 0 : 2;
      // The transfer pane halves its growth, so 0x200 shows as 0x100.
      const auto shown = [&](std::uint32_t growth) { return kind == PERF_KIND_REQUESTS ? growth : growth >> 1; };
      auto pane = Pane(kind);
      PerfSample sample{};
      // Starting 77 below `before` makes the second sample's growth 77, the value "started again"
      // expects to stay newest.
      sample.counter[counter][0] = c.before - 77;
      pane->AddSample(sample, &one);
      sample.counter[counter][0] = c.before;
      pane->AddSample(sample, &one);
      sample.counter[counter][0] = c.after;
      pane->AddSample(sample, &one);
      EXPECT_EQ(pane->History(5, 0), shown(c.newest)) << c.what << ", kind " << kind;
      sample.counter[counter][0] = c.next;
      pane->AddSample(sample, &one);
      EXPECT_EQ(pane->History(5, 0), shown(c.last)) << c.what << ", kind " << kind;
      // Row 4 now holds what row 5 held, so in the "started again" case the sample that went back
      // made no row of its own.
      EXPECT_EQ(pane->History(4, 0), shown(c.newest)) << c.what << ", kind " << kind;
    }
  }
}

TEST_F(PerformanceTest, FirstSampleShowsTheSumsThenTheGrowth) {
  kit::UIW_WINDOW host(kHostWindow);
  windows->Add(&host);
  std::uint8_t samples = 0;
  // The callable returns 2, and `samples` counts the samples taken; the panes are asked for once
  // EV_PERF_BUILD_PANES has built them.
  PerformanceMonitor monitor(host, selection, samples, [] { return 2; });
  int answer = 0;
  ASSERT_TRUE(monitor.Event(kit::KitEvent(EV_PERF_BUILD_PANES), answer));
  PerformanceGraphWindow* requests = monitor.Pane(PERF_KIND_REQUESTS);
  PerformanceGraphWindow* transfer = monitor.Pane(PERF_KIND_TRANSFER);
  ASSERT_NE(requests, nullptr);
  ASSERT_NE(transfer, nullptr);

  // The host's headless peer counts syncs, which tells whether a sample re-synced the host.
  auto* peer = HeadlessPeerOf(host);
  const int syncs = peer->syncCount;
  std::uint8_t two = 2;
  // Drive count 2, so the third drive's 77 and 55 are never read; the first sample shows the sums
  // 150, 90 and 4000.
  PerfSample sample = Sample({150, 90, 77}, {4000, 600, 55});
  monitor.TakeSample(sample, &two);
  EXPECT_GT(peer->syncCount, syncs) << "the first sample re-syncs the host";
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(requests->History(5, 0), 150u);
  EXPECT_EQ(requests->History(5, 1), 90u);
  EXPECT_EQ(requests->History(5, 2), 0u) << "drives past the count stay untouched";
  EXPECT_EQ(transfer->History(5, 0), 4000u);

  const int after_first = peer->syncCount;
  // Growth through either counter of a kind counts: +40 on counter 0 for drive 0, +10 on counter 1
  // for drive 1, and +600 on counter 3 shows as 300 transfer.
  sample.counter[0][0] += 40;
  sample.counter[1][1] += 10;
  sample.counter[3][0] += 2 * 300;
  monitor.TakeSample(sample, &two);
  EXPECT_EQ(peer->syncCount, after_first) << "only the first sample re-syncs the host";
  EXPECT_EQ(requests->History(5, 0), 40u);
  // The first sample's 150 has moved from row 5 to row 4.
  EXPECT_EQ(requests->History(4, 0), 150u);
  EXPECT_EQ(requests->History(5, 1), 10u);
  EXPECT_EQ(transfer->History(5, 0), 300u);
  windows->Subtract(&host);
}

// Drives 0 and 2 of three are selected; drive 1's 50000 would otherwise set the scale.
TEST_F(PerformanceTest, UnselectedDrivesAreNeitherDrawnNorCounted) {
  selection[0] = PERF_SELECTED;
  selection[2] = PERF_SELECTED;
  std::uint8_t three = 3;
  for (int view : {EV_PERF_BAR_VIEW, EV_PERF_HISTORY_VIEW}) {
    auto pane = Pane(PERF_KIND_REQUESTS);
    // The view is switched on the pane itself, before the sample, once for each view.
    pane->Event(kit::KitEvent(view));
    pane->AddSample(Sample({95, 50000, 40}), &three);
    EXPECT_EQ(pane->FullScale(), 100) << "drive 1's 50000 does not count";
    const std::vector<std::string> calls = Paint(*pane);
    EXPECT_EQ(GridValues(calls).back(), "  100");
    // Drive 1's colour on a bar or a history line (history squares use the colours by position).
    const std::string drawing = view == EV_PERF_BAR_VIEW ? "rectangle" : "line";
    bool drive1_drawn = false;
    for (const std::string& call : calls) {
      drive1_drawn |= call.rfind(drawing, 0) == 0 && call.find("fg=2 bg=0 pattern=12") != std::string::npos;
    }
    EXPECT_FALSE(drive1_drawn) << view;
    if (view == EV_PERF_BAR_VIEW) {
      // Palette foregrounds are the drive index plus one: fg 1 for drive 0, fg 3 for drive 2.
      const auto bars = BarTops(calls);
      ASSERT_EQ(bars.size(), 2u);
      EXPECT_EQ(bars[0].first, 1) << "drive 0's colour";
      EXPECT_EQ(bars[1].first, 3) << "drive 2's colour";
      // No call draws the text "L1" either.
      EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.find("\"L1\"") != std::string::npos; }), 0);
    }
  }
}

TEST_F(PerformanceTest, TooSmallOrEmptyPaneDrawsNothing) {
  // With every flag selected, the drive count of 0 and the pane's size are the only reasons left
  // for an empty paint; an empty record means not even grid lines or labels were drawn.
  selection.fill(PERF_SELECTED);
  std::uint8_t none = 0;
  auto empty = Pane(PERF_KIND_REQUESTS);
  empty->AddSample(Sample({95}), &none);
  EXPECT_TRUE(Paint(*empty).empty());
  // Regions of 380 x 31, 101 x 210 and 380 x 11 pixels each replace the 380 x 210 set by Pane, and
  // each paint records no call at all.
  for (const kit::Region region : {kit::Region{0, 0, 379, 30}, kit::Region{0, 0, 100, 209}, kit::Region{0, 0, 379, 10}}) {
    auto pane = Pane(PERF_KIND_REQUESTS);
    pane->SetRegion(region);
    pane->AddSample(Sample({95}), &one);
    EXPECT_TRUE(Paint(*pane).empty()) << region.right << "x" << region.bottom;
  }
}

// --- The drive selection dialog ---

class DriveSelectTest : public PerformanceTest {
 protected:
  // The dialog shown (its lists built), as run_perf_drive_select shows it.
  std::unique_ptr<PerfDriveSelectWindow> Show(int count, const PerfSelection& flags, int limit) {
    // SetLimit comes before Add, where the lists are built, since the limit decides which selected
    // drives get listed. The third argument is 1 here; the single-drive test passes 0.
    auto window = std::make_unique<PerfDriveSelectWindow>(count, flags, 1);
    window->SetLimit(limit);
    windows->Add(window.get());
    return window;
  }
  static std::vector<int> Drives(kit::UIW_VT_LIST* list) {
    std::vector<int> drives;
    // Every item is taken as a PerfDriveItem; the vector keeps the list's display order.
    for (kit::UI_WINDOW_OBJECT* item : list->Items()) drives.push_back(static_cast<PerfDriveItem*>(item)->DriveIndex());
    return drives;
  }
};

// Ten drives are selected but only eight are listed under PERF_SELECT_LIMIT: 8 and 9 show in
// neither list, 11 is absent, and 10 and 12 are offered.
TEST_F(DriveSelectTest, ListsShowSelectedDrivesUpToTheLimit) {
  PerfSelection flags{};
  for (int d = 0; d < 10; ++d) flags[static_cast<std::size_t>(d)] = PERF_SELECTED;
  flags[11] = PERF_ABSENT;
  auto window = Show(13, flags, PERF_SELECT_LIMIT);
  EXPECT_EQ(Drives(window->Selected()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Drives(window->Available()), (std::vector<int>{10, 12})) << "drives 8, 9 hidden, 11 absent";
  EXPECT_FALSE(window->Available()->HasStatus(kit::WOS_MULTIPLE_SELECTION)) << "a limit makes single-item lists";
  PerfSelection out = flags;
  // GetSelection writes over `out`; drives 8 and 9, never listed, keep their selected flag.
  window->GetSelection(out);
  EXPECT_EQ(out, flags) << "hidden selected drives stay selected";
  windows->Subtract(window.get());
}

// Eight selected drives fill the limit, so both adding drive 8 alone and adding all are refused
// with a message box holding string 800, and Available stays 8, 10, 11.
TEST_F(DriveSelectTest, TheLimitIsTestedBeforeAMoveSoAddAllMayPassIt) {
  PerfSelection flags{};
  for (int d = 0; d < 8; ++d) flags[static_cast<std::size_t>(d)] = PERF_SELECTED;
  flags[9] = PERF_ABSENT;
  auto window = Show(12, flags, PERF_SELECT_LIMIT);
  window->Available()->Item(0)->AddStatus(kit::WOS_SELECTED);
  // First argument: true adds from Available, false removes from Selected; second: move every item
  // instead of the chosen ones, as the calls below show.
  EXPECT_EQ(window->MoveDrives(true, false), PERF_MOVE_NOTHING);
  EXPECT_EQ(window->MoveDrives(true, true), PERF_MOVE_NOTHING);
  ASSERT_EQ(Boxes().size(), 2u) << "both refused with the limit's message";
  EXPECT_NE(Boxes()[0].find(windows->String(800)), std::string::npos);
  EXPECT_EQ(Drives(window->Available()), (std::vector<int>{8, 10, 11}));

  // Below the limit, adding all moves every available drive, past the limit.
  window->Selected()->Item(0)->AddStatus(kit::WOS_SELECTED);
  // Removing drive 0 appends it to the end of Available.
  EXPECT_EQ(window->MoveDrives(false, false), PERF_MOVE_DONE);
  EXPECT_EQ(Drives(window->Available()), (std::vector<int>{8, 10, 11, 0}));
  EXPECT_EQ(window->MoveDrives(false, false), PERF_MOVE_NOTHING) << "nothing chosen";
  // With seven selected the limit check passes, and add all moves all four available drives,
  // ending at eleven selected.
  EXPECT_EQ(window->MoveDrives(true, true), PERF_MOVE_DONE);
  EXPECT_EQ(window->Available()->ItemCount(), 0);
  EXPECT_EQ(window->Selected()->ItemCount(), 11);
  PerfSelection out{};
  // Filled with 7 so that untouched flags can be told from written ones.
  out.fill(7);
  window->GetSelection(out);
  for (int d = 0; d < 12; ++d) EXPECT_EQ(out[static_cast<std::size_t>(d)], d == 9 ? PERF_ABSENT : PERF_SELECTED) << d;
  EXPECT_EQ(out[12], 7) << "flags past the count are not written";
  windows->Subtract(window.get());
}

// With 0 as the third argument, add all is refused outright (PERF_MOVE_REFUSED, not
// PERF_MOVE_NOTHING); after one drive is added, the add button is switched off and the remove
// button on.
TEST_F(DriveSelectTest, SingleDriveModeRefusesAddAllAndSwitchesTheButtons) {
  PerfSelection flags{};
  auto window = std::make_unique<PerfDriveSelectWindow>(3, flags, 0);
  windows->Add(window.get());
  EXPECT_EQ(window->MoveDrives(true, true), PERF_MOVE_REFUSED);
  window->Available()->Item(2)->AddStatus(kit::WOS_SELECTED);
  EXPECT_EQ(window->MoveDrives(true, false), PERF_MOVE_DONE);
  EXPECT_FALSE(window->Find("PERF_LDSEL_ADD_BUTTON")->Selectable());
  EXPECT_TRUE(window->Find("PERF_LDSEL_REMOVE_BUTTON")->Selectable());
  windows->Subtract(window.get());
}

// Events are queued before run_perf_drive_select, which returns only once the dialog ends; OK
// returns 1 and writes the first four flags, Cancel returns 0 and leaves them, and both take the
// dialog out.
TEST_F(DriveSelectTest, OnlyOkWritesTheCountsFlagsBack) {
  const struct {
    std::vector<int> events;
    int result;
    bool written;
  } cases[] = {
      {{EV_PERF_ADD_ALL, EV_PERF_OK}, 1, true},
      {{EV_PERF_ADD_ALL, EV_PERF_CANCEL}, 0, false},
  };
  for (const auto& c : cases) {
    PerfSelection flags{};
    flags.fill(PERF_ABSENT);
    for (int d = 0; d < 4; ++d) flags[static_cast<std::size_t>(d)] = PERF_AVAILABLE;
    for (int event : c.events) events->Put(kit::KitEvent(event));
    EXPECT_EQ(run_perf_drive_select(4, flags, windows.get(), PERF_SELECT_LIMIT, 1, "Drives"), c.result);
    EXPECT_EQ(windows->First(), nullptr) << "the dialog is taken out";
    for (int d = 0; d < 4; ++d) EXPECT_EQ(flags[static_cast<std::size_t>(d)], c.written ? PERF_SELECTED : PERF_AVAILABLE);
    // Flags from index 4 up stay absent, since only `count` flags are written.
    EXPECT_EQ(std::count(flags.begin() + 4, flags.end(), PERF_ABSENT), PERF_DRIVES - 4) << "the other flags untouched";
  }
}

// The limit's box open while the server switch closes every window: the dialog, gone from the
// window manager, ends the wait, and its caller's deletion is the only one.
TEST_F(DriveSelectTest, TheServerSwitchUnderTheLimitBoxEndsTheSelection) {
  // Limit 1 with drive 0 already selected, so add all opens the limit's box.
  PerfSelection flags{};
  flags.fill(PERF_ABSENT);
  for (int d = 0; d < 4; ++d) flags[static_cast<std::size_t>(d)] = d == 0 ? PERF_SELECTED : PERF_AVAILABLE;
  const PerfSelection before = flags;
  // The hook runs while the box is open and closes every window, the dialog included; it is
  // cleared again once the call returns.
  backend.services.whileOpen = [&] { windows->CloseAllBut(nullptr); };
  events->Put(kit::KitEvent(EV_PERF_ADD_ALL));  // past the limit of 1: the box
  // The selection ends with 0 as for Cancel, after exactly one box, with no window left.
  EXPECT_EQ(run_perf_drive_select(4, flags, windows.get(), 1, 1, "Drives"), 0);
  backend.services.whileOpen = nullptr;
  EXPECT_EQ(backend.services.messageBoxes.size(), 1u);
  EXPECT_EQ(windows->First(), nullptr);
  EXPECT_EQ(flags, before) << "nothing written back";
}

// --- The monitor in its host ---

TEST_F(PerformanceTest, MonitorHandlesItsHostsEvents) {
  kit::UIW_WINDOW host(kHostWindow);
  windows->Add(&host);
  std::uint8_t samples = 0;
  selection[3] = PERF_SELECTED;
  // The monitor's drive-count callable returns 10 here; only drive 3 starts selected.
  PerformanceMonitor monitor(host, selection, samples, [] { return 10; });
  int answer = 0;
  // Event 26610 is not handled, so Event returns false.
  EXPECT_FALSE(monitor.Event(kit::KitEvent(26610), answer)) << "not the monitor's";
  // A handled event returns true and puts its own code in `answer`.
  ASSERT_TRUE(monitor.Event(kit::KitEvent(EV_PERF_BUILD_PANES), answer));
  EXPECT_EQ(answer, EV_PERF_BUILD_PANES);
  ASSERT_NE(monitor.Pane(PERF_KIND_REQUESTS), nullptr);
  // Both panes are made children of the host.
  EXPECT_EQ(monitor.Pane(PERF_KIND_REQUESTS)->Parent(), &host);
  EXPECT_EQ(monitor.Pane(PERF_KIND_TRANSFER)->Parent(), &host);
  // One view event switches both panes at once.
  EXPECT_TRUE(monitor.Event(kit::KitEvent(EV_PERF_HISTORY_VIEW), answer));
  EXPECT_EQ(monitor.Pane(PERF_KIND_REQUESTS)->View(), PERF_VIEW_HISTORY);
  EXPECT_EQ(monitor.Pane(PERF_KIND_TRANSFER)->View(), PERF_VIEW_HISTORY);
  EXPECT_TRUE(monitor.Event(kit::KitEvent(EV_PERF_BAR_VIEW), answer));
  EXPECT_EQ(monitor.Pane(PERF_KIND_TRANSFER)->View(), PERF_VIEW_BARS);

  // Events 26680 .. 26687 run the dialog over the host's selection, listing the view's drives.
  events->Put(kit::KitEvent(EV_PERF_ADD_ALL));
  // Add all, then OK, wait in the queue for the dialog that the next event opens.
  events->Put(kit::KitEvent(EV_PERF_OK));
  EXPECT_TRUE(monitor.Event(kit::KitEvent(EV_PERF_SELECT_LAST), answer));
  EXPECT_EQ(answer, EV_PERF_SELECT_LAST);
  // The dialog listed the callable's 10 drives: add all and OK leave drives 0 to 9 selected and
  // flag 10 equal to PERF_AVAILABLE.
  EXPECT_EQ(std::count(selection.begin(), selection.end(), PERF_SELECTED), 10);
  EXPECT_EQ(selection[10], PERF_AVAILABLE);

  // No events are queued here, yet every one of the PERF_DRIVES flags ends selected.
  EXPECT_TRUE(monitor.Event(kit::KitEvent(EV_PERF_SELECT_ALL), answer));
  EXPECT_EQ(std::count(selection.begin(), selection.end(), PERF_SELECTED), PERF_DRIVES);
  windows->Subtract(&host);
}

}  // namespace
