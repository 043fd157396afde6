/*
 * Connects the monitor's host window to its two graph panes. Host events build the panes, switch
 * their view, or change the drive selection they share. Request 36's completions deliver each
 * sample to both panes. post_performance_sample packs the caller's sample, the monitor and a heap
 * cell holding the drive count into a request block, and OnPerformanceSampleDone frees that block
 * whatever the status. A pane pointer stays null when its window did not load, so every loop over
 * the panes skips nulls.
 */
#include "console/views/performance_monitor.h"

#include <memory>

#include "console/access/request_queue.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/views/perf_graph_pane.h"
#include "platform/kit/event_codes.h"
#include "platform/kit/window.h"

namespace {
constexpr int kMultipleDrives = 1;

// A pane from the screen file, or none when the file lacks it.
PerformanceGraphWindow* make_pane(kit::UIW_WINDOW& host, int kind, const PerfSelection& selection) {
  auto pane = std::make_unique<PerformanceGraphWindow>(kind, PERF_GRAPH_WINDOW, selection);
  // When the pane did not load, returning drops the unique_ptr, which deletes it; only a loaded
  // pane is handed to the host.
  if (!pane->Loaded()) return nullptr;
  return host.Add(std::move(pane));
}

// The sample's block and the drive count it carries in `item`.
void free_sample_block(RequestBlock* block) {
  delete static_cast<std::uint8_t*>(block->item);
  delete block;
}
}  // namespace

PerformanceMonitor::PerformanceMonitor(kit::UIW_WINDOW& host, PerfSelection& selection, std::uint8_t& sample_count,
                                       std::function<int()> drive_count)
    : host_(host), selection_(selection), sampleCount_(sample_count), driveCount_(std::move(drive_count)) {}

void PerformanceMonitor::BuildPanes() {
  // Each pane is built once, so a repeated build event leaves an existing pane alone.
  if (requests_ == nullptr) requests_ = make_pane(host_, PERF_KIND_REQUESTS, selection_);
  if (transfer_ == nullptr) transfer_ = make_pane(host_, PERF_KIND_TRANSFER, selection_);
}

bool PerformanceMonitor::Event(const kit::KitEvent& event, int& answer) {
  const int code = event.type;
  if (code == EV_PERF_BAR_VIEW || code == EV_PERF_HISTORY_VIEW) {
    for (PerformanceGraphWindow* pane : {requests_, transfer_}) {
      if (pane != nullptr) pane->Event(event);
    }
  } else if (code == EV_PERF_BUILD_PANES) {
    BuildPanes();
  } else if (code >= EV_PERF_SELECT_FIRST && code <= EV_PERF_SELECT_LAST) {
    // The panes are redisplayed only when the dialog run returns 1. choosing_ goes to it by
    // address, and CloseSelection later removes whatever window it names.
    if (run_perf_drive_select(driveCount_(), selection_, TheWindowManager, PERF_SELECT_LIMIT, kMultipleDrives, nullptr,
                              &choosing_) == 1) {
      for (PerformanceGraphWindow* pane : {requests_, transfer_}) {
        if (pane != nullptr) pane->Redisplay();
      }
    }
  } else if (code == EV_PERF_SELECT_ALL) {
    selection_.fill(PERF_SELECTED);
    for (PerformanceGraphWindow* pane : {requests_, transfer_}) {
      if (pane != nullptr) pane->Redisplay();
    }
  } else {
    return false;
  }
  // The answer is set and true returned only for the events above; any other event returns false
  // and is left to the host.
  answer = code;
  return true;
}

void PerformanceMonitor::CloseSelection() {
  if (choosing_ != nullptr && TheWindowManager != nullptr && TheWindowManager->Contains(choosing_)) {
    TheWindowManager->Subtract(choosing_);
  }
}

void PerformanceMonitor::TakeSample(const PerfSample& sample, const std::uint8_t* drive_count) {
  // The host's count is raised here only from 0 to 1, so S_SHOW_STATES reaches the host once, at
  // the first sample after the count was zero.
  if (sampleCount_ == 0) {
    sampleCount_ = 1;
    host_.Event(kit::KitEvent(kit::S_SHOW_STATES));
  }
  for (PerformanceGraphWindow* pane : {requests_, transfer_}) {
    if (pane != nullptr) pane->AddSample(sample, drive_count);
  }
}

void post_performance_sample(RequestQueue& queue, PerfSample& sample, PerformanceMonitor& monitor, void* view,
                             std::uint8_t drive_count) {
  auto* block = new RequestBlock{};
  // The block points at the caller's sample instead of copying it, so that sample must stay valid
  // until the completion runs.
  block->data = &sample;
  block->owner = &monitor;
  block->target = view;
  block->item = new std::uint8_t(drive_count);
  block->release = free_sample_block;
  // A result of -1 means the request was not queued, so the block and its count cell are freed at
  // once.
  if (queue.post_request(REQUEST_PERF_SAMPLE, 0, OnPerformanceSampleDone, block) == -1) free_sample_block(block);
}

void OnPerformanceSampleDone(int status, int, RequestBlock* block) {
  auto* drive_count = static_cast<std::uint8_t*>(block->item);
  // Only status 0 reaches the panes; any other status just frees the block.
  if (status == 0) {
    static_cast<PerformanceMonitor*>(block->owner)->TakeSample(*static_cast<const PerfSample*>(block->data), drive_count);
  }
  free_sample_block(block);
}
