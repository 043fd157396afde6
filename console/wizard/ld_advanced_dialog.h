// The advanced logical-drive dialog ("CONFIG_LD_ADV_PARAMS"): the stripe size and the read,
// write and cache policies the wizard gives the logical drives it adds from now on. Modeless;
// it shows, without letting it change, whether the next logical drive uses virtual sizing.
#pragma once

#include "platform/kit/window.h"

class ConfigWizard;

inline constexpr char LD_ADVANCED_WINDOW_NAME[] = "CONFIG_LD_ADV_PARAMS";
inline constexpr int EV_VIRTUAL_SIZE_PRESSED = 28120;

// The stripe size of a stripe code (the unit of language string 291): code 1 is 512 (bytes),
// codes 2 to 9 are 1 to 128 (KB).
int stripe_size_of(int stripeCode);

class LdAdvancedDialog : public kit::UIW_WINDOW {
 public:
  // Fills the objects from the wizard's defaults and centres the dialog.
  explicit LdAdvancedDialog(ConfigWizard& wizard);
  ~LdAdvancedDialog() override;

  int Event(const kit::KitEvent& event) override;
  // The wizard goes first: the dialog then writes nothing.
  void Detach() { wizard_ = nullptr; }

 private:
  bool VirtualSized() const;
  void Close();

  ConfigWizard* wizard_;
  int nextLd_ = 0;
};
