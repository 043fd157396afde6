/*
 * The main window's side of the configuration wizard. MainWizardHost hands the model, queue, pump,
 * tree regions, busy cursor and events through to the window and the adapter view it shows. It
 * also opens property windows on the wizard's working image. Those windows belong to two local
 * subclasses, so WizardClosing finds and closes exactly them among all open windows by
 * dynamic_cast, and the destructor closes any ConfigWizard still open. Model,
 * ReadAdapterConfiguration and the region calls use window_.View() unchecked and expect a view to
 * be shown.
 */
#include "console/shell/main_window_wizard.h"

#include <vector>

#include "console/access/engine_globals.h"
#include "console/commands/ask_window.h"
#include "console/commands/config_transfer.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/views/adapter_view.h"
#include "console/views/adapter_windows.h"
#include "console/views/logical_property_window.h"
#include "console/views/physical_property_window.h"
#include "platform/kit/event.h"

namespace {

// The property windows on the wizard's working image: their own kinds, so that the wizard's end
// finds them among the windows however many the user opened and closed meanwhile.
class WizardDriveProperties : public PhysicalPropertyWindow {
 public:
  using PhysicalPropertyWindow::PhysicalPropertyWindow;
};
class WizardLdProperties : public LogicalPropertyWindow {
 public:
  using LogicalPropertyWindow::LogicalPropertyWindow;
};

// Walks a local copy of the window list, so closing windows does not disturb the loop; the plain
// function pointer takes only lambdas that capture nothing.
void close_windows_of(bool (*belongs)(kit::UIW_WINDOW*)) {
  if (TheWindowManager == nullptr) return;
  const std::vector<kit::UIW_WINDOW*> windows = TheWindowManager->Windows();
  for (kit::UIW_WINDOW* window : windows) {
    if (!belongs(window)) continue;
    TheWindowManager->Close(window);
  }
}

}  // namespace

MainWizardHost::~MainWizardHost() {
  close_windows_of([](kit::UIW_WINDOW* window) { return dynamic_cast<ConfigWizard*>(window) != nullptr; });
}

AdapterModel& MainWizardHost::Model() { return window_.View()->model(); }
int MainWizardHost::ReadAdapterConfiguration(ConfigImage& image) { return window_.View()->ReadConfiguration(image); }
RequestQueue& MainWizardHost::Queue() { return window_.Queue(); }
EventPump& MainWizardHost::Pump() { return window_.Pump(); }
kit::Region MainWizardHost::TreeRegion() { return window_.View()->TreeRegion(); }
kit::Region MainWizardHost::ChannelListsRegion() { return window_.View()->ChannelListsRegion(); }

// A processor or enclosure opens its live window on the view, not on the wizard's image; any other
// device gets a wizard drive window on the image.
void MainWizardHost::ShowDriveProperties(int channel, int target, int lun, ConfigImage& image) {
  AdapterView* view = window_.View();
  if (view == nullptr || TheWindowManager == nullptr) return;
  const DeviceItem* item = view->DeviceAt(channel, target, lun);
  const int type = item != nullptr ? item->type() : DEV_TYPE_NONE;
  if (type == DEV_TYPE_PROCESSOR || type == DEV_TYPE_ENCLOSURE) {
    show_conner_property(*view, channel, target);
    return;
  }
  TheWindowManager->Add(new WizardDriveProperties("PHY_PROP", *view, DevicePosition{channel, target, lun}, &image));
}

void MainWizardHost::ShowLdProperties(int ld, ConfigImage& image) {
  AdapterView* view = window_.View();
  if (view == nullptr || TheWindowManager == nullptr) return;
  TheWindowManager->Add(new WizardLdProperties("LOGICAL_PROPERTY", *view, ld, &image));
}

void MainWizardHost::WizardClosing() {
  close_windows_of([](kit::UIW_WINDOW* window) {
    return dynamic_cast<WizardDriveProperties*>(window) != nullptr || dynamic_cast<WizardLdProperties*>(window) != nullptr;
  });
}

kit::UIW_WINDOW* MainWizardHost::EndEventReceiver() { return &window_; }

bool MainWizardHost::HasAdapter() { return window_.View() != nullptr; }

void MainWizardHost::Reread() {
  if (AdapterView* view = window_.View()) view->Refresh(REFRESH_FULL);
}

bool MainWizardHost::RefuseWhileBusy() {
  return ConfigTransfer(window_).RefuseWhileBusy(true);
}

void MainWizardHost::PutEvent(const kit::KitEvent& event) { window_.PutEvent(event); }

void MainWizardHost::BeginBusy() { window_.BeginBusy(); }
void MainWizardHost::EndBusy() { window_.EndBusy(); }
int MainWizardHost::Ask(const char* window) { return ask_window(window); }
// Sets the global WizardWriteFlag; nothing here clears it.
void MainWizardHost::MarkForWrite() { WizardWriteFlag = 1; }
