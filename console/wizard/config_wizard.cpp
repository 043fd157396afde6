// The wizard window: construction, page set-up, the start and preview pages, the page
// machine, Finish and Cancel, help, drawing and the dispatch of its events. The array page is
// in wizard_array_page.cpp, the logical-drive page in wizard_ld_page.cpp.
#include "console/wizard/config_wizard.h"

#include <cstring>

#include "console/access/engine_globals.h"
#include "console/wizard/ld_advanced_dialog.h"
#include "console/trees/tree_events.h"
#include "console/ui/draw_helpers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/status_bar.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/button.h"
#include "platform/kit/text_objects.h"

namespace {

// Texts of the device types 0 to 6 and of the device states 0 to 7 in the channel lists, and
// their pictures.
constexpr int kTypeTexts[] = {0, 0, 246, 247, 248, 249, 859};
constexpr int kTypeBitmaps[] = {0, 116, 124, 123, 109, 109, 134};
constexpr int kStateTexts[] = {0, 241, 242, 243, 244, 191, 196, 245};
// A disk's picture is this base plus its state, and state 0 gets no picture; state 3 gives 118.
// Type and state indexes outside their tables read as 0 through entry(), meaning no text or
// picture.
constexpr int kStateBitmapBase = 115;
constexpr int kDiskLabel = 250;
constexpr int kMultiUnitText = 849;
constexpr int kMultiUnitBitmap = 135;
// Leaves add TreeNodeFlagLeaf to the flag value that a multi-unit group node uses alone.
constexpr std::uint16_t kLeafFlags = TreeNodeFlagLeaf | 1;
constexpr std::uint16_t kGroupFlags = 1;

// Channel list c starts at kListLeft + c × (kListWidth + kListGap): list 2 starts at 15 + 2 × 119
// = 253.
constexpr int kListLeft = 15;
constexpr int kListWidth = 115;
constexpr int kListGap = 4;
// The width framed, hatched and captioned as the channel-list area; the preview page's radios are
// placed 40 pixels to the right of it.
constexpr int kListsWidth = 472;
// treeRect_ is the host's tree region raised 15 at the top and 25 at the bottom: a top of 100 and
// a bottom of 400 become 85 and 375.
constexpr int kTreeTopRise = 15;
constexpr int kTreeBottomRise = 25;
// The wizard has no channel buttons: its lists take their row above the main window's lists too.
constexpr int kListTopRise = 36;
constexpr int kListBottomRise = 20;
// The tree's sunken box starts this far above treeRect_.top, where its caption is drawn.
constexpr int kFrameRise = 20;
constexpr int kFrameRightMargin = 30;
// The start page's etched line is drawn this far above the window's bottom edge and runs to x =
// 700.
constexpr int kEtchedLineRise = 150;
constexpr int kEtchedLineRight = 700;

// Help topics indexed by page number; the automatic mode uses kAutomaticHelpTopic whatever the
// page.
constexpr int kHelpTopics[] = {115, 118, 122, 127};
constexpr int kAutomaticHelpTopic = 117;

constexpr int kNextText = 253;
constexpr int kFinishText = 252;
constexpr int kTreeCaption = 223;
constexpr int kListsCaption = 240;
constexpr int kPreviewStatus = 282;
constexpr int kStartStatus = 257;
constexpr int kCustomStatus = 208;
constexpr int kExpressStatus = 209;
constexpr int kAutomaticStatus = 210;
constexpr int kMsgStartChanged = 875, kMsgNothingStored = 15;

// Given to every prompt, and as the second flags of any button that has style flags; a button
// without style gets 0 there.
constexpr std::uint32_t kPromptFlags = 0x40;
constexpr int kLineStep = 22;

// The objects each page creates: they go when another page is set up.
constexpr const char* kStartObjects[] = {"BANNER_PROMPT1", "BANNER_PROMPT2", "BANNER_PROMPT3", "CONFIG_PRMT_0",
                                         "CONFIG_PRMT_1", "CONFIG_PRMT_2", "CONFIG_PRMT_3", "CONFIG_PRMT_4",
                                         "CONFIG_PRMT_5", "CONFIG_PRMT_6", "CONFIG_PRMT_7", "RDO_CUSTOM",
                                         "RDO_EXPRESS", "RDO_AUTOMATIC", "CHK_AUTOREDUNDANCY"};
constexpr const char* kArrayObjects[] = {"BTN_ADDTOARRAY", "BTN_ADDHOTSPARE", "BTN_ENDARRAY", "BTN_RECLAIM"};
constexpr const char* kLdObjects[] = {"PRM_LOGDRVPARAM", "PRM_LOGDRVNO", "PRM_LOGDRVRAID", "PRM_LOGDRVSIZE",
                                      "CMB_LOGDRVRAID", "INT_LOGDRVSIZE", "BTN_LOGDRVADVANCED", "CHK_SPAN",
                                      "BTN_ADDLOGDRV", "BTN_DELLOGDRV", "PRM_LOGDRVARYSEL"};
constexpr const char* kPreviewObjects[] = {"RDO_LOGICALVIEW", "RDO_PHYSICALVIEW"};

template <class T, std::size_t N>
int entry(const T (&table)[N], int index) {
  return index >= 0 && index < static_cast<int>(N) ? table[index] : 0;
}

// The name set here must match the one given to AddNamed, because DeletePageObjects finds page
// objects by name.
std::unique_ptr<kit::UIW_PROMPT> prompt(const char* name, int left, int top, const std::string& text) {
  auto object = std::make_unique<kit::UIW_PROMPT>(left, top, text, kPromptFlags);
  object->SetName(name);
  return object;
}

std::unique_ptr<kit::UIW_BUTTON> button(const char* name, int left, int top, int width, const std::string& text,
                                        std::uint32_t flags, int value) {
  // The last argument is the event value the kit button is given; the wizard's radios and check
  // box pass their EV_WIZARD codes here.
  auto object = std::make_unique<kit::UIW_BUTTON>(left, top, width, text, flags,
                                                  flags == 0 ? 0u : kPromptFlags, nullptr, value);
  object->SetName(name);
  return object;
}

}  // namespace

ConfigWizard::ConfigWizard(WizardHost& host, WizardMode mode)
    : kit::UIW_WINDOW(WIZARD_WINDOW_NAME), host_(host), engine_(mode), baseline_(host.Model()) {
  engine_.LoadFromModel(host.Model());
  engine_.TrimVirtualSizeMap(host.Queue(), host.Pump());
  bool anyFree = false;
  // Bounded by both ChannelCount and MAX_CHANNELS; both loops stop at the first free drive, and
  // open_array is true only if one was found.
  for (int c = 0; c < ChannelCount && c < MAX_CHANNELS && !anyFree; ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL && !anyFree; ++t) anyFree = engine_.IsDriveFree(c, t) != 0;
  }
  engine_.state().open_array = anyFree;

  const kit::Region tree = host.TreeRegion();
  treeRect_ = kit::Region{tree.left, tree.top - kTreeTopRise, tree.right, tree.bottom - kTreeBottomRise};
  const kit::Region lists = host.ChannelListsRegion();
  listRect_ = kit::Region{lists.left, lists.top - kListTopRise, lists.right, lists.bottom - kListBottomRise};

  AddStatus(kit::WOS_OWNERDRAW);
  // The status bar's second argument is 70 for English and 78 for any other language.
  const bool english = std::strcmp(LanguageName, "english") == 0;
  status_ = Add(std::make_unique<StatusBar>(2, english ? 70 : 78));
  // SetupPage builds whatever page the engine's state holds after loading, before the window is
  // centred.
  SetupPage();
  if (TheWindowManager != nullptr) TheWindowManager->Center(this);
}

ConfigWizard::~ConfigWizard() {
  // An advanced dialog still open would write into a wizard that is gone.
  std::vector<LdAdvancedDialog*> open;
  // Swapping dialogs_ into a local list leaves the member empty while each dialog is detached,
  // taken off its window manager and deleted.
  open.swap(dialogs_);
  for (LdAdvancedDialog* dialog : open) {
    dialog->Detach();
    if (kit::WindowManager* windows = dialog->Manager()) windows->Subtract(dialog);
    delete dialog;
  }
  // The tree and lists are released before the host hears WizardClosing.
  tree_.reset();
  for (auto& list : lists_) list.reset();
  host_.WizardClosing();
}

std::string ConfigWizard::Text(int number, std::initializer_list<kit::FormatArg> args) const {
  if (TheWindowManager == nullptr) return {};
  const std::string format = TheWindowManager->String(number, 255);
  // With no arguments the string is returned unformatted, so a % in it is not read as a format;
  // with no window manager the text is empty.
  return args.size() == 0 ? format : kit::Sprintf(format, args);
}

const kit::LanguageModule& ConfigWizard::Language() { return TheWindowManager->LanguageModule(); }

int ConfigWizard::Message(int severity, bool withCancel, int first, int second, const std::string& caption) {
  // An empty caption is passed as null and a negative second number as NO_MESSAGE; Cancel is
  // offered only when withCancel is set. The answer of message_box_id is returned.
  return message_box_id(TheWindowManager, caption.empty() ? nullptr : caption.c_str(), severity, ANSWER_OK, withCancel ? ANSWER_CANCEL : 0, first,
                        second < 0 ? NO_MESSAGE : second);
}

void ConfigWizard::ShowMessage(int message) { Message(3, false, message); }

void ConfigWizard::SetStatus(int cell, int string) {
  if (status_ != nullptr) status_->SetText(Text(string).c_str(), cell);
}

void ConfigWizard::PutEvent(int type, int raw, int value, kit::UIW_WINDOW* target) {
  kit::KitEvent event(type, raw, value);
  // Without a target the event goes to the wizard itself; Finish and Cancel use a target to reach
  // the host's end-event receiver.
  event.target = target != nullptr ? target : this;
  Put(event);
}

kit::UIW_BUTTON* ConfigWizard::Button(const char* name) const { return FindAs<kit::UIW_BUTTON>(name); }

void ConfigWizard::EnableButton(const char* name, bool enable) { enable_item(this, name, enable, true); }

void ConfigWizard::RemoveNamed(const char* name) {
  // A name that is not found is ignored; a found object is taken off its parent and deleted.
  if (kit::UI_WINDOW_OBJECT* object = Find(name)) delete object->Parent()->Subtract(object);
}

// ---------------------------------------------------------------- the drag owner

DragTreeList* ConfigWizard::TreeAtPoint(kit::Point screen) {
  // No tree, or a tree whose list box is not yet created, gives no target; otherwise the tree is
  // returned only when the point lies inside its list box.
  if (tree_ == nullptr || tree_->ListBox() == nullptr) return nullptr;
  return tree_->ListBox()->WindowRect().Contains(screen) ? tree_.get() : nullptr;
}

int ConfigWizard::SelectedDriveCount() {
  int count = 0;
  for (const auto& list : lists_) {
    // Counts the selected items over every channel list that exists; pages without lists count 0.
    if (list != nullptr) count += static_cast<int>(list->SelectedItems().size());
  }
  return count;
}

// ---------------------------------------------------------------- page set-up

void ConfigWizard::SetupPage() {
  WizardEngine::PageState& state = engine_.state();
  const int page = state.page;
  // The mode is read before EnterPage so that the start page shows the mode held when SetupPage
  // began.
  const int modeShown = state.mode;
  engine_.EnterPage(page);

  if (kit::UI_WINDOW_OBJECT* action = Find("PRM_ACTION")) action->SetText(WizardModeTexts[page]);

  // The start and logical-drive pages have no channel lists; other pages create them only when
  // missing and keep existing ones.
  if (page == PAGE_START || page == PAGE_LOGICAL_DRIVES) {
    for (auto& list : lists_) list.reset();
  } else if (lists_[0] == nullptr) {
    CreateChannelLists();
  }
  // Only the start page has no tree; every other page rebuilds both views from the engine each
  // time.
  if (page == PAGE_START) {
    tree_.reset();
  } else {
    BuildTree();
  }
  if (page == PAGE_ARRAYS && state.open_array) AddOpenArrayNode(862);
  MarkClosedArrayLines(false);
  if (tree_ != nullptr) {
    // Indexed by page number 0 to 3, this replaces the flags that BuildTree set, so each page
    // edits only what it allows.
    static constexpr int kTreeEdits[] = {0, EDIT_WIZARD, EDIT_LOGICAL_DRIVES, 4};
    tree_->SetEditFlags(kTreeEdits[page]);
  }
  for (auto& list : lists_) {
    if (list != nullptr && page == PAGE_ARRAYS) list->SetEditFlags(EDIT_WIZARD);
  }

  // Objects of every other page are deleted before this page adds its own; the current page's
  // names are kept.
  DeletePageObjects();
  switch (page) {
    case PAGE_START: state.mode = modeShown; SetupStartPage(); break;
    case PAGE_ARRAYS: SetupArrayPage(); break;
    case PAGE_LOGICAL_DRIVES: SetupLdPage(); break;
    default: SetupPreviewPage(); break;
  }
  SetNavigationButtons();
  if (page == PAGE_LOGICAL_DRIVES) UpdateLdPage(0, CHOOSE_LEVEL);
  Redisplay();
  // A new page places the focus as a window that opens does: what had it may be gone, or be a
  // button that Enter would now press unasked.
  FocusFirstField();
}

void ConfigWizard::SetNavigationButtons() {
  const WizardEngine::PageState& state = engine_.state();
  const int page = state.page;
  // Back is enabled only when a previous page exists. Next is always enabled first and reads
  // Finish on the preview page.
  EnableButton("BTN_BACK", engine_.PrevPage() >= 0);
  EnableButton("BTN_NEXT", true);
  if (kit::UIW_BUTTON* next = Button("BTN_NEXT")) next->SetText(Text(page == PAGE_PREVIEW ? kFinishText : kNextText));
  const bool noNewArray = static_cast<int>(engine_.table().count) == engine_.first_new_array();
  // On the arrays page, Next is disabled when the table count still equals first_new_array (count
  // 2, first new 2) and neither a logical drive was added nor free_tail is set. spares_only
  // enables Next and Back again, overriding that.
  if (page == PAGE_ARRAYS && noNewArray && !state.logical_drive_added && !state.free_tail) EnableButton("BTN_NEXT", false);
  if (page == PAGE_ARRAYS && state.spares_only) {
    EnableButton("BTN_NEXT", true);
    EnableButton("BTN_BACK", true);
  }
}

void ConfigWizard::DeletePageObjects() {
  const int page = engine_.state().page;
  if (page != PAGE_START) {
    for (const char* name : kStartObjects) RemoveNamed(name);
  }
  if (page != PAGE_ARRAYS) {
    for (const char* name : kArrayObjects) RemoveNamed(name);
  }
  if (page != PAGE_LOGICAL_DRIVES) {
    // Leaving the logical-drive page also empties ldFrame_, so DrawItem stops drawing its box.
    ldFrame_ = kit::Region{};
    for (const char* name : kLdObjects) RemoveNamed(name);
  }
  if (page != PAGE_PREVIEW) {
    for (const char* name : kPreviewObjects) RemoveNamed(name);
  }
}

void ConfigWizard::CreateChannelLists() {
  for (int c = 0; c < ChannelCount && c < MAX_CHANNELS; ++c) {
    const int left = kListLeft + c * (kListWidth + kListGap);
    const kit::Region rect{left, listRect_.top, left + kListWidth, listRect_.bottom};
    auto list = std::make_unique<WizardChannelList>(*this, c, 0, rect, host_.Model(), *this);
    FillChannelList(*list, c);
    // If the wizard already has its native window, each list's window is created and sized now;
    // otherwise the S_CREATE case in Event does it later.
    if (Realized()) {
      list->WindowProc(kit::WM_CREATE, 0, 0);
      list->WindowProc(kit::WM_SIZE, 0, 0);
    }
    lists_[static_cast<std::size_t>(c)] = std::move(list);
  }
}

void ConfigWizard::FillChannelList(WizardChannelList& list, int channel) {
  const ConfigImage& image = engine_.image();
  // A LunsPerTarget below 1 is treated as 1.
  const int luns = std::max<int>(LunsPerTarget, 1);
  for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
    const int base = device_index(channel, t);
    bool multiUnit = false;
    // Disks never form a group; units 1 and up are checked only for a non-disk target when more
    // than one unit exists.
    if (image.device[base].type != DEV_TYPE_DISK && luns > 1) {
      for (int u = 1; u < luns && !multiUnit; ++u) multiUnit = image.device[base + u].type != DEV_TYPE_NONE;
    }
    // A group node is added under the root and its units go under it, highest unit first; without
    // a group only unit 0 is listed, under the root.
    if (multiUnit) {
      list.AddItem(CHANNEL_GROUP_ID + t, 0, TreeRootId, Text(kMultiUnitText, {t}).c_str(), kMultiUnitBitmap, kGroupFlags, 0);
    }
    for (int u = multiUnit ? luns - 1 : 0; u >= 0; --u) {
      const DeviceRecord& device = image.device[base + u];
      // Empty slots and the adapter itself are not listed.
      if (device.type == DEV_TYPE_NONE || device.type == DEV_TYPE_ADAPTER) continue;
      const int typeText = entry(kTypeTexts, device.type);
      // The label starts as (target:unit) and the type text, e.g. "(3:0)" for target 3 unit 0; a
      // disk's label is then wrapped with its state text by kDiskLabel.
      std::string label = kit::Sprintf("(%d:%d)%s", {t, u, typeText != 0 ? Text(typeText) : std::string()});
      int bitmap = entry(kTypeBitmaps, device.type);
      if (device.type == DEV_TYPE_DISK) {
        const int stateText = entry(kStateTexts, device.state);
        label = Text(kDiskLabel, {label, stateText != 0 ? Text(stateText) : std::string()});
        bitmap = device.state != 0 ? kStateBitmapBase + device.state : 0;
      }
      list.AddItem(t, multiUnit ? u : 0, multiUnit ? CHANNEL_GROUP_ID + t : TreeRootId, label.c_str(), bitmap,
                   kLeafFlags, 0);
    }
  }
}

void ConfigWizard::BuildTree() {
  // The tree is created once and kept while the wizard moves between pages that show it.
  if (tree_ == nullptr) {
    tree_ = std::make_unique<WizardConfigTree>(*this, treeRect_, 0, host_.Model(), *this);
    if (Realized()) {
      tree_->WindowProc(kit::WM_CREATE, 0, 0);
      tree_->WindowProc(kit::WM_SIZE, 0, 0);
    }
  }
  tree_->BuildLogicalView(engine_.image(), engine_.table(), &engine_.spares());
  tree_->BuildPhysicalView(engine_.image(), engine_.table(), &engine_.spares());
  const int page = engine_.state().page;
  // The logical view shows on the logical-drive page, and on the preview page when logicalView_ is
  // set; every other case shows the physical view.
  const bool logical = page == PAGE_LOGICAL_DRIVES || (page == PAGE_PREVIEW && logicalView_);
  tree_->ShowView(logical ? VIEW_LOGICAL : VIEW_PHYSICAL);
  tree_->SetEditFlags(EDIT_WIZARD | EDIT_LOGICAL_DRIVES);
}

void ConfigWizard::SetupStartPage() {
  WizardEngine::PageState& state = engine_.state();
  AddNamed("BANNER_PROMPT1", prompt("BANNER_PROMPT1", 220, 40, Text(254)));
  AddNamed("BANNER_PROMPT2", prompt("BANNER_PROMPT2", 220, 64, Text(255)));
  AddNamed("BANNER_PROMPT3", prompt("BANNER_PROMPT3", 220, 88, Text(257)));
  const auto prompts = [&](int first, int last, int left, int top) {
    for (int i = first; i <= last; ++i) {
      const std::string name = "CONFIG_PRMT_" + std::to_string(i);
      // Text numbers skip 262 and 265, which are the automatic radio and the check box texts: i =
      // 2 gives 261, i = 3 gives 263 and i = 5 gives 266.
      AddNamed(name.c_str(), prompt(name.c_str(), left, top + (i - first) * kLineStep, Text(259 + i + (i >= 3) + (i >= 5))));
    }
  };
  const auto redundancyBox = [&](int top) {
    auto* box = AddNamed("CHK_AUTOREDUNDANCY", button("CHK_AUTOREDUNDANCY", 90, top, 300, Text(265),
                                                      kit::BTF_CHECK_STYLE, EV_WIZARD_REDUNDANCY));
    box->SetSelected(state.automatic_redundancy);
    prompts(5, 7, 120, top + 28);
  };
  switch (state.mode) {
    // The ask mode shows the custom and automatic radios with automatic selected and redundancy
    // on, then sets the mode to automatic. A later visit therefore takes the default branch and
    // shows only the redundancy box.
    case WIZARD_ASK: {
      AddNamed("RDO_CUSTOM", button("RDO_CUSTOM", 60, 180, 300, Text(258), kit::BTF_RADIO_STYLE, EV_WIZARD_CUSTOM));
      prompts(0, 2, 90, 208);
      SetStatus(2, kCustomStatus);
      auto* automatic = AddNamed("RDO_AUTOMATIC", button("RDO_AUTOMATIC", 60, 290, 300, Text(262), kit::BTF_RADIO_STYLE,
                                                         EV_WIZARD_AUTOMATIC));
      automatic->SetSelected(true);
      prompts(3, 4, 90, 318);
      state.automatic_redundancy = true;
      redundancyBox(370);
      state.mode = WIZARD_AUTOMATIC;
      break;
    }
    // Custom and express modes add no controls on this page, only their status text.
    case WIZARD_CUSTOM: SetStatus(2, kCustomStatus); break;
    case WIZARD_EXPRESS: SetStatus(2, kExpressStatus); break;
    default:
      redundancyBox(370);
      SetStatus(2, kAutomaticStatus);
      break;
  }
  SetStatus(1, kStartStatus);
}

void ConfigWizard::SetupPreviewPage() {
  const int left = listRect_.left + kListsWidth + 40;
  auto* logical = AddNamed("RDO_LOGICALVIEW", button("RDO_LOGICALVIEW", left, 100, 200, Text(147), kit::BTF_RADIO_STYLE,
                                                     EV_WIZARD_LOGICAL_VIEW));
  auto* physical = AddNamed("RDO_PHYSICALVIEW", button("RDO_PHYSICALVIEW", left, 130, 200, Text(148),
                                                       kit::BTF_RADIO_STYLE, EV_WIZARD_PHYSICAL_VIEW));
  // logicalView_ is kept across visits, so the radios show the view last chosen.
  logical->SetSelected(logicalView_);
  physical->SetSelected(!logicalView_);
  SetStatus(1, kPreviewStatus);
}

// ---------------------------------------------------------------- the start and preview pages' choices

void ConfigWizard::ModeChosen(int event) {
  static constexpr std::pair<int, const char*> kRadios[] = {
      {EV_WIZARD_CUSTOM, "RDO_CUSTOM"}, {EV_WIZARD_EXPRESS, "RDO_EXPRESS"}, {EV_WIZARD_AUTOMATIC, "RDO_AUTOMATIC"}};
  for (const auto& [code, name] : kRadios) {
    // Selects only the radio whose event matches; missing radios are skipped.
    if (kit::UIW_BUTTON* radio = Button(name)) radio->SetSelected(code == event);
  }
  WizardEngine::PageState& state = engine_.state();
  EnableButton("CHK_AUTOREDUNDANCY", event == EV_WIZARD_AUTOMATIC);
  // Any event other than custom or express counts as automatic, and only automatic enables the
  // redundancy check box.
  state.mode = event == EV_WIZARD_CUSTOM ? WIZARD_CUSTOM : event == EV_WIZARD_EXPRESS ? WIZARD_EXPRESS : WIZARD_AUTOMATIC;
  SetStatus(2, event == EV_WIZARD_CUSTOM ? kCustomStatus : event == EV_WIZARD_EXPRESS ? kExpressStatus : kAutomaticStatus);
}

void ConfigWizard::ViewChosen(bool logical) {
  logicalView_ = logical;
  if (kit::UIW_BUTTON* radio = Button("RDO_LOGICALVIEW")) radio->SetSelected(logical);
  if (kit::UIW_BUTTON* radio = Button("RDO_PHYSICALVIEW")) radio->SetSelected(!logical);
  if (tree_ != nullptr) tree_->ShowView(logical ? VIEW_LOGICAL : VIEW_PHYSICAL);
}

void ConfigWizard::Help() {
  const WizardEngine::PageState& state = engine_.state();
  // Automatic mode always gets its own topic; otherwise the page picks one from kHelpTopics, with
  // 0 for a page outside the table.
  const int topic = state.mode == WIZARD_AUTOMATIC ? kAutomaticHelpTopic : entry(kHelpTopics, state.page);
  if (kit::HelpService* help = kit::CurrentBackend().GetServices().help) {
    // The help window's owner is the window manager's owner handle when one exists, otherwise the
    // wizard's own handle.
    help->Show(TheWindowManager != nullptr ? TheWindowManager->OwnerHandle() : Handle(), MAIN_HELP_FILE,
               kit::HELP_CONTEXT, static_cast<std::uint32_t>(topic));
  }
}

void ConfigWizard::ItemProperties(const kit::KitEvent& event) {
  if (event.type == EVENT_LD_PROPERTIES) {
    // Logical-drive properties are shown only for an index below the engine image's ld_count;
    // others are ignored. Every other event is read as a drive from its first three record values.
    if (event.rawCode >= 0 && event.rawCode < engine_.image().ld_count) host_.ShowLdProperties(event.rawCode, engine_.image());
    return;
  }
  host_.ShowDriveProperties(event.record[0], event.record[1], event.record[2], engine_.image());
}

// ---------------------------------------------------------------- page machine, Finish and Cancel

void ConfigWizard::Back() {
  const int previous = engine_.PrevPage();
  // Does nothing when there is no previous page.
  if (previous < 0) return;
  engine_.state().page = previous;
  SetupPage();
}

void ConfigWizard::Next() {
  const int page = engine_.state().page;
  std::string pending;
  // On the logical-drive page, the tree item just past the last logical drive counts as pending
  // when its text contains "new"; NextPage is told so.
  const bool pendingIsNew = page == PAGE_LOGICAL_DRIVES && tree_ != nullptr &&
                            tree_->GetItemText(engine_.image().ld_count, ITEM_LOGICAL_DRIVE, pending) != 0 &&
                            pending.find("new") != std::string::npos;
  int message = 0;
  const int next = engine_.NextPage(pendingIsNew, &message);
  // A message from NextPage is shown with the next number after it, and the wizard stays on the
  // page; a negative page finishes, and the same page changes nothing.
  if (message != 0) {
    Message(3, false, message, message + 1);
    return;
  }
  if (next < 0) {
    Finish();
  } else if (next != page) {
    engine_.state().page = next;
    SetupPage();
  }
}

bool ConfigWizard::StartChanged() {
  // The model is compared with the baseline first; the adapter is read and compared only when the
  // model still matches. Either change shows both messages and refuses the finish.
  bool changed = baseline_.ChangedIn(host_.Model());
  if (!changed) {
    const auto read = std::make_unique<ConfigImage>();
    // A read that fails has said so: what the adapter holds is not known.
    if (host_.ReadAdapterConfiguration(*read) != 0) return true;
    changed = baseline_.ChangedOnAdapter(*read);
  }
  if (changed) Message(3, false, kMsgStartChanged, kMsgNothingStored);
  return changed;
}

void ConfigWizard::Finish() {
  // Order: confirm, check for outside changes, then finalize the engine and write the virtual size
  // map, all before anything is copied into the model.
  if (Message(1, true, 135) != ANSWER_OK) return;
  if (StartChanged()) return;
  engine_.Finalize();
  engine_.WriteVirtualSizeMap(host_.Queue(), host_.Pump());
  engine_.state().logical_drive_added = false;
  AdapterModel& model = host_.Model();
  // nothingNew: the array and logical-drive counts equal the model's. With spare changes as well,
  // only the image is copied, and the receiver gets EV_WIZARD_SPARES_ONLY instead of
  // EV_WIZARD_FINISHED.
  const bool nothingNew = model.ArrayCount() == static_cast<int>(engine_.table().count) &&
                          model.LogicalDriveCount() == engine_.image().ld_count;
  if (nothingNew && engine_.spare_changes() == 0) {
    // With no change at all, OK to this question leads to Cancel, which asks its own confirmation
    // before closing.
    if (Message(1, true, 12, 140) == ANSWER_OK) Cancel();
    return;
  }
  model.current() = engine_.image();
  if (!nothingNew) {
    model.working_arrays() = engine_.table();
    model.SetArrayCount(static_cast<int>(engine_.table().count));
    model.SetLdCount(engine_.image().ld_count);
  }
  // CLOSE_ME makes Event pass the close to the base window instead of treating it as a Cancel.
  PutEvent(kit::S_CLOSE, kit::CLOSE_ME);
  if (nothingNew) {
    PutEvent(EV_WIZARD_SPARES_ONLY, 0, 0, host_.EndEventReceiver());
  } else {
    PutEvent(EV_WIZARD_FINISHED, ANSWER_OK, 0, host_.EndEventReceiver());
  }
}

void ConfigWizard::Cancel() {
  if (Message(1, true, 140) != ANSWER_OK) return;
  PutEvent(kit::S_CLOSE, kit::CLOSE_ME);
  PutEvent(EV_WIZARD_FINISHED, ANSWER_CANCEL, 0, host_.EndEventReceiver());
}

// ---------------------------------------------------------------- drawing, raw messages, dispatch

int ConfigWizard::DrawItem(const kit::KitEvent& event, int code) {
  // The base window draws first, and the frames and captions are drawn over it; the return of 1
  // follows every path.
  kit::UIW_WINDOW::DrawItem(event, code);
  const int page = engine_.state().page;
  const kit::Region area = GetRegion();
  if (page == PAGE_START) draw_bitmap_resource("configwiz", this, 30, 35);
  if (tree_ != nullptr) {
    draw_sunken_box(Handle(), treeRect_.left, treeRect_.top - kFrameRise, area.Width() - kFrameRightMargin, treeRect_.bottom);
    draw_group_caption(Handle(), Text(kTreeCaption).c_str(), treeRect_.left, treeRect_.top);
  }
  if (lists_[0] != nullptr) {
    const int right = listRect_.left + kListsWidth;
    hatch_unused_channels(Handle(), listRect_.left, listRect_.top, right, listRect_.bottom);
    draw_sunken_box(Handle(), listRect_.left, listRect_.top, right, listRect_.bottom);
    draw_group_caption(Handle(), Text(kListsCaption).c_str(), listRect_.left, listRect_.top);
  }
  // The logical-drive frame is drawn only while it has a width.
  if (ldFrame_.right > ldFrame_.left) draw_sunken_box(Handle(), ldFrame_.left, ldFrame_.top, ldFrame_.right, ldFrame_.bottom);
  if (page == PAGE_START) {
    auto dc = kit::CurrentBackend().GetDc(Handle());
    const int y = area.Height() - kEtchedLineRise;
    // The start page's etched line is a grey line with a white line one pixel below it.
    dc->Line(0, y, kEtchedLineRight, y, kit::FromColorRef(0x808080));
    dc->Line(0, y + 1, kEtchedLineRight, y + 1, kit::Rgb{255, 255, 255});
  }
  return 1;
}

std::intptr_t ConfigWizard::RawMessage(const kit::KitEvent& event, bool& handled) {
  handled = false;
  // Only messages for the wizard's own window are offered. Each channel list, then the tree, may
  // claim one by answering anything other than -1, and the first to claim it wins.
  if (event.message.window != Handle()) return 0;
  const kit::RawMessage& m = event.message;
  for (auto& list : lists_) {
    if (list == nullptr) continue;
    if (const int answer = list->WindowProc(m.message, m.wParam, m.lParam); answer != -1) {
      handled = true;
      return answer;
    }
  }
  if (tree_ != nullptr) {
    if (const int answer = tree_->WindowProc(m.message, m.wParam, m.lParam); answer != -1) {
      handled = true;
      return answer;
    }
  }
  return 0;
}

int ConfigWizard::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case kit::E_RAW: {
      bool handled = false;
      const std::intptr_t answer = RawMessage(event, handled);
      // Unclaimed raw messages go to the base window.
      return handled ? static_cast<int>(answer) : kit::UIW_WINDOW::Event(event);
    }
    case kit::S_CREATE: {
      const int answer = kit::UIW_WINDOW::Event(event);
      // Once the wizard's own window exists, lists and a tree made earlier without a native list
      // box get their WM_CREATE and WM_SIZE here.
      if (event.object == nullptr || event.object == this) {
        for (auto& list : lists_) {
          if (list == nullptr || list->ListBox() != nullptr) continue;
          list->WindowProc(kit::WM_CREATE, 0, 0);
          list->WindowProc(kit::WM_SIZE, 0, 0);
        }
        if (tree_ != nullptr && tree_->ListBox() == nullptr) {
          tree_->WindowProc(kit::WM_CREATE, 0, 0);
          tree_->WindowProc(kit::WM_SIZE, 0, 0);
        }
      }
      return answer;
    }
    case kit::S_CLOSE:
      // Only CLOSE_ME closes at once; any other close, such as the close box, goes through
      // Cancel's confirmation.
      if (event.rawCode == kit::CLOSE_ME) return kit::UIW_WINDOW::Event(event);
      Cancel();
      return event.type;
    case kit::L_HELP: Help(); return event.type;
    case EVENT_LD_PROPERTIES:
    case EVENT_DRIVE_PROPERTIES: ItemProperties(event); return event.type;
    case EV_WIZARD_NEXT: Next(); return event.type;
    case EV_WIZARD_CANCEL: Cancel(); return event.type;
    case EV_WIZARD_BACK: Back(); return event.type;
    case EVENT_DRIVE_TO_ARRAY: DedicatedSpare(event.rawCode, event.value); return event.type;
    case EVENT_DRIVE_TO_HOT_SPARES: GlobalSpares(event.rawCode); return event.type;
    case EVENT_DRIVE_TO_ARRAY_MEMBERS: AddToArray(event.rawCode, event.value); return event.type;
    case EV_WIZARD_ADD_TO_ARRAY: AddToArrayPressed(); return event.type;
    case EV_WIZARD_ADD_HOT_SPARE: AddHotSparePressed(); return event.type;
    case EV_WIZARD_END_ARRAY: EndArrayPressed(); return event.type;
    case EV_WIZARD_RECLAIM: ReclaimPressed(); return event.type;
    case EV_WIZARD_SPAN: SpanPressed(); return event.type;
    case EV_WIZARD_ADD_LD: AddLdPressed(); return event.type;
    case EV_WIZARD_DELETE_LD: DeleteLdPressed(); return event.type;
    case EV_WIZARD_ADVANCED: OpenAdvancedDialog(); return event.type;
    case EV_WIZARD_LEVEL: LevelChosen(event); return event.type;
    case EV_WIZARD_CUSTOM:
    case EV_WIZARD_EXPRESS:
    case EV_WIZARD_AUTOMATIC:
      ModeChosen(event.type);
      PutFocusEvent();
      return event.type;
    case EV_WIZARD_REDUNDANCY: {
      WizardEngine::PageState& state = engine_.state();
      // The flag in the engine state is toggled and the box set to match it, so the box never
      // decides the value.
      state.automatic_redundancy = !state.automatic_redundancy;
      if (kit::UIW_BUTTON* box = Button("CHK_AUTOREDUNDANCY")) box->SetSelected(state.automatic_redundancy);
      PutFocusEvent();
      return event.type;
    }
    case EV_WIZARD_LOGICAL_VIEW:
    case EV_WIZARD_PHYSICAL_VIEW:
      ViewChosen(event.type == EV_WIZARD_LOGICAL_VIEW);
      PutFocusEvent();
      return event.type;
    default: return kit::UIW_WINDOW::Event(event);
  }
}
