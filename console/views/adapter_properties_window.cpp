/*
 * Shows the properties window for the current adapter, in a fixed order. It marks the host busy,
 * writes the configuration report and reads it back into the RAIDINFO field, then asks the adapter
 * for its version record and bus capability. After that it fills the fields, adds the window and
 * runs it until closed. Every early return ends the busy state.
 */
#include <memory>

#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/access/request_helpers.h"
#include "console/config/config_report.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/adapter_windows.h"
#include "console/views/property_texts.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"
#include "platform/system/file_io.h"

namespace {

constexpr int kVersionRequest = 50, kBusRequest = 84;
constexpr int kNoAdapterInformation = 495, kCacheFormat = 513;
constexpr int kRequestFailed = 14, kAdapterNotRead = 15;
constexpr int kSeverityExclamation = 0;
constexpr int kHelpContext = 7;
constexpr char kHelpFile[] = "raid.hlp";

}  // namespace

void show_adapter_properties(AdapterView& view) {
  ViewHost& host = view.Host();
  host.BeginBusy();
  write_config_report(view.model().current());
  auto window = std::make_unique<kit::UIW_WINDOW>("ADAPTER_PROPERTIES_NEW");
  TheWindowManager->Center(window.get());
  apply_prompt_palettes(window.get());
  std::string text;
  // When the report cannot be read, the window was never added, so it is simply dropped with its
  // unique_ptr.
  if (!read_console_report(text)) {
    host.EndBusy();
    return;
  }
  if (text.empty()) text = window_text(kNoAdapterInformation);
  if (kit::UI_WINDOW_OBJECT* info = window->Find("RAIDINFO")) info->SetText(text);

  AdapterVersionRecord versions;
  RequestBlock block;
  block.data = &versions;
  block.status = REQUEST_PENDING;
  if (post_and_wait(host.Queue(), host.Pump(), kVersionRequest, CurrentAdapter, store_request_status, &block) != 0) {
    host.ShowMessages(kSeverityExclamation, kRequestFailed, kAdapterNotRead);
    host.EndBusy();
    return;
  }
  // The bus request's result is not checked, so a failed read leaves bus at -1 for
  // scsi_capability_string.
  std::int32_t bus = -1;
  // The block is reset before reuse, so no status or data from the version request carries over.
  block = RequestBlock{};
  block.data = &bus;
  block.status = REQUEST_PENDING;
  post_and_wait(host.Queue(), host.Pump(), kBusRequest, CurrentAdapter, store_request_status, &block);

  set_field_text(*window, "VERSION", version_text(versions.firmware));
  set_field_text(*window, "BIOS_VERSION", version_text(versions.bios));
  set_field_text(*window, "REBUILD_RATE", std::to_string(versions.rebuild_rate));
  set_field_text(*window, "CACHE_SIZE", kit::Sprintf(window_text(kCacheFormat), {static_cast<int>(versions.cache_size)}));
  set_field_text(*window, "RMW", window_text(rmw_string(view.RereadRmwSetting(1))));
  set_field_text(*window, "SCSI_CAP", window_text(scsi_capability_string(bus)));

  // Added only after every field is set, so the window never appears half filled.
  TheWindowManager->Add(window.get());
  host.EndBusy();
  run_until_closed(*window, kHelpFile, kHelpContext);
}
