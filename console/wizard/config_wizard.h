// The configuration wizard's window ("CONFIG_WIZARD_BIG"): up to four pages (start, arrays,
// logical drives, preview) over the wizard engine's working copy, with one drive list per
// channel and the configuration tree. Nothing reaches the adapter model before Finish; Finish
// hands the copy over and tells the opener by event (25002 with 14001: arrays or logical
// drives changed; 21051: only hot spares changed); Cancel and the close box drop it (25002
// with 14002).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/access/engine_globals.h"
#include "console/trees/channel_drive_list.h"
#include "console/trees/config_tree_view.h"
#include "console/trees/wizard_drives.h"
#include "console/config/config_baseline.h"
#include "console/config/wizard_engine.h"
#include "platform/kit/button.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"

class StatusBar;
class LdAdvancedDialog;

inline constexpr char WIZARD_WINDOW_NAME[] = "CONFIG_WIZARD_BIG";

// Events of the wizard.
inline constexpr int EV_WIZARD_NEXT = 14001;
inline constexpr int EV_WIZARD_CANCEL = 14002;
inline constexpr int EV_WIZARD_BACK = 28100;
inline constexpr int EV_WIZARD_ADD_TO_ARRAY = 28104;
inline constexpr int EV_WIZARD_ADD_HOT_SPARE = 28105;
inline constexpr int EV_WIZARD_END_ARRAY = 28106;
inline constexpr int EV_WIZARD_RECLAIM = 28107;
inline constexpr int EV_WIZARD_SPAN = 28108;
inline constexpr int EV_WIZARD_ADD_LD = 28109;
inline constexpr int EV_WIZARD_DELETE_LD = 28110;
inline constexpr int EV_WIZARD_ADVANCED = 28111;
inline constexpr int EV_WIZARD_LEVEL = 28112;
inline constexpr int EV_WIZARD_CUSTOM = 28113;
inline constexpr int EV_WIZARD_EXPRESS = 28114;
inline constexpr int EV_WIZARD_AUTOMATIC = 28115;
inline constexpr int EV_WIZARD_REDUNDANCY = 28116;
inline constexpr int EV_WIZARD_LOGICAL_VIEW = 28117;
inline constexpr int EV_WIZARD_PHYSICAL_VIEW = 28118;
// The end events the opener receives.
inline constexpr int EV_WIZARD_FINISHED = 25002;     // A = 14001 finished, 14002 cancelled
inline constexpr int EV_WIZARD_SPARES_ONLY = 21051;  // only hot spares changed

// What the wizard needs of the window that opens it (the main window with its adapter view).
class WizardHost {
 public:
  virtual ~WizardHost() = default;
  // The model of the adapter shown: the wizard copies it on opening and writes it on Finish.
  virtual AdapterModel& Model() = 0;
  // Reads the adapter's configuration into `image`, the model left as it is (a failure is
  // said); 0 when read.
  virtual int ReadAdapterConfiguration(ConfigImage& image) = 0;
  // For the virtual-size map, read and trimmed on opening and written on Finish.
  virtual RequestQueue& Queue() = 0;
  virtual EventPump& Pump() = 0;
  // Where the adapter view shows its configuration tree and its channel lists.
  virtual kit::Region TreeRegion() = 0;
  virtual kit::Region ChannelListsRegion() = 0;
  // The property windows of a drive (channel, target, unit) and of a logical drive, showing
  // the wizard's working image.
  virtual void ShowDriveProperties(int channel, int target, int lun, ConfigImage& image) = 0;
  virtual void ShowLdProperties(int ld, ConfigImage& image) = 0;
  // The wizard goes, and its working image with it: the windows that show it go too.
  virtual void WizardClosing() = 0;
  // The window that receives the end events.
  virtual kit::UIW_WINDOW* EndEventReceiver() = 0;
};

class ConfigWizard : public kit::UIW_WINDOW, public DragTreeOwner, public WizardDrives {
 public:
  // Builds the window, loads the working copy and sets up the start page; centred, not yet
  // added to the window manager.
  ConfigWizard(WizardHost& host, WizardMode mode);
  ~ConfigWizard() override;

  int Event(const kit::KitEvent& event) override;
  int DrawItem(const kit::KitEvent& event, int code) override;

  void SetupPage();

  // WizardDrives.
  int IsDriveFree(int channel, int target) override { return engine_.IsDriveFree(channel, target); }
  int CurrentPage() override { return engine_.state().page; }
  int PostDriveEvents(int event, int array) override;

  // DragTreeOwner.
  kit::UI_WINDOW_OBJECT& DragWindow() override { return *this; }
  DragTreeList* TreeAtPoint(kit::Point screen) override;
  int SelectedDriveCount() override;
  const kit::LanguageModule& Language() override;
  void ShowMessage(int message) override;

  WizardEngine& Engine() { return engine_; }
  WizardHost& Host() { return host_; }
  WizardChannelList* ChannelList(int channel) const { return lists_[static_cast<std::size_t>(channel)].get(); }
  WizardConfigTree* Tree() const { return tree_.get(); }
  StatusBar* Status() const { return status_; }
  bool LogicalViewShown() const { return logicalView_; }
  const kit::Region& TreeRect() const { return treeRect_; }
  const kit::Region& ListRect() const { return listRect_; }
  // The RAID level of the text of CMB_LOGDRVRAID (the number after its last blank).
  int ChosenLevel(bool* hasBlank = nullptr) const;

  // Opens one more advanced logical-drive dialog over the wizard (modeless).
  void OpenAdvancedDialog();
  // The dialog closed itself.
  void AdvancedDialogClosed(LdAdvancedDialog* dialog);

  // Language string n formatted with the arguments.
  std::string Text(int number, std::initializer_list<kit::FormatArg> args = {}) const;

 private:
  // Page set-up steps.
  void DeletePageObjects();
  void CreateChannelLists();
  void FillChannelList(WizardChannelList& list, int channel);
  void BuildTree();
  void SetupStartPage();
  void SetupArrayPage();
  void SetupLdPage();
  void SetupPreviewPage();
  void SetNavigationButtons();
  // Adds the object unless one of that name is present; answers the present or added one.
  template <class T>
  T* AddNamed(const char* name, std::unique_ptr<T> object);
  void RemoveNamed(const char* name);
  kit::UIW_BUTTON* Button(const char* name) const;
  void EnableButton(const char* name, bool enable);
  void SetStatus(int cell, int string);
  // Puts an event of this window at the end of the queue; target: the receiver, or this window.
  void PutEvent(int type, int raw = 0, int value = 0, kit::UIW_WINDOW* target = nullptr);
  void PutFocusEvent() { PutEvent(kit::L_FIRST_FIELD); }

  // Start page, preview page and page machine.
  void ModeChosen(int event);
  void ViewChosen(bool logical);
  void Help();
  void Back();
  void Next();
  void Finish();
  // The configuration the wizard started from changed, in the model or on the adapter: said,
  // true. A plan built on it would replace what was written meanwhile.
  bool StartChanged();
  void Cancel();
  void ItemProperties(const kit::KitEvent& event);
  std::intptr_t RawMessage(const kit::KitEvent& event, bool& handled);

  // Array page.
  void DedicatedSpare(int drive, int array);
  void GlobalSpares(int channel);
  void AddToArray(int channel, int array);
  void AddToArrayPressed();
  void AddHotSparePressed();
  void EndArrayPressed();
  void ReclaimPressed();
  void UpdateArrayButtons();
  // The open array's node with its members and dedicated spare (its line: string 862 at page
  // set-up, 220 after Reclaim).
  void AddOpenArrayNode(int spareLineText);
  void SetLine(int channel, int target, const std::string& text, int bitmap);
  // The lines of the closed arrays' members and spares: at page set-up, or after Reclaim
  // rebuilt the tree.
  void MarkClosedArrayLines(bool afterReclaim);
  // The selected array nodes of the tree, in tree order.
  std::vector<int> SelectedArrayNodes() const;
  std::string DriveCaption(int channel, int target) const;
  std::string ArrayCaption(int array) const;

  // Logical-drive page.
  void UpdateLdPage(int kind, int level);
  void SpanPressed();
  void AddLdPressed();
  void DeleteLdPressed();
  void LevelChosen(const kit::KitEvent& event);
  void AdjustLevelButtons(int kind, int d);

  // Message box of message `first` (and `second` as a second line); severity 1 question, 3
  // information; an empty caption gives the console's.
  int Message(int severity, bool withCancel, int first, int second = -1, const std::string& caption = {});

  WizardHost& host_;
  WizardEngine engine_;
  ConfigBaseline baseline_;
  StatusBar* status_ = nullptr;  // a child of the window
  std::array<std::unique_ptr<WizardChannelList>, MAX_CHANNELS> lists_;
  std::unique_ptr<WizardConfigTree> tree_;
  kit::Region treeRect_;
  kit::Region listRect_;
  kit::Region ldFrame_;
  bool logicalView_ = true;
  std::vector<LdAdvancedDialog*> dialogs_;
};

// Defined here because the wizard's pages, in files of their own, add objects too.
template <class T>
T* ConfigWizard::AddNamed(const char* name, std::unique_ptr<T> object) {
  if (auto* present = FindAs<T>(name)) return present;
  return Add(std::move(object));
}
