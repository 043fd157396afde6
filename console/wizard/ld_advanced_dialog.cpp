/*
 * Builds the advanced logical-drive dialog over the wizard's engine. The constructor puts the
 * engine's default stripe, read, write and cache settings into the combo boxes, and the
 * virtual-size bit of the next logical drive into CHK_VSIZE. OK writes the chosen items back
 * through set_defaults and closes; Cancel only closes. The dialog keeps a plain pointer to the
 * wizard and reports its own destruction through AdvancedDialogClosed, unless Detach has cleared
 * that pointer first.
 */
#include "console/wizard/ld_advanced_dialog.h"

#include "console/wizard/config_wizard.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"

namespace {

constexpr int kStripeFormat = 291;
constexpr int kReadTexts[] = {292, 293, 294};
constexpr int kWriteFormat = 295;
constexpr int kWriteBack = 296;
constexpr int kWriteThrough = 297;
constexpr int kCached = 298;
constexpr int kDirect = 299;
constexpr int kFirstListedStripe = 4;
constexpr int kNotChangeableMessage = 142;

// Shows `text` in the combo box and makes item `index` current, so that OK without a choice
// keeps the value shown.
void preset(kit::UIW_COMBO_BOX* combo, const std::string& text, int index) {
  if (combo == nullptr) return;
  combo->SetText(text);
  if (index >= 0 && index < combo->ItemCount()) combo->SetCurrent(combo->Item(index));
}

}  // namespace

// Code 1 gives 512; codes 2 to 9 give 1 << (code - 2), so code 2 is 1, code 6 is 16 and code 9 is
// 128; any other code gives 0.
int stripe_size_of(int stripeCode) {
  if (stripeCode == 1) return 512;
  return stripeCode >= 2 && stripeCode <= 9 ? 1 << (stripeCode - 2) : 0;
}

LdAdvancedDialog::LdAdvancedDialog(ConfigWizard& wizard)
    : kit::UIW_WINDOW(LD_ADVANCED_WINDOW_NAME), wizard_(&wizard) {
  WizardEngine& engine = wizard.Engine();
  // The next logical drive the wizard adds takes the index equal to the current count, so its
  // virtual-size bit is the one shown.
  nextLd_ = engine.image().ld_count;
  if (auto* box = FindAs<kit::UIW_BUTTON>("CHK_VSIZE")) box->SetSelected(VirtualSized());

  auto* stripe = FindAs<kit::UIW_COMBO_BOX>("CMB_LDADV_STRIPE");
  // When the chosen level is 3, the item named FIELD_31 is taken out of the stripe list and
  // deleted.
  if (stripe != nullptr && wizard.ChosenLevel() == 3) {
    if (kit::UI_WINDOW_OBJECT* largest = stripe->Find("FIELD_31")) delete stripe->Subtract(largest);
  }
  // The list starts at stripe code 4, so the item index is the code minus 4: code 6 selects item
  // 2. For a code below 4 the index is negative, so only the text is shown.
  preset(stripe, wizard.Text(kStripeFormat, {stripe_size_of(engine.default_stripe())}),
         engine.default_stripe() - kFirstListedStripe);
  const int read = engine.default_read();
  preset(FindAs<kit::UIW_COMBO_BOX>("CMB_LDADV_READ"), read < 3 ? wizard.Text(kReadTexts[read]) : std::string(), read);
  const int write = engine.default_write();
  preset(FindAs<kit::UIW_COMBO_BOX>("CMB_LDADV_WRITE"),
         wizard.Text(kWriteFormat, {wizard.Text(write != 0 ? kWriteBack : kWriteThrough)}), write);
  const int cache = engine.default_cache();
  preset(FindAs<kit::UIW_COMBO_BOX>("CMB_LDADV_CACHE"), wizard.Text(cache != 0 ? kCached : kDirect), cache);
  if (TheWindowManager != nullptr) TheWindowManager->Center(this);
}

LdAdvancedDialog::~LdAdvancedDialog() {
  if (wizard_ != nullptr) wizard_->AdvancedDialogClosed(this);
}

bool LdAdvancedDialog::VirtualSized() const {
  if (wizard_ == nullptr || nextLd_ < 0 || nextLd_ >= 64) return false;
  const VirtualSizeMap& map = wizard_->Engine().virtual_sizes();
  // Bit nextLd_ % 32 of word nextLd_ / 32; for example, drive 37 is bit 5 of word 1.
  return (map.word[nextLd_ / 32] >> (nextLd_ % 32) & 1u) != 0;
}

void LdAdvancedDialog::Close() {
  kit::KitEvent close(kit::S_CLOSE, kit::CLOSE_ME);
  close.target = this;
  kit::UIW_WINDOW::Event(close);
}

int LdAdvancedDialog::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case ANSWER_OK:
      if (wizard_ != nullptr) {
        WizardEngine& engine = wizard_->Engine();
        // A list without a current item keeps that default.
        const auto chosen = [&](const char* name, int offset, int kept) {
          const auto* combo = FindAs<kit::UIW_COMBO_BOX>(name);
          const int index = combo != nullptr ? combo->CurrentIndex() : -1;
          // An item's index plus the offset becomes the code, so stripe item 2 gives code 6 again.
          // Every value is narrowed to a byte.
          return static_cast<std::uint8_t>(index >= 0 ? index + offset : kept);
        };
        engine.set_defaults(chosen("CMB_LDADV_READ", 0, engine.default_read()),
                            chosen("CMB_LDADV_WRITE", 0, engine.default_write()),
                            chosen("CMB_LDADV_CACHE", 0, engine.default_cache()),
                            chosen("CMB_LDADV_STRIPE", kFirstListedStripe, engine.default_stripe()));
      }
      Close();
      return event.type;
    case ANSWER_CANCEL:
      Close();
      return event.type;
    // A click does not change the setting: the message is shown and the box is set back to the
    // map's bit.
    case EV_VIRTUAL_SIZE_PRESSED:
      message_box_id(TheWindowManager, nullptr, 3, ANSWER_OK, 0, kNotChangeableMessage);
      if (auto* box = FindAs<kit::UIW_BUTTON>("CHK_VSIZE")) box->SetSelected(VirtualSized());
      return event.type;
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}
