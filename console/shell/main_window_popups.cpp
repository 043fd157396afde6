// The main window's side of the right-click menus: what the menus read beyond the model, and
// the command picked, turned into the event that names the item its menu was opened for.
#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/request_helpers.h"
#include "console/commands/drive_commands.h"
#include "console/commands/read_configuration_gate.h"
#include "console/config/config_model.h"
#include "console/ui/hot_spare_target.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/shell_globals.h"
#include "console/ui/view_only_gate.h"
#include "console/views/adapter_view.h"

MenuFacts MainRaidWindow::CurrentMenuFacts(AdapterView& view) {
  MenuFacts facts;
  facts.access_mode = AccessMode;
  facts.model = &view.model();
  facts.ld_flag = [this](int ld) { return QueryLdFlag(*requestQueue, ld); };
  facts.operation_running = ConfigTransfer(*this).OperationRunning(0) != 0;
  facts.ready_disk_selected =
      driveCommands != nullptr && driveCommands->Selection().AnySelectedDevice(DEV_STATE_READY, DEV_TYPE_DISK) == 1;
  return facts;
}

void MainRaidWindow::TranslateMenuCommand(std::uintptr_t command) {
  AdapterView* view = View();
  // The gates of the dispatch, before the translation asks anything (Make hot spare asks for
  // its target): a refused command asks nothing first.
  const int code = static_cast<int>(command);
  if (CheckViewOnly(TheWindowManager, code) == 0 ||
      CheckReadConfiguration(view != nullptr ? &view->model() : nullptr, code) == 0) {
    popupTarget = -1;
    popupLun = 0;
    return;
  }
  PopupTarget popup{popupTarget, popupLun, popupSubItem};
  const std::optional<kit::KitEvent> event = ::TranslateMenuCommand(
      static_cast<std::uint32_t>(command), popup,
      [view] { return ask_hot_spare_target(view != nullptr ? view->model().ArrayCount() : 0, false, TheWindowManager); },
      max_logical_drives());
  popupTarget = popup.target;
  popupLun = popup.lun;
  if (!event) return;
  kit::KitEvent put = *event;
  put.target = this;
  Put(put);
}
