// What the main loop and the start-up need of the console's main window: its request queue,
// its status bar, the refresh of its adapter view, and whether the console may end.
#pragma once

#include "platform/kit/window.h"

class RequestQueue;
class StatusBar;

inline constexpr char MAIN_WINDOW_NAME[] = "MAIN_RAID_WINDOW_KX";
inline constexpr unsigned MAIN_TIMER_ID = 1;
inline constexpr unsigned MAIN_TIMER_MS = 500;

class ConsoleWindow : public kit::UIW_WINDOW {
 public:
  using kit::UIW_WINDOW::UIW_WINDOW;

  virtual RequestQueue& Queue() = 0;
  virtual StatusBar& Status() = 0;
  // Re-reads the adapter's state for the view: type 1 the flag maps, type 2 the configuration.
  virtual void RefreshView(int type) = 0;
  virtual void QueryReconstruction() = 0;
  // While a window waits for its answer: the drive and logical-drive states read again and
  // shown, nothing renumbered under the waiting caller.
  virtual void RefreshStates() = 0;
  // 1 when the console may end now (changes saved or given up).
  virtual int MayExit() = 0;
};
