// The main window's side of the configuration wizard: the commands that open it, answered over
// the adapter view the window shows, and the property windows the wizard opens on its working
// image, which go when the wizard goes (the image goes with it).
#pragma once

#include "console/shell/wizard_openers.h"

class MainRaidWindow;

class MainWizardHost : public WizardOpenerHost {
 public:
  explicit MainWizardHost(MainRaidWindow& window) : window_(window) {}
  // A wizard still open goes first: it calls back into this host while it is taken down.
  ~MainWizardHost() override;

  // Carries out the event when it opens the wizard; false for any other event.
  bool Handle(const kit::KitEvent& event) { return openers_.Handle(event); }

  // WizardHost.
  AdapterModel& Model() override;
  int ReadAdapterConfiguration(ConfigImage& image) override;
  RequestQueue& Queue() override;
  EventPump& Pump() override;
  kit::Region TreeRegion() override;
  kit::Region ChannelListsRegion() override;
  void ShowDriveProperties(int channel, int target, int lun, ConfigImage& image) override;
  void ShowLdProperties(int ld, ConfigImage& image) override;
  void WizardClosing() override;
  kit::UIW_WINDOW* EndEventReceiver() override;

  // WizardOpenerHost.
  bool HasAdapter() override;
  void Reread() override;
  bool RefuseWhileBusy() override;
  void PutEvent(const kit::KitEvent& event) override;
  void BeginBusy() override;
  void EndBusy() override;
  int Ask(const char* window) override;
  void MarkForWrite() override;

 private:
  MainRaidWindow& window_;
  WizardOpeners openers_{*this};
};
