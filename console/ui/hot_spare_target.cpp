/*
 * Asks whether a new hot spare is global or dedicated, and to which array. A window forwards the
 * two radio-button events to a group. The group keeps exactly one button selected and lets the
 * array combo box be chosen only while dedicated is selected. make_hot_spare_window builds, sizes
 * and centres the window and hands back the group. ask_hot_spare_target adds the window, waits for
 * OK or Cancel, and then reads the group's Target().
 */
#include "console/ui/hot_spare_target.h"

#include <cstring>
#include <memory>

#include "console/access/engine_globals.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/button.h"
#include "platform/kit/format.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"

namespace {

// The event types the two radio buttons put when chosen; both the window and the group test for
// them.
constexpr int kGlobalChosen = 29000;
constexpr int kDedicatedChosen = 29001;
constexpr std::uint32_t kRadioFlags = 0x340;
constexpr std::uint32_t kRadioObjectFlags = 0x40;
constexpr std::uint32_t kComboObjectFlags = 0x450;
constexpr std::uint32_t kEntryObjectFlags = 0x804;
constexpr int kTitle = 404;
constexpr int kGlobalText = 405;
constexpr int kDedicatedText = 406;
constexpr int kArrayFormat = 407;
constexpr int kNewArrayText = 408;
constexpr int kPromptTexts[] = {409, 410, 411};

// The rows of the layout are lines of 10-pixel text; the kit's text lines are 16 pixels high.
constexpr int row(int top) { return top * 16 / 10; }

// Pixel positions and widths, one set for English and one for every other language; prompt410Left
// places only the middle prompt.
struct Layout {
  int width, radioWidth, promptLeft, prompt410Left, comboLeft;
};
constexpr Layout kEnglish{457, 165, 220, 230, 230};
constexpr Layout kOther{630, 240, 320, 330, 330};

// The window hands the radio buttons' events to the group that owns them.
class HotSpareTargetWindow : public kit::UIW_WINDOW {
 public:
  HotSpareTargetWindow() : kit::UIW_WINDOW("CONFIG_HSP_TARGET") {}
  HotSpareTargetDialog* dialog = nullptr;
  // Only the two radio events are forwarded, and only once make_hot_spare_window has set dialog.
  int Event(const kit::KitEvent& event) override {
    if (dialog != nullptr && (event.type == kGlobalChosen || event.type == kDedicatedChosen)) {
      return dialog->Event(event);
    }
    return kit::UIW_WINDOW::Event(event);
  }
};

// Gives an empty string when there is no window manager, so building the dialog never reads
// through a null manager.
std::string text(int number) { return TheWindowManager != nullptr ? TheWindowManager->String(number) : std::string(); }

}  // namespace

HotSpareTargetDialog::HotSpareTargetDialog(int left, int top, int width, int height, int array_count,
                                           std::string_view title, bool offer_new)
    : kit::UIW_GROUP(kit::Region{left, top, left + width - 1, top + height - 1}, title) {
  const Layout& layout = std::strcmp(LanguageName, "english") == 0 ? kEnglish : kOther;
  // Positions are window pixels made relative to the group's origin: with the group at (20, 4),
  // the global button lands at x 10, y row(15) - 4 = 24 - 4 = 20.
  global_ = Add(std::make_unique<kit::UIW_BUTTON>(30 - left, row(15) - top, layout.radioWidth, text(kGlobalText),
                                                  kRadioFlags, kRadioObjectFlags, nullptr, kGlobalChosen));
  dedicated_ = Add(std::make_unique<kit::UIW_BUTTON>(30 - left, row(38) - top, layout.radioWidth, text(kDedicatedText),
                                                     kRadioFlags, kRadioObjectFlags, nullptr, kDedicatedChosen));
  // The dialog opens with global chosen, so Target() answers HOT_SPARE_GLOBAL unless dedicated is
  // picked.
  global_->SetSelected(true);
  const int prompt_lefts[] = {layout.promptLeft, layout.prompt410Left, layout.promptLeft};
  // The tops are 24, 40 and 60 pixels: the first and last prompts line up with the two radio
  // buttons.
  const int prompt_tops[] = {row(15), row(25), row(38)};
  for (int i = 0; i < 3; ++i) {
    Add(std::make_unique<kit::UIW_PROMPT>(prompt_lefts[i] - left, prompt_tops[i] - top, text(kPromptTexts[i]),
                                          kRadioObjectFlags));
  }
  const int cell = kit::CELL_WIDTH;
  // The combo box takes cell units. Its left and width are divided by the cell size, and its top,
  // 80 pixels less the group's top, is rounded up to a whole cell.
  arrays_ = Add(std::make_unique<kit::UIW_COMBO_BOX>((layout.comboLeft - left) / cell, (row(50) - top + kit::CELL_HEIGHT - 1) / kit::CELL_HEIGHT,
                                                     148 / cell, 40 / kit::CELL_HEIGHT, nullptr, kit::CBF_UNSORTED,
                                                     kComboObjectFlags, 0));
  arrays_->Add(std::make_unique<kit::UIW_SCROLL_BAR>(kit::Region{}, kit::SBF_VERTICAL, 0x224));
  const std::string format = text(kArrayFormat);
  // The entries are arrays 0 .. array_count - 1, each labelled with its number in string 407, then
  // the optional new-array entry.
  for (int n = 0; n < array_count; ++n) {
    arrays_->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, kit::Sprintf(format, {n}), 0, kEntryObjectFlags));
  }
  if (offer_new) {
    arrays_->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, text(kNewArrayText), 0, kEntryObjectFlags));
  }
  // Nothing becomes current when the list is empty, that is, with zero arrays and no new array
  // offered.
  if (arrays_->ItemCount() > 0) arrays_->SetCurrent(arrays_->Item(0));
}

int HotSpareTargetDialog::Event(const kit::KitEvent& event) {
  if (event.type != kGlobalChosen && event.type != kDedicatedChosen) return kit::UIW_GROUP::Event(event);
  const bool dedicated = event.type == kDedicatedChosen;
  // Both buttons are set explicitly, keeping exactly one selected; StatusChanged makes each
  // redraw.
  global_->SetSelected(!dedicated);
  global_->StatusChanged();
  dedicated_->SetSelected(dedicated);
  dedicated_->StatusChanged();
  const std::uint32_t flags = arrays_->ObjectFlags();
  // Dedicated clears WOF_NON_SELECTABLE so an array can be picked; global sets it again.
  arrays_->SetObjectFlags(dedicated ? flags & ~kit::WOF_NON_SELECTABLE : flags | kit::WOF_NON_SELECTABLE);
  arrays_->FlagsChanged();
  return event.type;
}

int HotSpareTargetDialog::Target() const {
  if (global_->Selected()) return HOT_SPARE_GLOBAL;
  return arrays_->CurrentIndex();
}

std::unique_ptr<kit::UIW_WINDOW> make_hot_spare_window(int array_count, bool offer_new, RaidWindowManager* windows,
                                                       HotSpareTargetDialog** dialog) {
  auto window = std::make_unique<HotSpareTargetWindow>();
  const std::string title = windows->String(kTitle, 63);
  const bool english = std::strcmp(LanguageName, "english") == 0;
  // The group is placed at (20, 4) with the language's width and a height of row(70) = 112 pixels;
  // the window owns it.
  window->dialog = window->Add(std::make_unique<HotSpareTargetDialog>(
      20, 4, english ? kEnglish.width : kOther.width, row(70), array_count, title, offer_new));
  // The pointer is valid only while the returned window lives.
  if (dialog != nullptr) *dialog = window->dialog;
  windows->Center(window.get());
  return window;
}

int ask_hot_spare_target(int array_count, bool offer_new, RaidWindowManager* windows) {
  HotSpareTargetDialog* dialog = nullptr;
  std::unique_ptr<kit::UIW_WINDOW> window = make_hot_spare_window(array_count, offer_new, windows, &dialog);
  windows->Add(window.get());
  // The answer for cancel: 8 when the current adapter's Adapter8LdFlags entry is nonzero, else 40.
  const int limit = Adapter8LdFlags[CurrentAdapter] != 0 ? 8 : 40;
  const int answer = wait_for_events(window.get(), {ANSWER_OK, ANSWER_CANCEL}, ANSWER_CANCEL);
  // Every answer but OK, including kit::S_WINDOW_LEFT, returns the limit.
  int result = limit;
  if (answer == ANSWER_OK) result = dialog->Target();
  // A window that has already left the manager is not subtracted again; the unique_ptr destroys
  // the window on return.
  if (answer != kit::S_WINDOW_LEFT) windows->Subtract(window.get());
  return result;
}
