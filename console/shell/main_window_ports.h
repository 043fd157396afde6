// What the main window calls of the parts that sit beside it: the server/adapter pane with
// its adapter view and the background-operation tracker. Each is reached
// through one of these narrow interfaces; the main window works (showing no adapter) while a
// part is absent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "console/config/adapter_model.h"
#include "platform/kit/event.h"
#include "platform/kit/services.h"

namespace kit {
class UI_WINDOW_OBJECT;
}
class MainRaidWindow;
struct ServerEntry;

// The view of the current adapter in the server/adapter pane.
class AdapterViewPort {
 public:
  virtual ~AdapterViewPort() = default;

  // Offers a raw message of the main window to the channel drive lists (channel 0 up to
  // ChannelCount - 1), then to the configuration tree; the first answer other than -1, else -1.
  virtual std::intptr_t OfferRawMessage(const kit::KitEvent& event) = 0;
  // Sends WM_CREATE to the four drive lists and the configuration tree.
  virtual void CreateListWindows() = 0;

  // The model of the adapter shown, which the view owns.
  virtual AdapterModel& Model() = 0;
  // 16-byte channel record of request 102 (byte 0: channel count); false when it cannot be read.
  virtual bool QueryChannelRecord(std::uint8_t record[16]) = 0;

  // The completions of the tracker's request 99 (background initialisation, check consistency).
  virtual RequestCallback BackgroundInitStarted() = 0;
  virtual RequestCallback CheckConsistencyStarted() = 0;

  virtual void ProbeAdapterFeatures() = 0;
  virtual void QueryReconstruction() = 0;
  virtual void Refresh(int kind) = 0;
  virtual void ShowView(int logical) = 0;
  virtual void ShowConfiguration() = 0;
  virtual void PrintConfiguration() = 0;
  virtual void ShowAdapterProperties() = 0;
  // The frames DrawItem outlines (client coordinates of the main window).
  virtual kit::Region LogicalFrame() = 0;
  virtual kit::Region PhysicalFrame() = 0;
};

// ServerListPane as the main window owns it: a kit object added to the window that creates,
// owns and deletes the adapter view.
class ServerPanePort {
 public:
  virtual ~ServerPanePort() = default;
  virtual kit::UI_WINDOW_OBJECT* Object() = 0;
  // Null until an adapter is loaded.
  virtual AdapterViewPort* View() = 0;
  // Connects to the server and loads its first adapter.
  virtual void Connect(const char* server, ServerEntry* entries) = 0;
};

// How the main window gets the parts; a factory answering null leaves the part absent.
struct MainWindowParts {
  std::function<std::unique_ptr<ServerPanePort>(MainRaidWindow&)> pane;
};
