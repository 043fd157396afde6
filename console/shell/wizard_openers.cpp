/*
 * Carries out the main window's wizard commands, each after its own chain of checks: an adapter is
 * shown, nothing is busy, the configuration is read, the count is below the adapter's limit, and
 * there is a ready disk or free space to plan on. Handle first brings forward a wizard already
 * open, so a command never opens a second one. The commands that get past their checks mark the
 * configuration for writing and open a ConfigWizard in a mode. Change configuration does not open
 * one itself: it posts 17010, whose handler opens the custom wizard.
 */
#include "console/shell/wizard_openers.h"

#include <algorithm>
#include <memory>

#include "console/access/engine_globals.h"
#include "console/commands/config_transfer.h"
#include "console/config/config_baseline.h"
#include "console/config/model_queries.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/event.h"

namespace {

constexpr int kMsgArrayLimit = 3;
constexpr int kMsgLogicalDriveLimit = 4;
constexpr int kMsgExpressRereads = 11;
constexpr int kMsgNothingToConfigure = 128;
constexpr int kSeverityWarning = 0, kSeverityQuestion = 1;

// MAX_LOGICAL_DRIVES_8LD when the current adapter's flag in Adapter8LdFlags is set, otherwise
// MAX_LOGICAL_DRIVES. The callers also use it as the array limit.
int drive_limit() { return Adapter8LdFlags[CurrentAdapter] != 0 ? MAX_LOGICAL_DRIVES_8LD : MAX_LOGICAL_DRIVES; }

}  // namespace

bool WizardOpeners::Handle(const kit::KitEvent& event) {
  // A first pass over the wizard commands only: with a wizard open, any of them just brings it to
  // the front and counts as handled.
  switch (event.type) {
    case EV_NEW_CONFIGURATION:
    case EV_EXPRESS_CONFIGURATION:
    case EV_CHANGE_CONFIGURATION:
    case EV_OPEN_CUSTOM_WIZARD:
    case EV_OFFER_CONFIGURATION_WIZARD:
      if (BringOpenWizardForward()) return true;
      break;
    default: break;
  }
  switch (event.type) {
    case EV_NEW_CONFIGURATION: NewConfiguration(); return true;
    case EV_EXPRESS_CONFIGURATION: ExpressConfiguration(); return true;
    case EV_CHANGE_CONFIGURATION: ChangeConfiguration(); return true;
    case EV_OPEN_CUSTOM_WIZARD: OpenCustom(); return true;
    case EV_OFFER_CONFIGURATION_WIZARD: Offer(); return true;
    default: return false;
  }
}

// Returns the button answered; with withCancel false, OK is the only button offered.
int WizardOpeners::Message(int severity, bool withCancel, int message) {
  return message_box_id(TheWindowManager, nullptr, severity, ANSWER_OK, withCancel ? ANSWER_CANCEL : 0, message);
}

bool WizardOpeners::ReadyDisk() {
  const ConfigImage& image = host_.Model().current();
  // The clamp keeps the scan within 0..MAX_CHANNELS whatever ChannelCount holds; a negative count
  // scans no channel.
  for (int c = 0; c < std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const DeviceRecord& device = device_of(image, c, t);
      if (device.type == DEV_TYPE_DISK && device.state == DEV_STATE_READY) return true;
    }
  }
  return false;
}

bool WizardOpeners::BringOpenWizardForward() {
  if (TheWindowManager == nullptr) return false;
  for (kit::UIW_WINDOW* window : TheWindowManager->Windows()) {
    if (dynamic_cast<ConfigWizard*>(window) == nullptr) continue;
    TheWindowManager->MakeActive(window);
    return true;
  }
  return false;
}

void WizardOpeners::Open(WizardMode mode) {
  // A wizard opened meanwhile, while a question of the opener waited.
  if (BringOpenWizardForward()) return;
  auto* wizard = new ConfigWizard(host_, mode);
  if (TheWindowManager != nullptr) TheWindowManager->Add(wizard);
}

bool WizardOpeners::ReadAgainWhenChanged() {
  // The read goes into a scratch image, freed on return. The model is re-read only when that image
  // differs from the model's previous one. A failed read returns false and leaves the model alone.
  const auto read = std::make_unique<ConfigImage>();
  if (host_.ReadAdapterConfiguration(*read) != 0) return false;
  if (!same_configuration(*read, host_.Model().previous())) host_.Reread();
  return true;
}

void WizardOpeners::NewConfiguration() {
  if (!host_.HasAdapter() || host_.RefuseWhileBusy() || refuse_unread_configuration(&host_.Model())) return;
  // Asked again after the re-read, since the re-read replaces the model the first check judged.
  if (!ReadAgainWhenChanged() || refuse_unread_configuration(&host_.Model())) return;
  AdapterModel& model = host_.Model();
  if (model.LogicalDriveCount() >= drive_limit()) {
    Message(kSeverityWarning, false, kMsgLogicalDriveLimit);
    return;
  }
  // The mark is set before the array-limit check, so a refusal there leaves it set.
  host_.MarkForWrite();
  if (model.ArrayCount() >= drive_limit()) {
    Message(kSeverityWarning, false, kMsgArrayLimit);
  } else if (ReadyDisk() || (FreeSpaceFlags(model.current(), model.working_arrays(), -1) & FREE_AT_END) != 0) {
    Open(WIZARD_ASK);
  } else {
    Message(kSeverityWarning, false, kMsgNothingToConfigure);
  }
}

void WizardOpeners::ExpressConfiguration() {
  if (!host_.HasAdapter() || host_.RefuseWhileBusy()) return;
  // Express goes on only after OK to message 11. It then re-reads whether or not the configuration
  // changed.
  if (Message(kSeverityQuestion, true, kMsgExpressRereads) != ANSWER_OK) return;
  host_.Reread();
  if (refuse_unread_configuration(&host_.Model())) return;
  if (host_.Model().LogicalDriveCount() >= drive_limit()) {
    Message(kSeverityWarning, false, kMsgLogicalDriveLimit);
    return;
  }
  host_.MarkForWrite();
  if (ReadyDisk()) {
    Open(WIZARD_EXPRESS);
  } else {
    Message(kSeverityWarning, false, kMsgNothingToConfigure);
  }
}

void WizardOpeners::ChangeConfiguration() {
  if (!host_.HasAdapter() || host_.RefuseWhileBusy() || refuse_unread_configuration(&host_.Model())) return;
  // Custom mode opens when the posted 17010 is handled by OpenCustom; the mark is set now, ahead
  // of that.
  host_.PutEvent(kit::KitEvent(EV_OPEN_CUSTOM_WIZARD));
  host_.MarkForWrite();
}

void WizardOpeners::OpenCustom() {
  if (!host_.HasAdapter()) return;
  // Here the array limit is checked before the re-read, against the model as it stood.
  if (host_.Model().ArrayCount() >= drive_limit()) {
    Message(kSeverityWarning, false, kMsgArrayLimit);
    return;
  }
  host_.Reread();
  if (refuse_unread_configuration(&host_.Model())) return;
  if (!ReadyDisk()) {
    Message(kSeverityWarning, false, kMsgNothingToConfigure);
    return;
  }
  // The custom wizard is built under the busy display and added only after EndBusy.
  host_.BeginBusy();
  auto* wizard = new ConfigWizard(host_, WIZARD_CUSTOM);
  host_.EndBusy();
  if (TheWindowManager != nullptr) TheWindowManager->Add(wizard);
}

void WizardOpeners::Offer() {
  // Offered only with an adapter shown, HasUnconfiguredDisks returning exactly 1, and AccessMode
  // 0.
  if (!host_.HasAdapter() || host_.Model().HasUnconfiguredDisks() != 1 || AccessMode != 0) return;
  // The adapter loaded again while the offer waits offers once more: one offer is enough.
  if (offer_waiting_) return;
  host_.MarkForWrite();
  // Ask waits for an answer while other events are handled; a second offer arriving meanwhile
  // stops at the check above.
  offer_waiting_ = true;
  const int answer = host_.Ask("WIZARD_OPTION");
  offer_waiting_ = false;
  if (answer != ANSWER_OK) return;
  if (!ReadAgainWhenChanged() || refuse_unread_configuration(&host_.Model())) return;
  if (ReadyDisk()) {
    Open(WIZARD_ASK);
  } else {
    Message(kSeverityWarning, false, kMsgNothingToConfigure);
  }
}
