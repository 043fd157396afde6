// The question whether a new hot spare is global or dedicated to one array.
#pragma once

#include <memory>
#include <string_view>

#include "platform/kit/list_objects.h"

class RaidWindowManager;
namespace kit {
class UIW_BUTTON;
class UIW_WINDOW;
}  // namespace kit

inline constexpr int HOT_SPARE_GLOBAL = -1;

// The radio buttons "global" (29000) and "dedicated" (29001), three explaining prompts and a
// combo box of the arrays, usable only for a dedicated spare.
class HotSpareTargetDialog : public kit::UIW_GROUP {
 public:
  HotSpareTargetDialog(int left, int top, int width, int height, int array_count,
                       std::string_view title, bool offer_new);

  int Event(const kit::KitEvent& event) override;
  // HOT_SPARE_GLOBAL while the global button is selected, else the combo box's current entry.
  int Target() const;

 private:
  kit::UIW_BUTTON* global_;
  kit::UIW_BUTTON* dedicated_;
  kit::UIW_COMBO_BOX* arrays_;
};

// "CONFIG_HSP_TARGET" with the question in it, centred, not yet added to the window manager.
std::unique_ptr<kit::UIW_WINDOW> make_hot_spare_window(int array_count, bool offer_new, RaidWindowManager* windows,
                                                       HotSpareTargetDialog** dialog);

// Shows "CONFIG_HSP_TARGET": HOT_SPARE_GLOBAL, an array number (0 .. count - 1), `count` for the
// array being built (only when offered), or the current adapter's logical-drive limit (8 or
// 40) when the user cancelled.
int ask_hot_spare_target(int array_count, bool offer_new, RaidWindowManager* windows);
