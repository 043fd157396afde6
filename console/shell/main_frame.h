// The console's main window until the adapter views exist: the frame, menus and buttons of
// "MAIN_RAID_WINDOW_KX", the status bar, the request queue with its change poll every fourth
// tick of the 500 ms timer, and the notification queue the engine fills.
#pragma once

#include <memory>

#include "console/access/poll_device.h"
#include "console/access/request_queue.h"
#include "console/shell/console_window.h"
#include "console/shell/status_bar.h"

class MainFrame : public ConsoleWindow, public PollDeviceOwner {
 public:
  MainFrame();
  ~MainFrame() override;

  RequestQueue& Queue() override { return queue_; }
  StatusBar& Status() override { return *status_; }
  void RefreshView(int) override {}
  void QueryReconstruction() override {}
  int MayExit() override { return 1; }

  int Event(const kit::KitEvent& event) override;
  // Timer ticks seen (for the queue run every fourth one).
  int Ticks() const { return ticks_; }

 private:
  bool PerformanceMonitorRunning() override { return false; }
  void PostPerformanceSample(RequestQueue&) override {}
  void PutEvent(std::int32_t type, std::int32_t raw_code, std::int32_t next_word) override;

  RequestQueue queue_;
  StatusBar* status_;
  std::unique_ptr<PollDevice> poll_;
  int ticks_ = 0;
};
