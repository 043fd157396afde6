// ConfigTreeView: an adapter configuration as a tree, in a logical view (the arrays grouped by
// the logical drives on them, each group with its logical drives and dedicated spare) and a
// physical view (the arrays with their members and dedicated spares); both end with the hot
// spares. Drives dragged from a channel list are dropped on it to make array members, hot
// spares or drives of a logical drive. Both views exist as two node trees; the shown one is in
// the list box. The wizard's tree (WizardConfigTree) only selects differently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/trees/array_groups.h"
#include "console/trees/drag_tree_list.h"

class AdapterModel;
class WizardDrives;

// The views.
inline constexpr int VIEW_PHYSICAL = 0;
inline constexpr int VIEW_LOGICAL = 1;

// Edit flags: bit 0 the wizard edits (its drop rules; array and spare edits), bit 1 logical
// drive edits.
inline constexpr int EDIT_WIZARD = 1;
inline constexpr int EDIT_LOGICAL_DRIVES = 2;

// What an item is (ConfigTreeView::ItemKind); -1 for no node or another kind.
enum ConfigItemKind : int {
  ITEM_ARRAY = 0,  // an array (physical view), a group or a span node (logical view)
  ITEM_LOGICAL_DRIVE = 1,
  ITEM_DRIVE = 2,
  ITEM_HOT_SPARE_ROOT = 3,
  ITEM_VIEW_ROOT = 4,
};

class ConfigTreeView : public DragTreeList {
 public:
  ConfigTreeView(DragTreeOwner& owner, const kit::Region& rect, int editFlags, const AdapterModel& model);
  ~ConfigTreeView() override;

  // The id of an item: array or group a, logical drive n, drive channel x 16 + target.
  static std::int32_t ItemId(ConfigItemKind kind, int index);
  // The span node of a logical drive whose first array's id is `arrayId`.
  static std::int32_t SpanId(std::int32_t arrayId) { return arrayId + 1; }
  // The kind of the node (id, data) and its index (array, logical drive or drive number).
  int ItemKind(std::int32_t id, int* index, std::int32_t data) const;

  int ShownView() const { return shownView_; }
  void ShowView(int view);
  void ClearView(int view);
  // Rebuild one view from an image and its array table; with no map the map is built from the
  // image (and no dedicated spare is shown in the logical view).
  void BuildLogicalView(const ConfigImage& image, const ArrayTable& table, const HotSpareMap* map);
  void BuildPhysicalView(const ConfigImage& image, const ArrayTable& table, const HotSpareMap* map);

  using DragTreeList::GetItemText;
  using DragTreeList::SetItemText;
  // kind 0 array, 1 logical drive, 2 drive: the text of the item in either view.
  int GetItemText(int index, int kind, std::string& text) const;
  void SetItemText(int index, int kind, const char* text);
  // The picture of a drive that is an array's member in the physical view (its state changed
  // while the view stands, as when its rebuild starts); dedicated spares keep theirs.
  void SetMemberBitmap(int drive, std::int32_t bitmap);

  // The editor's operations (the view while loading, the wizard); 0 when refused.
  int AddArrayNode(bool spareRoot);
  int AddDriveNode(int array, int drive, bool spare);
  int RemoveDriveNode(int drive);
  int AddLdNode(int firstArray, int lastArray);
  int RemoveLdNode(int n);
  int RemoveLastArray();

  // The view's root; the other view's root.
  TreeNode* ViewRoot(int view) const { return view == VIEW_LOGICAL ? logicalRoot_ : physicalRoot_; }
  const ArrayGroupTable& Groups() const { return *groups_; }

  int OpenItem(std::int32_t id, std::int32_t data, std::int32_t extra) override;
  int CanStartDrag() override { return 0; }
  int AcceptsDrop(DragTreeList& source, std::int32_t id, std::int32_t data) override;
  int IsSelectable(std::int32_t, std::int32_t) override { return 1; }
  int ItemMenu(std::int32_t id, std::int32_t data, std::int32_t extra) override;
  int Drop(DragTreeList& source) override;

  void SetWizard(WizardDrives* wizard) { wizard_ = wizard; }

 protected:
  WizardDrives* wizard_ = nullptr;

 private:
  TreeNode* NewRoot();
  // A node under `parent` of a view (entering the list when the view is shown).
  TreeNode* AddViewNode(int view, TreeNode* parent, const std::string& text, std::int32_t id, int bitmap,
                        std::uint16_t flags);
  // Puts `node` (without children) right after `after` among its siblings (first when null).
  void Relink(int view, TreeNode* node, TreeNode* after);
  void MoveUp(int view, TreeNode* node);
  TreeNode* FindInView(int view, std::int32_t id, std::int32_t data = 0) const;
  void AddHotSpares(int view, const ConfigImage& image, const ArrayTable& table, const HotSpareMap* given,
                    const HotSpareMap& map);
  std::string DriveText(int drive) const;
  void RefreshView(int view);
  // The drives selected over the owner's channel lists.
  int DriveCount() { return Owner().SelectedDriveCount(); }

  const AdapterModel& model_;
  int shownView_ = VIEW_LOGICAL;
  TreeNode* logicalRoot_ = nullptr;
  TreeNode* physicalRoot_ = nullptr;
  std::unique_ptr<ArrayGroupTable> groups_;
};

class WizardConfigTree : public ConfigTreeView {
 public:
  WizardConfigTree(DragTreeOwner& owner, const kit::Region& rect, int editFlags, const AdapterModel& model,
                   WizardDrives& wizard);
  // Nothing on the preview page, and never a logical drive.
  int IsSelectable(std::int32_t id, std::int32_t data) override;
};
