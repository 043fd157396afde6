// The main window's commands that open the configuration wizard: a new configuration
// (15010), express configuration after a re-read (15011), a change of the configuration in
// custom mode (15012, then 17010), and the offer after a connection to an adapter with ready
// disks and no configuration (19509). Each marks the configuration the wizard will finish for
// writing to the adapter (the main window's WizardWriteFlag).
#pragma once

#include "console/wizard/config_wizard.h"

namespace kit {
struct KitEvent;
}

inline constexpr int EV_NEW_CONFIGURATION = 15010;
inline constexpr int EV_EXPRESS_CONFIGURATION = 15011;
inline constexpr int EV_CHANGE_CONFIGURATION = 15012;
inline constexpr int EV_OPEN_CUSTOM_WIZARD = 17010;
inline constexpr int EV_OFFER_CONFIGURATION_WIZARD = 19509;

// What the openers need of the main window beyond what the wizard itself needs.
class WizardOpenerHost : public WizardHost {
 public:
  // False while no adapter is shown.
  virtual bool HasAdapter() = 0;
  // Reads the adapter's configuration into the model again (the view's full refresh).
  virtual void Reread() = 0;
  // True, after message 45, while a console-wide operation is pending or an operation runs.
  virtual bool RefuseWhileBusy() = 0;
  virtual void PutEvent(const kit::KitEvent& event) = 0;
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  // The question window of that name: 14001, 14002, or -1 when it was closed.
  virtual int Ask(const char* window) = 0;
  // What the wizard finishes is to be written to the adapter (WizardWriteFlag := 1).
  virtual void MarkForWrite() = 0;
};

class WizardOpeners {
 public:
  explicit WizardOpeners(WizardOpenerHost& host) : host_(host) {}

  // Carries out the event when it is one of these commands; false for any other event.
  bool Handle(const kit::KitEvent& event);

 private:
  void NewConfiguration();
  void ExpressConfiguration();
  void ChangeConfiguration();
  void OpenCustom();
  void Offer();
  // A ready disk (type disk, state ready) on a channel of the adapter, in the model's image.
  bool ReadyDisk();
  // One wizard at a time: a second, planning on the configuration the first plans on, would
  // have one of the two replace what the other stored. The open one comes to the front
  // instead; false when none is open.
  bool BringOpenWizardForward();
  // The wizard in that mode, in front.
  void Open(WizardMode mode);
  // The model read again when the adapter's configuration is no longer the one it last read
  // (another console changed it): a wizard plans from the adapter as it is, so that what it
  // shows is what Finish can write. False when the adapter could not be read (said).
  bool ReadAgainWhenChanged();
  int Message(int severity, bool withCancel, int message);

  WizardOpenerHost& host_;
  bool offer_waiting_ = false;  // the offer's question is open
};
