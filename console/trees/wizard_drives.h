// What the tree lists of the configuration wizard ask of the wizard: which drives are still
// free, which page is shown, and the drive events of a drop.
#pragma once

// The wizard's preview page: nothing can be selected while it is shown.
inline constexpr int WIZARD_PREVIEW_PAGE = 3;

class WizardDrives {
 public:
  virtual ~WizardDrives() = default;
  // 1 when the drive is in no array and no hot spare of the wizard's configuration.
  virtual int IsDriveFree(int channel, int target) = 0;
  virtual int CurrentPage() = 0;
  // The drives selected in the wizard's channel lists, turned into `event` for the item
  // (array number; 0 for the hot-spare root). Answers whether a drive was taken.
  virtual int PostDriveEvents(int event, int item) = 0;
};
