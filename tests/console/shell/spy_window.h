// A main window that records the events it is sent, for the main window's tests. It is logged
// in to its server, as the program's is once its login has succeeded.
#pragma once

#include <vector>

#include "console/shell/main_raid_window.h"

class SpyWindow : public MainRaidWindow {
 public:
  SpyWindow(const char* name, ServerEntry* entries) : MainRaidWindow(name, entries) { SetLoggingIn(false); }
  int Event(const kit::KitEvent& event) override {
    if (event.type > 0 && event.type != kit::E_RAW) seen.push_back({event.type, event.rawCode, event.value});
    return MainRaidWindow::Event(event);
  }
  struct Seen {
    int type, a, b;
  };
  std::vector<Seen> seen;
};
