// The window that hosts other windows as MDI children: the progress windows of the long
// operations ("MDI_WINDOW", "MDI_DIAG_WINDOW") and the performance monitor ("PERFORM_WINDOW"),
// which adds its two graph panes and its drive selection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/views/perf_drive_select.h"

#include "platform/kit/window.h"

inline constexpr char MDI_WINDOW_NAME[] = "MDI_WINDOW";
inline constexpr char MDI_DIAG_WINDOW_NAME[] = "MDI_DIAG_WINDOW";
inline constexpr char PERFORM_WINDOW_NAME[] = "PERFORM_WINDOW";

// Events of the host's Window menu.
inline constexpr int E_MDI_TILE = 26610;
inline constexpr int E_MDI_CASCADE = 26620;
inline constexpr int E_MDI_ARRANGE_ICONS = 26630;
// The main window's performance switch, which the performance host puts when it is closed.
inline constexpr int E_PERFORMANCE_SWITCH = 15100;

inline constexpr int PERF_INITIALLY_SELECTED = 8;

class PerformanceMonitor;

class MdiWindow : public kit::UIW_WINDOW {
 public:
  // performance: nonzero for the performance monitor's host.
  MdiWindow(const char* name, const std::string& title, int performance);
  ~MdiWindow() override;

  int Event(const kit::KitEvent& event) override;

  int Performance() const { return performance_; }
  // The hosted windows of one class, in order.
  template <class T>
  int CountOf() const {
    int n = 0;
    for (kit::UI_WINDOW_OBJECT* child : Children()) n += dynamic_cast<T*>(child) != nullptr ? 1 : 0;
    return n;
  }

  // The performance monitor of the performance host (null in the progress hosts).
  PerformanceMonitor* Monitor() const { return monitor_.get(); }

  // The logical drives the performance panes draw and whether a sample came.
  PerfSelection selection{};
  std::uint8_t sampleCount = 0;

 private:
  void Arrange(std::uint32_t message);
  // Puts the main window's performance switch, which closes this window.
  void SwitchPerformanceOff();

  std::int32_t performance_;
  std::unique_ptr<PerformanceMonitor> monitor_;
};
