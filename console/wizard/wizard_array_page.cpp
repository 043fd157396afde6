// The wizard's array page: free drives move from the channel lists into new arrays and hot
// spares (by its buttons or by a drop on the tree), arrays are closed, and Reclaim gives
// drives and whole new arrays back. Every change goes through the engine; the lists and the
// tree follow it.
#include <algorithm>

#include "console/access/engine_globals.h"
#include "console/wizard/config_wizard.h"
#include "console/trees/tree_events.h"
#include "console/ui/hot_spare_target.h"
#include "console/ui/message_helpers.h"
#include "console/ui/shell_globals.h"
#include "console/ui/status_bar.h"
#include "platform/kit/button.h"

namespace {

constexpr int kMemberBitmap = 117;
constexpr int kSpareBitmap = 119;
constexpr int kFreeBitmap = 116;
constexpr int kOpenMemberLine = 846;
constexpr int kClosedMemberLine = 845;
constexpr int kExistingMemberLine = 847;
constexpr int kClosedSpareLine = 844;
constexpr int kSpareLine = 862;
constexpr int kFreeLine = 860;
constexpr int kRebuiltOpenSpareLine = 220;
constexpr int kRebuiltClosedSpareLine = 221;
constexpr int kOpenArrayText = 219;
constexpr int kArrayText = 217;
constexpr int kDriveCaption = 211;
constexpr int kOpenStatus = 272;
constexpr int kNoOpenStatus = 273;
// Indexed by the device state. State 0, or any state of 8 or more, adds no state text to the line.
constexpr int kStateTexts[] = {0, 241, 242, 243, 244, 191, 196, 245};

constexpr int kArrayLimitMessage = 3;
constexpr int kUsedArrayMessage = 24;
constexpr int kOneDriveMessage = 118;
constexpr int kNoSpareMessage = 119;
constexpr int kNotJoinedMessage = 120;
constexpr int kTreeRefusedMessage = 121;
constexpr int kEmptyArrayMessage = 122;
constexpr int kNotReclaimedMessage = 123;
constexpr int kDeleteArrayQuestion = 127;
constexpr int kClosedMemberMessage = 129;
constexpr int kNothingSelectedMessage = 136;

// Packs a drive into one number; DedicatedSpare and ReclaimPressed split it back with / and %
// TARGETS_PER_CHANNEL, which holds only while target is below TARGETS_PER_CHANNEL.
int drive_number(int channel, int target) { return channel * TARGETS_PER_CHANNEL + target; }

}  // namespace

std::string ConfigWizard::DriveCaption(int channel, int target) const { return Text(kDriveCaption, {channel, target}); }

std::string ConfigWizard::ArrayCaption(int array) const { return Text(kArrayText, {array}); }

// A channel list's item is addressed by target. A bitmap of 0 keeps the item's present bitmap.
// Deselecting the item keeps a handled drive out of the next button press. A channel out of range,
// or one without a list, is ignored.
void ConfigWizard::SetLine(int channel, int target, const std::string& text, int bitmap) {
  if (channel < 0 || channel >= MAX_CHANNELS) return;
  WizardChannelList* list = lists_[static_cast<std::size_t>(channel)].get();
  if (list == nullptr) return;
  list->SetItemText(target, text.c_str(), 0);
  if (bitmap != 0) list->SetItemBitmap(target, bitmap, 0);
  list->DeselectItem(target, 0);
}

// AddNamed keeps buttons that are already present, so coming back to this page adds no duplicates.
// The buttons are stacked 40 apart in a column to the right of the lists, and End Array starts
// enabled only while an array is open.
void ConfigWizard::SetupArrayPage() {
  const int left = listRect_.left + 472 + 40;
  AddNamed("BTN_ADDTOARRAY", std::make_unique<kit::UIW_BUTTON>(left, 100, 170, Text(269), 0, 0u, nullptr,
                                                               EV_WIZARD_ADD_TO_ARRAY))->SetName("BTN_ADDTOARRAY");
  AddNamed("BTN_ADDHOTSPARE", std::make_unique<kit::UIW_BUTTON>(left, 140, 170, Text(270), 0, 0u, nullptr,
                                                                EV_WIZARD_ADD_HOT_SPARE))->SetName("BTN_ADDHOTSPARE");
  AddNamed("BTN_ENDARRAY", std::make_unique<kit::UIW_BUTTON>(left, 180, 170, Text(271), 0, 0u, nullptr,
                                                             EV_WIZARD_END_ARRAY))->SetName("BTN_ENDARRAY");
  AddNamed("BTN_RECLAIM", std::make_unique<kit::UIW_BUTTON>(left, 220, 170, Text(707), 0, 0u, nullptr,
                                                            EV_WIZARD_RECLAIM))->SetName("BTN_RECLAIM");
  const bool open = engine_.state().open_array;
  EnableButton("BTN_ENDARRAY", open);
  SetStatus(1, open ? kOpenStatus : kNoOpenStatus);
}

void ConfigWizard::AddOpenArrayNode(int spareLineText) {
  if (tree_ == nullptr) return;
  // Closed arrays take indices 0 to count - 1, so the open array is the one at index count.
  // Nothing is added once that index reaches ld_limit.
  const int open = static_cast<int>(engine_.table().count);
  if (open >= engine_.ld_limit()) return;
  tree_->AddArrayNode(false);
  tree_->SetItemText(open, ITEM_ARRAY, Text(kOpenArrayText).c_str());
  const ArrayRecord& array = engine_.table().array[open];
  for (std::uint32_t k = 0; k < array.drive_count && k < MAX_ARMS; ++k) {
    const int c = static_cast<int>(array.channel[k]), t = static_cast<int>(array.target[k]);
    tree_->AddDriveNode(open, drive_number(c, t), false);
    SetLine(c, t, Text(kOpenMemberLine, {t, 0}), kMemberBitmap);
  }
  const HotSpareMap& spares = engine_.spares();
  if (spares.channel[open] != NO_SPARE) {
    const int c = spares.channel[open], t = spares.target[open];
    tree_->AddDriveNode(open, drive_number(c, t), true);
    // String 862 takes the target and 0; any other string (220 after Reclaim) takes the target
    // only.
    SetLine(c, t, spareLineText == kSpareLine ? Text(kSpareLine, {t, 0}) : Text(spareLineText, {t}), kSpareBitmap);
  }
}

void ConfigWizard::MarkClosedArrayLines(bool afterReclaim) {
  const ArrayTable& table = engine_.table();
  const HotSpareMap& spares = engine_.spares();
  const int closed = std::min<int>(static_cast<int>(table.count), MAX_ARRAYS);
  // After Reclaim the loop starts at first_new_array, so it never reaches arrays read from the
  // adapter and the existing branch runs only at page set-up.
  for (int a = afterReclaim ? engine_.first_new_array() : 0; a < closed; ++a) {
    const bool existing = a < engine_.first_new_array();
    const ArrayRecord& array = table.array[a];
    for (std::uint32_t k = 0; k < array.drive_count && k < MAX_ARMS; ++k) {
      const int c = static_cast<int>(array.channel[k]), t = static_cast<int>(array.target[k]);
      if (existing) {
        // Existing members keep their bitmap (0) and get a line carrying the array index and the
        // text of their device state.
        const int state = device_of(engine_.image(), c, t).state;
        const int stateText = state < 8 ? kStateTexts[state] : 0;
        SetLine(c, t, Text(kExistingMemberLine, {t, 0, a, stateText != 0 ? Text(stateText) : std::string()}), 0);
      } else {
        SetLine(c, t, Text(kClosedMemberLine, {t, 0, a}), kMemberBitmap);
      }
    }
    if (spares.channel[a] != NO_SPARE) {
      const int c = spares.channel[a], t = spares.target[a];
      if (afterReclaim) {
        SetLine(c, t, Text(kRebuiltClosedSpareLine, {t, a}), 0);
      } else {
        SetLine(c, t, Text(kClosedSpareLine, {t, 0, a}), kSpareBitmap);
      }
    }
  }
}

// For EVENT_DRIVE_TO_ARRAY only one drive is sent: the first channel with exactly one selected
// drive posts the packed drive number and ends the scan. Channels with none or several selected
// drives are skipped, and 0 is returned if none qualifies. Any other event is posted once for each
// channel with a selection, and it carries the channel rather than the drives.
int ConfigWizard::PostDriveEvents(int event, int array) {
  bool posted = false;
  for (int c = 0; c < MAX_CHANNELS; ++c) {
    const WizardChannelList* list = lists_[static_cast<std::size_t>(c)].get();
    if (list == nullptr) continue;
    const std::vector<SelectedTreeItem> items = list->SelectedItems();
    if (event == EVENT_DRIVE_TO_ARRAY) {
      if (items.size() != 1) continue;
      PutEvent(EVENT_DRIVE_TO_ARRAY, drive_number(c, items.front().id), array);
      return 1;
    }
    if (!items.empty()) {
      PutEvent(event, c, array);
      posted = true;
    }
  }
  return posted ? 1 : 0;
}

void ConfigWizard::DedicatedSpare(int drive, int array) {
  const int c = drive / TARGETS_PER_CHANNEL, t = drive % TARGETS_PER_CHANNEL;
  // A drive that is not free, or one the engine refuses, is reported by caption, and nothing else
  // changes.
  if (engine_.IsDriveFree(c, t) == 0 || engine_.AddHotSpare(array, c, t) == 0) {
    Message(3, false, kNoSpareMessage, -1, DriveCaption(c, t));
    return;
  }
  if (tree_ != nullptr) tree_->AddDriveNode(array, drive, true);
  // Spare changes to arrays read from the adapter (indices below first_new_array) are counted;
  // spares given to new arrays are not.
  if (array < engine_.first_new_array()) engine_.count_spare_change();
  const bool closed = array < static_cast<int>(engine_.table().count);
  SetLine(c, t, closed ? Text(kClosedSpareLine, {t, 0, array}) : Text(kSpareLine, {t, 0}), kSpareBitmap);
  UpdateArrayButtons();
}

void ConfigWizard::GlobalSpares(int channel) {
  if (channel < 0 || channel >= MAX_CHANNELS || lists_[static_cast<std::size_t>(channel)] == nullptr) return;
  // Each selected drive is tried on its own, so a refused drive is reported and the remaining
  // drives are still made global spares.
  for (const SelectedTreeItem& item : lists_[static_cast<std::size_t>(channel)]->SelectedItems()) {
    const int t = item.id;
    if (engine_.IsDriveFree(channel, t) == 0 || engine_.AddHotSpare(GLOBAL_SPARE, channel, t) == 0) {
      Message(3, false, kNoSpareMessage, -1, DriveCaption(channel, t));
      continue;
    }
    engine_.count_spare_change();
    if (tree_ != nullptr) tree_->AddDriveNode(-1, drive_number(channel, t), true);
    SetLine(channel, t, Text(kSpareLine, {t, 0}), kSpareBitmap);
  }
  UpdateArrayButtons();
}

void ConfigWizard::AddToArray(int channel, int array) {
  // The array's range and fullness are checked once, before any drive; the engine's answer then
  // decides each drive.
  if (array < 0 || array >= engine_.ld_limit() ||
      static_cast<int>(engine_.table().array[array].drive_count) >= max_drives_per_array()) {
    Message(3, false, kArrayLimitMessage);
    return;
  }
  if (channel < 0 || channel >= MAX_CHANNELS || lists_[static_cast<std::size_t>(channel)] == nullptr) return;
  WizardChannelList& list = *lists_[static_cast<std::size_t>(channel)];
  for (const SelectedTreeItem& item : list.SelectedItems()) {
    const int t = item.id;
    if (engine_.IsDriveFree(channel, t) == 0 || engine_.AddDriveToArray(array, channel, t) == 0) {
      Message(3, false, kNotJoinedMessage, -1, DriveCaption(channel, t));
      continue;
    }
    const bool closed = array < static_cast<int>(engine_.table().count);
    SetLine(channel, t, closed ? Text(kClosedMemberLine, {t, 0, array}) : Text(kOpenMemberLine, {t, 0}), kMemberBitmap);
    if (tree_ != nullptr && tree_->AddDriveNode(array, drive_number(channel, t), false) == 0) {
      Message(3, false, kTreeRefusedMessage);
    }
  }
  UpdateArrayButtons();
  // The list is refreshed once, after all the selected drives have been handled.
  list.Refresh();
}

void ConfigWizard::AddToArrayPressed() {
  if (tree_ == nullptr || SelectedDriveCount() == 0) return;
  // The target is the open array's index (table.count). The event goes to each channel that has a
  // selection.
  PostDriveEvents(EVENT_DRIVE_TO_ARRAY_MEMBERS, static_cast<int>(engine_.table().count));
  PutFocusEvent();
}

void ConfigWizard::AddHotSparePressed() {
  if (SelectedDriveCount() == 0) {
    Message(3, false, kNothingSelectedMessage);
    return;
  }
  const int answer = ask_hot_spare_target(static_cast<int>(engine_.table().count), engine_.state().open_array,
                                          TheWindowManager);
  // An answer equal to ld_limit, or at or above max_logical_drives, adds nothing.
  if (answer == engine_.ld_limit() || answer >= max_logical_drives()) return;
  if (answer == HOT_SPARE_GLOBAL) {
    PostDriveEvents(EVENT_DRIVE_TO_HOT_SPARES, 0);
  } else if (SelectedDriveCount() == 1) {
    PostDriveEvents(EVENT_DRIVE_TO_ARRAY, answer);
  } else {
    Message(3, false, kOneDriveMessage);
  }
  PutFocusEvent();
}

void ConfigWizard::EndArrayPressed() {
  const int open = static_cast<int>(engine_.table().count);
  // The open array must exist and have a member before it can be closed. When EndArray returns a
  // negative value, the array-limit message is shown instead.
  if (open >= engine_.ld_limit() || engine_.table().array[open].drive_count == 0) {
    Message(3, false, kEmptyArrayMessage);
    return;
  }
  if (engine_.EndArray() < 0) {
    Message(3, false, kArrayLimitMessage);
    return;
  }
  // After EndArray, index open counts as closed, so the node gets the closed caption and the
  // members get closed-member lines.
  if (tree_ != nullptr) tree_->SetItemText(open, ITEM_ARRAY, ArrayCaption(open).c_str());
  engine_.state().open_array = false;
  const ArrayRecord& array = engine_.table().array[open];
  for (std::uint32_t k = 0; k < array.drive_count && k < MAX_ARMS; ++k) {
    const int c = static_cast<int>(array.channel[k]), t = static_cast<int>(array.target[k]);
    SetLine(c, t, Text(kClosedMemberLine, {t, 0, open}), kMemberBitmap);
  }
  const HotSpareMap& spares = engine_.spares();
  if (spares.channel[open] != NO_SPARE) {
    const int t = spares.target[open];
    SetLine(spares.channel[open], t, Text(kSpareLine, {t, open, 0}), 0);
  }
  UpdateArrayButtons();
  PutFocusEvent();
}

std::vector<int> ConfigWizard::SelectedArrayNodes() const {
  std::vector<int> arrays;
  if (tree_ == nullptr) return arrays;
  // Generic recursive lambda: it walks each sibling and then, depth first, its children, so the
  // indices come out in tree order. Only selected non-leaf nodes whose kind is ITEM_ARRAY are
  // collected.
  const auto walk = [&](const auto& self, const TreeNode* node) -> void {
    for (; node != nullptr; node = node->Next()) {
      int index = 0;
      if (!node->IsLeaf() && node->Selected() && tree_->ItemKind(node->Id(), &index, node->Data()) == ITEM_ARRAY) {
        arrays.push_back(index);
      }
      self(self, node->FirstChild());
    }
  };
  walk(walk, tree_->ViewRoot(tree_->ShownView()));
  return arrays;
}

void ConfigWizard::ReclaimPressed() {
  if (tree_ == nullptr) return;
  // Searches only the closed arrays (0 to count - 1, at most MAX_ARRAYS). Members of the open
  // array and spares are therefore reclaimable.
  const auto closedMember = [&](int c, int t) {
    const ArrayTable& table = engine_.table();
    for (std::uint32_t a = 0; a < table.count && a < MAX_ARRAYS; ++a) {
      const ArrayRecord& array = table.array[a];
      for (std::uint32_t k = 0; k < array.drive_count && k < MAX_ARMS; ++k) {
        if (array.channel[k] == static_cast<std::uint32_t>(c) && array.target[k] == static_cast<std::uint32_t>(t)) return true;
      }
    }
    return false;
  };
  for (const SelectedTreeItem& item : tree_->SelectedItems()) {
    int drive = 0;
    // Only drives can be reclaimed; an empty array's node or hot-spare root is no drive.
    if (tree_->ItemKind(item.id, &drive, item.data) != ITEM_DRIVE) continue;
    const int c = drive / TARGETS_PER_CHANNEL, t = drive % TARGETS_PER_CHANNEL;
    if (closedMember(c, t)) {
      Message(3, false, kClosedMemberMessage, -1, DriveCaption(c, t));
    } else if (engine_.RemoveDrive(c, t) == 0) {
      Message(3, false, kNotReclaimedMessage, -1, DriveCaption(c, t));
    } else {
      tree_->RemoveDriveNode(drive);
      SetLine(c, t, Text(kFreeLine, {t, 0}), kFreeBitmap);
    }
  }

  // Drives are reclaimed first and whole arrays after; the arrays come from the tree's selection
  // as it stood before any of them was deleted.
  bool deleted = false;
  for (const int a : SelectedArrayNodes()) {
    const ArrayTable& table = engine_.table();
    const ArrayRecord& array = table.array[a];
    const bool closed = a < static_cast<int>(table.count);
    // A closed array is refused when the engine reports its first member in use; the same message
    // also covers a DeleteArray failure.
    if (closed && array.drive_count > 0 &&
        engine_.DriveInUse(static_cast<int>(array.channel[0]), static_cast<int>(array.target[0])) != 0) {
      Message(3, false, kUsedArrayMessage, kUsedArrayMessage + 1, ArrayCaption(a));
      continue;
    }
    if (Message(1, true, kDeleteArrayQuestion, -1, ArrayCaption(a)) != ANSWER_OK) continue;
    // The members and the spare are copied out before DeleteArray, because `array` refers into the
    // engine's table, which the deletion changes.
    std::vector<std::pair<int, int>> freed;
    for (std::uint32_t k = 0; k < array.drive_count && k < MAX_ARMS; ++k) {
      freed.emplace_back(static_cast<int>(array.channel[k]), static_cast<int>(array.target[k]));
    }
    const HotSpareMap& spares = engine_.spares();
    if (spares.channel[a] != NO_SPARE) freed.emplace_back(spares.channel[a], spares.target[a]);
    if (engine_.DeleteArray(a) < 0) {
      Message(3, false, kUsedArrayMessage, kUsedArrayMessage + 1, ArrayCaption(a));
      continue;
    }
    for (const auto& [c, t] : freed) SetLine(c, t, Text(kFreeLine, {t, 0}), kFreeBitmap);
    deleted = true;
  }
  // After any deletion the tree is rebuilt from the engine. The open array's node is added again
  // with string 220, and the new closed arrays' lines are marked again.
  if (deleted) {
    tree_->BuildPhysicalView(engine_.image(), engine_.table(), &engine_.spares());
    if (engine_.state().open_array) AddOpenArrayNode(kRebuiltOpenSpareLine);
    MarkClosedArrayLines(true);
  }
  UpdateArrayButtons();
  PutFocusEvent();
}

void ConfigWizard::UpdateArrayButtons() {
  // The engine decides which buttons are enabled, the status string and the tree's open node. A
  // status of 0 leaves the status cell as it is.
  const ArrayButtons buttons = engine_.UpdateArrayButtons();
  EnableButton("BTN_NEXT", buttons.next_enabled);
  EnableButton("BTN_ENDARRAY", buttons.end_array_enabled);
  if (buttons.status_string != 0) SetStatus(1, buttons.status_string);
  if (tree_ == nullptr) return;
  const int open = static_cast<int>(engine_.table().count);
  if (buttons.add_open_node) tree_->AddArrayNode(false);
  if (buttons.remove_open_node) tree_->RemoveLastArray();
  // The open node's caption is reset only when the engine reports the open-array status.
  if (engine_.state().open_array && buttons.status_string == kOpenStatus) {
    tree_->SetItemText(open, ITEM_ARRAY, Text(kOpenArrayText).c_str());
  }
}
