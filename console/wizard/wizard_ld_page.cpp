// The wizard's logical-drive page: it always shows the logical drive that could be made next
// (its number, the largest size, the RAID levels that fit, and a pending node in the tree),
// adds and deletes logical drives, and lets the next one span arrays of equal drive count.
#include "console/access/engine_globals.h"
#include "console/wizard/config_wizard.h"
#include "console/wizard/ld_advanced_dialog.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/text_objects.h"

namespace {

// Text identifiers handed to Message, Text and SetStatus; nothing on this page computes with their
// values.
constexpr int kNotCreatedMessage = 124;
constexpr int kNothingToDeleteMessage = 125;
constexpr int kSpanQuestion = 134;
constexpr int kNoSpanMessage = 145;
constexpr int kLdNumberText = 200;
constexpr int kLevelText = 287;
constexpr int kPendingText = 288;
constexpr int kAddedText = 222;
constexpr int kPossibleStatus = 289;
constexpr int kImpossibleStatus = 290;

// One item of the level combo box: `name` is the item's window name, `text` the identifier of its
// caption.
struct LevelButton {
  const char* name;
  int text;
};
// The order RAID 0, 1, 3, 5 must match the order of `present` in AdjustLevelButtons, which indexes
// both arrays with the same i. UpdateLdPage finds the planned level's item by the number after its
// caption's last blank, so each caption must end in that number.
constexpr LevelButton kLevelButtons[] = {{"BTN_RAID0", 283}, {"BTN_RAID1", 284}, {"BTN_RAID3", 285}, {"BTN_RAID5", 286}};

// The number after the last blank of a text; no blank: 0.
int level_of(const std::string& text, bool* hasBlank) {
  // Only the last blank counts: "RAID 5" has its blank at 4 and atoi("5") gives 5. A tail that is
  // not a number also gives 0, but hasBlank still reports true.
  const std::size_t blank = text.rfind(' ');
  if (hasBlank != nullptr) *hasBlank = blank != std::string::npos;
  if (blank == std::string::npos) return 0;
  return std::atoi(text.c_str() + blank + 1);
}

}  // namespace

// A missing combo box reads like a caption with no blank: level 0, and *hasBlank false when asked
// for.
int ConfigWizard::ChosenLevel(bool* hasBlank) const {
  const kit::UI_WINDOW_OBJECT* combo = Find("CMB_LOGDRVRAID");
  if (combo == nullptr) {
    if (hasBlank != nullptr) *hasBlank = false;
    return 0;
  }
  return level_of(combo->Text(), hasBlank);
}

// Each control is created only when no child of that name exists yet, so the page can be set up
// again without doubling anything. Only ldFrame_ is reset on every call, from the window's current
// width.
void ConfigWizard::SetupLdPage() {
  const int width = GetRegion().Width();
  ldFrame_ = kit::Region{15, 40, width - 30, 230};
  const auto addPrompt = [&](const char* name, int left, int top, int text) {
    if (Find(name) != nullptr) return;
    auto prompt = std::make_unique<kit::UIW_PROMPT>(left, top, Text(text), 0x40u);
    prompt->SetName(name);
    // Wide enough for the texts the page writes into it later.
    prompt->SetRegion(kit::Region{left, top, left + 300, top + kit::FIELD_HEIGHT - 1});
    Add(std::move(prompt));
  };
  addPrompt("PRM_LOGDRVPARAM", 30, 50, 274);
  addPrompt("PRM_LOGDRVNO", 30, 84, 275);
  addPrompt("PRM_LOGDRVRAID", 30, 120, 276);
  addPrompt("PRM_LOGDRVSIZE", 30, 156, 277);
  if (Find("CMB_LOGDRVRAID") == nullptr) {
    auto combo = std::make_unique<kit::UIW_COMBO_BOX>(180 / kit::CELL_WIDTH, 118 / kit::CELL_HEIGHT, 20, 6, nullptr,
                                                      kit::CBF_UNSORTED, 16u, 0u);
    combo->SetName("CMB_LOGDRVRAID");
    combo->Add(std::make_unique<kit::UIW_SCROLL_BAR>(kit::Region{}, kit::SBF_VERTICAL, 0x224));
    Add(std::move(combo));
  }
  if (Find("INT_LOGDRVSIZE") == nullptr) {
    auto size = std::make_unique<kit::UIW_INTEGER>(180, 154, 160, 0);
    size->SetName("INT_LOGDRVSIZE");
    Add(std::move(size));
  }
  const auto addButton = [&](const char* name, int left, int top, int text, std::uint32_t flags, int value) {
    if (Find(name) != nullptr) return;
    // Only a button with style flags, here the span check box, also gets the second flag word that
    // the prompts use; plain push buttons get 0.
    auto button = std::make_unique<kit::UIW_BUTTON>(left, top, 200, Text(text), flags, flags != 0 ? 0x40u : 0u, nullptr, value);
    button->SetName(name);
    Add(std::move(button));
  };
  addButton("CHK_SPAN", 30, 192, 278, kit::BTF_CHECK_STYLE, EV_WIZARD_SPAN);
  addButton("BTN_LOGDRVADVANCED", 420, 80, 279, 0, EV_WIZARD_ADVANCED);
  addButton("BTN_ADDLOGDRV", 420, 118, 280, 0, EV_WIZARD_ADD_LD);
  addButton("BTN_DELLOGDRV", 420, 156, 281, 0, EV_WIZARD_DELETE_LD);
}

// Kind 0 brings all four level items in line with what fits; any other kind adds or removes only
// the RAID 0 item and leaves the rest as they are. `d` is the drive count of the span candidate
// chosen in UpdateLdPage, 0 when none matched.
void ConfigWizard::AdjustLevelButtons(int kind, int d) {
  auto* combo = FindAs<kit::UIW_COMBO_BOX>("CMB_LOGDRVRAID");
  if (combo == nullptr) return;
  // Either condition marks the adapter for raid_level_buttons: a set Adapter8LdFlags entry for the
  // current adapter, or the board id RAID3_BOARD_ID.
  const bool raid3Adapter = Adapter8LdFlags[CurrentAdapter] != 0 || host_.Model().identity().board_id == RAID3_BOARD_ID;
  const LevelButtons wanted = raid_level_buttons(d, engine_.spanning(), raid3Adapter);
  const bool present[] = {wanted.raid0, wanted.raid1, wanted.raid3, wanted.raid5};
  kit::UI_WINDOW_OBJECT* following = nullptr;
  // From the last level to the first, so that a button added goes before the next level's.
  for (int i = 3; i >= 0; --i) {
    // `following` holds the nearest item already present after index i. Example: only RAID 5
    // exists and RAID 1 is wanted; i = 3 makes RAID 5 `following`, and at i = 1 RAID 1 is inserted
    // before it, so the order stays 0, 1, 3, 5.
    kit::UI_WINDOW_OBJECT* button = combo->Find(kLevelButtons[i].name);
    if (kind == 0 || i == 0) {
      if (present[i] && button == nullptr) {
        auto added = std::make_unique<kit::UIW_BUTTON>(0, 0, 0, Text(kLevelButtons[i].text), 0, 0u, nullptr, EV_WIZARD_LEVEL);
        added->SetName(kLevelButtons[i].name);
        button = combo->Insert(added.release(), following);
      } else if (!present[i] && button != nullptr) {
        // Subtract takes the item out of the box, so the page deletes it itself.
        delete combo->Subtract(button);
        button = nullptr;
      }
    }
    if (button != nullptr) following = button;
  }
}

// `kind` names the cause: 0 a full refresh after an add, a delete or a refused add; 1 a span
// toggle; 2 a level choice, with `level` the level picked, or CHOOSE_LEVEL to let the planner
// pick. Outside kind 1 the page first tests whether spanning could work at all. It turns spanning
// on for one plan and gives it up when that plan fails or starts and ends on the same array (first
// == last). Otherwise the earlier setting is restored.
void ConfigWizard::UpdateLdPage(int kind, int level) {
  auto* span = Button("CHK_SPAN");
  bool spanEnabled = true;
  if (kind != 1) {
    bool kept = engine_.spanning();
    engine_.set_spanning(true);
    int testLevel = CHOOSE_LEVEL, first = NO_ARRAY, last = 0;
    std::uint32_t capacity = 0;
    if (engine_.PlanLogicalDrive(&testLevel, &capacity, &first, &last) < 0 || first == last) {
      kept = false;
      spanEnabled = false;
    }
    engine_.set_spanning(kept);
  }
  if (span != nullptr) {
    span->SetSelected(engine_.spanning());
    EnableButton("CHK_SPAN", spanEnabled);
  }
  // A level choice does not change which arrays can span, so kind 2 keeps the candidate list that
  // is already built.
  if (kind != 2) engine_.BuildSpanCandidates();

  int first = NO_ARRAY, last = 0;
  std::uint32_t capacity = 0;
  // `level` goes in by pointer: CHOOSE_LEVEL lets the planner choose, and the level it plans with
  // is the one shown and previewed below.
  const bool possible = engine_.PlanLogicalDrive(&level, &capacity, &first, &last) >= 0;
  ConfigImage& image = engine_.image();
  if (kind == 0) {
    EnableButton("BTN_ADDLOGDRV", possible);
    // Next is offered only once no further logical drive can be planned.
    EnableButton("BTN_NEXT", !possible);
    // Delete is offered only while the image holds more logical drives than
    // engine_.first_new_ld(); drives below that index are never counted here.
    EnableButton("BTN_DELLOGDRV", image.ld_count > engine_.first_new_ld());
  }
  if (possible) {
    if (auto* size = FindAs<kit::UIW_INTEGER>("INT_LOGDRVSIZE")) size->SetInteger(static_cast<std::int32_t>(capacity));
    // Drives are numbered from 0, so the next one is ld_count: with drives 0 and 1 made, the page
    // shows 2.
    if (kit::UI_WINDOW_OBJECT* number = Find("PRM_LOGDRVNO")) number->SetText(Text(kLdNumberText, {int{image.ld_count}}));
    const SpanCandidateList& candidates = engine_.candidates();
    const SelectedArrays& selected = engine_.selected();
    int d = 0;
    // The drive count of the candidate that starts at the first selected array; it stays 0 when
    // nothing is selected or no candidate matches.
    for (int k = 0; k < candidates.count && selected.count > 0; ++k) {
      if (candidates.first[k] == selected.array[0]) {
        d = candidates.drives[k];
        break;
      }
    }
    AdjustLevelButtons(kind, d);
    if (auto* combo = FindAs<kit::UIW_COMBO_BOX>("CMB_LOGDRVRAID")) {
      // The planned level's button is the current item, so that the box shows it as chosen.
      kit::UI_WINDOW_OBJECT* planned = nullptr;
      // The last matching item wins; with no match the box has no current item.
      for (kit::UI_WINDOW_OBJECT* item : combo->Items()) {
        if (level_of(item->Text(), nullptr) == level) planned = item;
      }
      combo->SetCurrent(planned);
      combo->SetText(Text(kLevelText, {level}));
      combo->Redisplay();
    }
    // The index the preview takes, read before TryAddLogicalDrive raises ld_count.
    const int pending = image.ld_count;
    // The preview is taken away again only when it was added: a refused preview must not
    // take the last logical drive the user added.
    const bool previewed = engine_.TryAddLogicalDrive(level, capacity) != 0;
    // The tree is built while the preview is still in the image, so it gets a node for the pending
    // drive, which the last step relabels.
    if (tree_ != nullptr) tree_->BuildLogicalView(image, engine_.table(), &engine_.spares());
    if (previewed) engine_.DropLastLogicalDrive();
    if (tree_ != nullptr) tree_->SetItemText(pending, ITEM_LOGICAL_DRIVE, Text(kPendingText).c_str());
  } else if (tree_ != nullptr) {
    tree_->BuildLogicalView(image, engine_.table(), &engine_.spares());
  }
  // Status field 1 tells whether another logical drive can be made.
  SetStatus(1, possible ? kPossibleStatus : kImpossibleStatus);
  // Only a level choice redraws the whole window here.
  if (kind == 2) Redisplay();
}

// Spanning goes on only when a plan with it reaches past one array (first != last) and the user
// confirms. Turning it off needs no check. Kind 1 then skips UpdateLdPage's own span test, because
// this method has just done it.
void ConfigWizard::SpanPressed() {
  auto* span = Button("CHK_SPAN");
  if (!engine_.spanning()) {
    engine_.set_spanning(true);
    int level = CHOOSE_LEVEL, first = NO_ARRAY, last = 0;
    std::uint32_t capacity = 0;
    if (engine_.PlanLogicalDrive(&level, &capacity, &first, &last) < 0 || first == last) {
      engine_.set_spanning(false);
      // The box's own press set its mark; spanning stays off.
      if (span != nullptr) span->SetSelected(false);
      Message(1, false, kNoSpanMessage);
      return;
    }
    // Any answer but OK leaves spanning off; UpdateLdPage then sets the box's mark from the
    // engine's state.
    if (Message(1, true, kSpanQuestion) != ANSWER_OK) engine_.set_spanning(false);
  } else {
    engine_.set_spanning(false);
  }
  UpdateLdPage(1, CHOOSE_LEVEL);
  PutFocusEvent();
}

// The drive is added with the size typed in the field and the level read from the combo text. A
// missing field, a size of 0 or less, or a refused add shows the same message and refreshes the
// page so that it shows a fresh plan.
void ConfigWizard::AddLdPressed() {
  const auto* sizeField = FindAs<kit::UIW_INTEGER>("INT_LOGDRVSIZE");
  const std::int32_t size = sizeField != nullptr ? sizeField->Integer() : 0;
  if (size <= 0) {
    Message(3, false, kNotCreatedMessage);
    UpdateLdPage(0, CHOOSE_LEVEL);
    return;
  }
  const int level = ChosenLevel();
  if (engine_.TryAddLogicalDrive(level, static_cast<std::uint32_t>(size)) == 0) {
    Message(3, false, kNotCreatedMessage);
    UpdateLdPage(0, CHOOSE_LEVEL);
    return;
  }
  // Index of the drive just added; it took the number of the pending node that UpdateLdPage had
  // put in the tree.
  const int n = engine_.image().ld_count - 1;
  if (tree_ != nullptr) {
    // The pending node is replaced by a real node over the arrays the drive uses, labelled with
    // its number and RAID level.
    tree_->RemoveLdNode(n);
    int first = 0, last = 0;
    LdArrayRange(n, &first, &last, engine_.image(), engine_.table());
    tree_->AddLdNode(first, last);
    tree_->SetItemText(n, ITEM_LOGICAL_DRIVE, Text(kAddedText, {n, int{engine_.image().ld[n].raid_level}}).c_str());
  }
  UpdateLdPage(0, CHOOSE_LEVEL);
  // Set only after a successful add; every refusal returns before this line.
  engine_.state().logical_drive_added = true;
  PutFocusEvent();
}

void ConfigWizard::DeleteLdPressed() {
  // After the drop, `count` is the index of the drive just deleted, and the pending node sits one
  // above it. Example: drives 0 to 2 plus pending 3; the delete leaves count 2, nodes 3 and 2 go,
  // and UpdateLdPage adds pending 2 again.
  if (engine_.DropLastLogicalDrive() != 0) {
    const int count = engine_.image().ld_count;
    if (tree_ != nullptr) {
      tree_->RemoveLdNode(count + 1);
      tree_->RemoveLdNode(count);
    }
    UpdateLdPage(0, CHOOSE_LEVEL);
  } else {
    Message(3, false, kNothingToDeleteMessage);
  }
  PutFocusEvent();
}

void ConfigWizard::LevelChosen(const kit::KitEvent&) {
  bool hasBlank = false;
  // Only a combo text with a blank, that is a level caption, refreshes the page for that level.
  const int level = ChosenLevel(&hasBlank);
  if (hasBlank) UpdateLdPage(2, level);
  PutFocusEvent();
}

void ConfigWizard::OpenAdvancedDialog() {
  // The dialog stays in dialogs_ until AdvancedDialogClosed takes it out. It joins this window's
  // own manager, or the global one when this window has none; with neither, it is only recorded.
  auto* dialog = new LdAdvancedDialog(*this);
  dialogs_.push_back(dialog);
  if (kit::WindowManager* windows = Manager()) {
    windows->Add(dialog);
  } else if (TheWindowManager != nullptr) {
    TheWindowManager->Add(dialog);
  }
}

// std::erase removes every entry equal to `dialog`.
void ConfigWizard::AdvancedDialogClosed(LdAdvancedDialog* dialog) { std::erase(dialogs_, dialog); }
