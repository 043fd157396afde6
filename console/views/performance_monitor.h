// The performance monitor inside its MDI host window "PERFORM_WINDOW": the two graph panes over
// the host's selection of the logical drives they draw, the drive selection dialog, and the
// samples of request 36 that the main window posts every 2 seconds while the monitor is on.
#pragma once

#include <cstdint>
#include <functional>

#include "adapter/adapter_records_misc.h"
#include "console/views/perf_drive_select.h"

namespace kit {
class UIW_WINDOW;
struct KitEvent;
}  // namespace kit
class PerformanceGraphWindow;
class RequestQueue;
struct RequestBlock;

inline constexpr int PERFORM_WINDOW_TITLE = 742;
// The host's events for the monitor.
inline constexpr int EV_PERF_BUILD_PANES = 26670;
inline constexpr int EV_PERF_SELECT_FIRST = 26680;
inline constexpr int EV_PERF_SELECT_LAST = 26687;
inline constexpr int EV_PERF_SELECT_ALL = 26688;
inline constexpr int REQUEST_PERF_SAMPLE = 36;
inline constexpr int PERF_SELECT_LIMIT = 8;

class PerformanceMonitor {
 public:
  // `host` is the MDI host window, which keeps the selection and counts the samples;
  // `drive_count` answers the logical-drive count of the adapter view's applied configuration
  // (the drives the selection dialog lists).
  PerformanceMonitor(kit::UIW_WINDOW& host, PerfSelection& selection, std::uint8_t& sample_count,
                     std::function<int()> drive_count);

  // The host's events that concern the monitor: true with the answer when it handled one.
  bool Event(const kit::KitEvent& event, int& answer);
  // One sample of request 36 for both panes; the first one re-syncs the host.
  void TakeSample(const PerfSample& sample, const std::uint8_t* drive_count);

  PerformanceGraphWindow* Pane(int kind) const { return kind == 1 ? requests_ : transfer_; }
  // The drive selection dialog, when open, closes unconfirmed: it chooses for this monitor.
  void CloseSelection();

 private:
  void BuildPanes();

  kit::UIW_WINDOW& host_;
  PerfSelection& selection_;
  std::uint8_t& sampleCount_;
  std::function<int()> driveCount_;
  PerformanceGraphWindow* requests_ = nullptr;  // children of the host, which deletes them
  PerformanceGraphWindow* transfer_ = nullptr;
  kit::UIW_WINDOW* choosing_ = nullptr;  // the drive selection dialog while it is open
};

// Posts request 36 into `sample` for the monitor; the completion hands it over. `view` is the
// adapter view the sample belongs to, `drive_count` the logical drives of its applied
// configuration. A full queue loses this sample; the next tick asks again.
void post_performance_sample(RequestQueue& queue, PerfSample& sample, PerformanceMonitor& monitor, void* view,
                             std::uint8_t drive_count);
// Request 36's completion: the sample to the monitor in the block's owner; frees the block
// and its count cell.
void OnPerformanceSampleDone(int status, int param, RequestBlock* block);
