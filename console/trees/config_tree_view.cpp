/*
 * Keeps two node trees, one per view, and hangs only the shown one in the list box's nodes_. Every
 * edit names a view and goes through AddViewNode, Relink or RemoveSubtree, so the hidden tree
 * changes in step and enters the list only when ShowView swaps it in. Ids encode the item: arrays
 * take even ids 2a+2, span nodes the odd id right after their first array, and logical drives and
 * drives are offset from their own bases. The Build methods regenerate one view from a
 * configuration image, while the Add and Remove methods edit both views piece by piece. OpenItem,
 * ItemMenu, AcceptsDrop and Drop turn user actions into posted events or wizard calls.
 */
#include "console/trees/config_tree_view.h"

#include <algorithm>

#include "console/access/engine_globals.h"
#include "console/config/adapter_model.h"
#include "console/trees/device_bitmaps.h"
#include "console/config/model_queries.h"
#include "console/trees/tree_events.h"
#include "console/trees/wizard_drives.h"

namespace {

constexpr TreeListStyle kConfigStyle{0, 0, 2, 0};
constexpr int kConfigOwnerValue = 10;

// Id 0 sits below the first array id, which is 2 for array 0.
constexpr std::int32_t kHotSpareRootId = 0;
constexpr std::int32_t kLdIdBase = 82;
// A drive id is channel × TARGETS_PER_CHANNEL + target plus this base; if TARGETS_PER_CHANNEL is
// 16, channel 1 target 3 is drive 19 with id 141.
constexpr std::int32_t kDriveIdBase = 122;

constexpr int kViewRootBitmap = 109;
constexpr int kLdBitmap = 110;  // + state (optimal, degraded, failed)
constexpr int kHotSpareRootBitmap = 113;
constexpr int kOneArrayBitmap = 114;
constexpr int kArraysBitmap = 115;
constexpr int kSpareBitmap = 119;

constexpr std::uint16_t kArrayFlags = 4;
// Logical drives and drives start as leaves; AddViewNode clears TreeNodeFlagLeaf on any node that
// receives a child.
constexpr std::uint16_t kLdFlags = TreeNodeFlagLeaf | 2;
constexpr std::uint16_t kDriveFlags = TreeNodeFlagLeaf | 1;
constexpr std::uint16_t kViewRootFlags = 5;
constexpr std::uint16_t kHotSpareRootFlags = 6;

constexpr int kDriveText = 211;
constexpr int kArrayText = 217;
constexpr int kViewRootText = 248;
constexpr int kLdText = 330;
constexpr int kNewLdText = 378;
constexpr int kNewArrayText = 407;
constexpr int kHotSpareRootText = 497;
constexpr int kSpanText = 498;
constexpr int kGroupText = 867;

constexpr int kDropOneDriveMessage = 119;

// The kind is the flags masked by TreeNodeKindMask, so the leaf bit does not change it; callers
// compare it with the masked k*Flags constants.
int Kind(const TreeNode* node) { return node->Flags() & TreeNodeKindMask; }

bool IsArrayNode(const TreeNode* node) { return Kind(node) == kArrayFlags; }

// The node right before `node` among its siblings.
TreeNode* PreviousSibling(const TreeNode* node) {
  // A node without a parent has no sibling chain to walk.
  if (node->Parent() == nullptr) return nullptr;
  TreeNode* before = nullptr;
  // Walks from the parent's first child, remembering the last node passed before reaching `node`;
  // the result is null when `node` is first.
  for (TreeNode* at = node->Parent()->FirstChild(); at != nullptr && at != node; at = at->Next()) before = at;
  return before;
}

// The state is clamped to 0..2, so state 5 gives 110 + 2 = 112 and a negative state gives 110.
int LdBitmap(int state) { return kLdBitmap + std::clamp(state, 0, 2); }

}  // namespace

// groups_ is heap-allocated and reset to a default table. Both roots are created, but only the
// logical one enters the list, since shownView_ starts as VIEW_LOGICAL.
ConfigTreeView::ConfigTreeView(DragTreeOwner& owner, const kit::Region& rect, int editFlags, const AdapterModel& model)
    : DragTreeList(owner, kConfigStyle, rect), model_(model), groups_(std::make_unique<ArrayGroupTable>()) {
  ownerValue_ = kConfigOwnerValue;
  editFlags_ = editFlags;
  *groups_ = ArrayGroupTable{};
  logicalRoot_ = NewRoot();
  physicalRoot_ = NewRoot();
  AddNode(logicalRoot_);
}

ConfigTreeView::~ConfigTreeView() {
  // Only the hidden view's tree is removed and deleted here; the shown tree, which is in nodes_,
  // is not touched.
  TreeNode* hidden = ViewRoot(shownView_ == VIEW_LOGICAL ? VIEW_PHYSICAL : VIEW_LOGICAL);
  RemoveSubtree(hidden);
  delete hidden;
}

TreeNode* ConfigTreeView::NewRoot() {
  TreeNodeInit init;
  init.id = TreeRootId;
  init.parentId = TreeRootId;
  init.data = TreeRootId;
  init.extra = -1;
  init.bitmap = kViewRootBitmap;
  init.flags = kViewRootFlags;
  // Both view roots use TreeRootId as id, parent id and data, and have no parent node.
  return new TreeNode(nullptr, Text(kViewRootText).c_str(), init, TreeRootId);
}

std::int32_t ConfigTreeView::ItemId(ConfigItemKind kind, int index) {
  switch (kind) {
    // Array a gets the even id 2a+2, which leaves the odd id after it for the span node of a
    // logical drive starting on that array (SpanId).
    case ITEM_ARRAY: return 2 * index + 2;
    case ITEM_LOGICAL_DRIVE: return index + kLdIdBase;
    case ITEM_DRIVE: return index + kDriveIdBase;
    case ITEM_HOT_SPARE_ROOT: return kHotSpareRootId;
    case ITEM_VIEW_ROOT: return TreeRootId;
  }
  // An enum value outside the switch yields -1.
  return -1;
}

// Reverses ItemId through the node's kind rather than its id range. A span id of 5 gives index
// 5/2-1 = 1, the same as array id 4, so a span maps to the array it starts on. With no matching
// node, -1 is returned and *index is left untouched.
int ConfigTreeView::ItemKind(std::int32_t id, int* index, std::int32_t data) const {
  const TreeNode* node = FindNode(id, data);
  if (node == nullptr) return -1;
  switch (Kind(node)) {
    case kDriveFlags & TreeNodeKindMask: *index = id - kDriveIdBase; return ITEM_DRIVE;
    case kLdFlags & TreeNodeKindMask: *index = id - kLdIdBase; return ITEM_LOGICAL_DRIVE;
    case kArrayFlags: *index = id / 2 - 1; return ITEM_ARRAY;
    case kViewRootFlags: *index = 0; return ITEM_VIEW_ROOT;
    case kHotSpareRootFlags: *index = 0; return ITEM_HOT_SPARE_ROOT;
    default: return -1;
  }
}

TreeNode* ConfigTreeView::FindInView(int view, std::int32_t id, std::int32_t data) const {
  return FindInTree(ViewRoot(view), id, data);
}

TreeNode* ConfigTreeView::AddViewNode(int view, TreeNode* parent, const std::string& text, std::int32_t id, int bitmap,
                                      std::uint16_t flags) {
  TreeNodeInit init;
  init.id = id;
  // The parent link and parentId come from the given node, so the node joins that view's tree
  // whether or not the view is shown.
  init.parentId = parent->Id();
  init.bitmap = bitmap;
  init.flags = flags;
  auto* node = new TreeNode(parent, text.c_str(), init, id);
  // Only the shown view's nodes enter the list box; a hidden view's nodes wait in its tree until
  // ShowView adds them.
  if (view == shownView_) AddNode(node);
  parent->SetFlags(parent->Flags() & ~TreeNodeFlagLeaf);
  return node;
}

// Unhooks `node` through its previous sibling, or through the parent's first-child link when it is
// first. It then splices the node back in after `after`, or in front when `after` is null. `after`
// is taken to share the node's parent.
void ConfigTreeView::Relink(int view, TreeNode* node, TreeNode* after) {
  TreeNode* parent = node->Parent();
  if (TreeNode* before = PreviousSibling(node)) {
    before->SetNext(node->Next());
  } else {
    parent->SetFirstChild(node->Next());
  }
  if (after == nullptr) {
    node->SetNext(parent->FirstChild());
    parent->SetFirstChild(node);
  } else {
    node->SetNext(after->Next());
    after->SetNext(node);
  }
  // In the shown view the node is taken out of the list and added again, so its entry follows the
  // new order; its children are not re-added.
  if (view == shownView_) {
    nodes_.Subtract(node);
    AddNode(node);
  }
}

void ConfigTreeView::MoveUp(int view, TreeNode* node) {
  TreeNode* before = PreviousSibling(node);
  // Moving above the previous sibling means relinking after the node before that one. When
  // `before` is first, that is null and the node becomes first; a first node stays where it is.
  if (before != nullptr) Relink(view, node, PreviousSibling(before));
}

void ConfigTreeView::RefreshView(int view) {
  if (view == shownView_) Refresh();
}

std::string ConfigTreeView::DriveText(int drive) const {
  // The drive number splits back into channel and target; with 16 targets, drive 19 is channel 1,
  // target 3.
  return Text(kDriveText, {drive / TARGETS_PER_CHANNEL, drive % TARGETS_PER_CHANNEL});
}

void ConfigTreeView::ShowView(int view) {
  // Switching to the view already shown does nothing, so its nodes are never added twice.
  if (view == shownView_) return;
  while (kit::KitElement* element = nodes_.First()) nodes_.Subtract(element);
  root_ = nullptr;
  shownView_ = view;
  TreeNode* root = ViewRoot(view);
  AddNode(root);
  // Only the root, its children and its grandchildren are added: three levels, as deep as the
  // build and edit methods make either view.
  for (TreeNode* child = root->FirstChild(); child != nullptr; child = child->Next()) {
    AddNode(child);
    for (TreeNode* grandchild = child->FirstChild(); grandchild != nullptr; grandchild = grandchild->Next()) {
      AddNode(grandchild);
    }
  }
  Refresh();
}

void ConfigTreeView::ClearView(int view) {
  // The shown view clears the list box; a hidden view only has its subtree removed.
  if (view == shownView_) {
    Clear();
  } else {
    RemoveSubtree(ViewRoot(view));
  }
}

void ConfigTreeView::AddHotSpares(int view, const ConfigImage& image, const ArrayTable& table, const HotSpareMap* given,
                                  const HotSpareMap& map) {
  // The hot spare root is added on every build, even when no hot spare follows.
  TreeNode* spares = AddViewNode(view, ViewRoot(view), Text(kHotSpareRootText), kHotSpareRootId, kHotSpareRootBitmap,
                                 kHotSpareRootFlags);
  // The table count is capped at MAX_ARRAYS before the map's per-array slots are read.
  const int arrays = static_cast<int>(std::min<std::uint32_t>(table.count, MAX_ARRAYS));
  for (int c = 0; c < ChannelCount && c < MAX_CHANNELS; ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const DeviceRecord& device = device_of(image, c, t);
      // Only hot spares with no dedicated logical drive are candidates.
      if (device.state != DEV_STATE_HOT_SPARE || device.dedicated_ld != 0) continue;
      // With a caller's map, spares that the map assigns to an array are skipped here, since the
      // build lists them under that array. With a map built locally, this test skips nothing.
      if (given != nullptr) {
        bool dedicated = false;
        for (int a = 0; a < arrays && !dedicated; ++a) dedicated = map.channel[a] == c && map.target[a] == t;
        if (dedicated) continue;
      }
      // For example, with 16 targets, channel 2 target 5 is drive 37.
      const int drive = c * TARGETS_PER_CHANNEL + t;
      AddViewNode(view, spares, DriveText(drive), drive + kDriveIdBase, kSpareBitmap, kDriveFlags);
    }
  }
}

void ConfigTreeView::BuildLogicalView(const ConfigImage& image, const ArrayTable& table, const HotSpareMap* given) {
  HotSpareMap built;
  // With no map given, one is derived from the image into a local that lives only for this build.
  if (given == nullptr) hot_spare_map(image, table, &built);
  const HotSpareMap& map = given != nullptr ? *given : built;
  ClearView(VIEW_LOGICAL);
  // groups_ is rebuilt in place, and Groups() exposes the same table. Group i becomes the node
  // with id ItemId(ITEM_ARRAY, i), so in this view a group's index, not an array number, sets the
  // id.
  BuildArrayGroups(image, table, *groups_);
  // A map built here carries the dedicated spares too: the logical view lists them under
  // their groups whoever built the map.
  AttachGroupSpares(map, *groups_);
  // Sorting comes after the spares are attached and before any node is made, so node order follows
  // the sorted groups.
  SortArrayGroups(*groups_);
  for (int i = 0; i < groups_->group_count; ++i) {
    const ArrayGroup& group = groups_->group[i];
    // A group over fewer than two arrays gets the single-array picture.
    TreeNode* node = AddViewNode(VIEW_LOGICAL, logicalRoot_, Text(kGroupText, {ArrayGroupLabel(group)}),
                                 ItemId(ITEM_ARRAY, i), group.array_count < 2 ? kOneArrayBitmap : kArraysBitmap,
                                 kArrayFlags);
    for (int k = 0; k < group.ld_count; ++k) {
      const int n = group.ld[k];
      const LdRecord& ld = image.ld[n];
      // The text carries the logical drive's number, its RAID level and its capacity rounded by
      // round_to_cylinders.
      const std::string text = Text(kLdText, {n, static_cast<int>(ld.raid_level), round_to_cylinders(ld_capacity_mb(ld))});
      AddViewNode(VIEW_LOGICAL, node, text, ItemId(ITEM_LOGICAL_DRIVE, n), LdBitmap(ld.state), kLdFlags);
    }
    // A negative spare means the group has none.
    if (group.spare >= 0) {
      AddViewNode(VIEW_LOGICAL, node, DriveText(group.spare), ItemId(ITEM_DRIVE, group.spare), kSpareBitmap, kDriveFlags);
    }
  }
  // Hot spares come after every group.
  AddHotSpares(VIEW_LOGICAL, image, table, given, map);
  // The list is refreshed only when the logical view is the one shown.
  RefreshView(VIEW_LOGICAL);
}

void ConfigTreeView::BuildPhysicalView(const ConfigImage& image, const ArrayTable& table, const HotSpareMap* given) {
  HotSpareMap built;
  if (given == nullptr) hot_spare_map(image, table, &built);
  const HotSpareMap& map = given != nullptr ? *given : built;
  ClearView(VIEW_PHYSICAL);
  const int arrays = static_cast<int>(std::min<std::uint32_t>(table.count, MAX_ARRAYS));
  // Node a is array a of the table, with at most MAX_ARMS members pictured by disk state, then the
  // map's dedicated spare for that array if there is one.
  for (int a = 0; a < arrays; ++a) {
    const ArrayRecord& array = table.array[a];
    TreeNode* node = AddViewNode(VIEW_PHYSICAL, physicalRoot_, Text(kArrayText, {a}), ItemId(ITEM_ARRAY, a),
                                 kOneArrayBitmap, kArrayFlags);
    for (std::uint32_t k = 0; k < array.drive_count && k < MAX_ARMS; ++k) {
      const int c = static_cast<int>(array.channel[k]);
      const int t = static_cast<int>(array.target[k]);
      const int drive = c * TARGETS_PER_CHANNEL + t;
      const DeviceRecord& device = device_of(image, c, t);
      AddViewNode(VIEW_PHYSICAL, node, DriveText(drive), ItemId(ITEM_DRIVE, drive),
                  device_tree_bitmap(DEV_TYPE_DISK, device.state), kDriveFlags);
    }
    // NO_SPARE in the channel slot marks an array with no dedicated spare. This view shows the
    // spare whether the map was given or built.
    if (map.channel[a] != NO_SPARE) {
      const int drive = map.channel[a] * TARGETS_PER_CHANNEL + map.target[a];
      AddViewNode(VIEW_PHYSICAL, node, DriveText(drive), ItemId(ITEM_DRIVE, drive), kSpareBitmap, kDriveFlags);
    }
  }
  AddHotSpares(VIEW_PHYSICAL, image, table, given, map);
  RefreshView(VIEW_PHYSICAL);
}

int ConfigTreeView::GetItemText(int index, int kind, std::string& text) const {
  const std::int32_t id = ItemId(static_cast<ConfigItemKind>(kind), index);
  // Looks in the shown view first, then in the other (1 - view swaps 0 and 1). The first node
  // found with text wins, and 0 means neither view has one.
  for (int view : {shownView_, 1 - shownView_}) {
    const TreeNode* node = FindInView(view, id);
    if (node != nullptr && node->Text() != nullptr) {
      text = node->Text();
      return 1;
    }
  }
  return 0;
}

void ConfigTreeView::SetItemText(int index, int kind, const char* text) {
  const std::int32_t id = ItemId(static_cast<ConfigItemKind>(kind), index);
  // The shown view is changed through the base list and the hidden tree's node directly, so both
  // views keep the same text.
  DragTreeList::SetItemText(id, text, 0);
  if (TreeNode* hidden = FindInView(1 - shownView_, id)) hidden->SetText(text);
}

void ConfigTreeView::SetMemberBitmap(int drive, std::int32_t bitmap) {
  const std::int32_t id = ItemId(ITEM_DRIVE, drive);
  TreeNode* node = FindInView(VIEW_PHYSICAL, id);
  // Only physical-view members change; a missing node, a node with the spare picture, or one not
  // under an array (such as a hot spare) keeps its picture.
  if (node == nullptr || node->Bitmap() == kSpareBitmap || node->Parent() == nullptr ||
      Kind(node->Parent()) != kArrayFlags) {
    return;
  }
  // When the physical view is shown, the picture changes through the list; otherwise it is only
  // stored on the node.
  if (shownView_ == VIEW_PHYSICAL) DragTreeList::SetItemBitmap(id, bitmap, 0);
  else node->SetBitmap(bitmap);
}

int ConfigTreeView::AddArrayNode(bool spareRoot) {
  // Only the wizard may add arrays or the spare root; any other caller gets 0.
  if ((editFlags_ & EDIT_WIZARD) == 0) return 0;
  if (spareRoot) {
    for (int view : {VIEW_LOGICAL, VIEW_PHYSICAL}) {
      // A view that already has a spare root does not get a second one.
      if (FindInView(view, kHotSpareRootId) != nullptr) continue;
      AddViewNode(view, ViewRoot(view), Text(kHotSpareRootText), kHotSpareRootId, kHotSpareRootBitmap, kHotSpareRootFlags);
    }
    Refresh();
    return 1;
  }
  int k = 0;
  // The new index k counts the even-id array-kind children of the shown root, so odd-id span nodes
  // are left out. For example, arrays 0 and 1 plus a span give k = 2 and id 6.
  for (const TreeNode* child = ViewRoot(shownView_)->FirstChild(); child != nullptr; child = child->Next()) {
    if (IsArrayNode(child) && child->Id() % 2 == 0) ++k;
  }
  if (k >= MAX_ARRAYS) return 0;
  for (int view : {VIEW_LOGICAL, VIEW_PHYSICAL}) {
    TreeNode* node = AddViewNode(view, ViewRoot(view), Text(kNewArrayText, {k}), ItemId(ITEM_ARRAY, k), kOneArrayBitmap,
                                 kArrayFlags);
    // Arrays stay above the hot spares.
    if (FindInView(view, kHotSpareRootId) != nullptr) MoveUp(view, node);
  }
  Refresh();
  return 1;
}

int ConfigTreeView::AddDriveNode(int array, int drive, bool spare) {
  const std::int32_t id = ItemId(ITEM_DRIVE, drive);
  // A drive already present in either view is refused, so a drive appears at most once per view.
  if (FindInView(VIEW_LOGICAL, id) != nullptr || FindInView(VIEW_PHYSICAL, id) != nullptr) return 0;
  // A negative array number targets the hot spare root.
  const std::int32_t parentId = array < 0 ? kHotSpareRootId : ItemId(ITEM_ARRAY, array);
  // A spare goes into both views and needs its parent in each. A member goes into the physical
  // view only and needs a real array.
  if (spare) {
    TreeNode* logical = FindInView(VIEW_LOGICAL, parentId);
    TreeNode* physical = FindInView(VIEW_PHYSICAL, parentId);
    if (logical == nullptr || physical == nullptr) return 0;
    AddViewNode(VIEW_LOGICAL, logical, DriveText(drive), id, kSpareBitmap, kDriveFlags);
    AddViewNode(VIEW_PHYSICAL, physical, DriveText(drive), id, kSpareBitmap, kDriveFlags);
  } else {
    TreeNode* physical = array >= 0 ? FindInView(VIEW_PHYSICAL, parentId) : nullptr;
    if (physical == nullptr) return 0;
    TreeNode* node = AddViewNode(VIEW_PHYSICAL, physical, DriveText(drive), id,
                                 device_tree_bitmap(DEV_TYPE_DISK, DEV_STATE_READY), kDriveFlags);
    // Members stay above the array's dedicated spare (the drive shown in both views).
    const TreeNode* before = PreviousSibling(node);
    // The previous sibling counts as the dedicated spare when it is a drive that is also found in
    // the logical view.
    if (before != nullptr && Kind(before) == (kDriveFlags & TreeNodeKindMask) &&
        FindInView(VIEW_LOGICAL, before->Id()) != nullptr) {
      MoveUp(VIEW_PHYSICAL, node);
    }
  }
  Refresh();
  return 1;
}

int ConfigTreeView::RemoveDriveNode(int drive) {
  const std::int32_t id = ItemId(ITEM_DRIVE, drive);
  TreeNode* logical = FindInView(VIEW_LOGICAL, id);
  TreeNode* physical = FindInView(VIEW_PHYSICAL, id);
  // The drive is removed from whichever views hold it; the result is 0 only when neither does.
  if (logical == nullptr && physical == nullptr) return 0;
  if (logical != nullptr) RemoveSubtree(logical);
  if (physical != nullptr) RemoveSubtree(physical);
  Refresh();
  return 1;
}

int ConfigTreeView::AddLdNode(int firstArray, int lastArray) {
  // Logical drive edits need the EDIT_LOGICAL_DRIVES bit.
  if ((editFlags_ & EDIT_LOGICAL_DRIVES) == 0) return 0;
  TreeNode* array = FindInView(VIEW_LOGICAL, ItemId(ITEM_ARRAY, firstArray));
  if (array == nullptr) return 0;
  TreeNode* parent = array;
  // A logical drive over more than one array hangs under a span node whose id is the first array's
  // id + 1. The span node is created on first use and relinked right after its first array; for
  // example, arrays 1 to 2 use span id 5, placed after array node 4.
  if (lastArray >= 0 && lastArray != firstArray) {
    const std::int32_t spanId = SpanId(array->Id());
    parent = FindInView(VIEW_LOGICAL, spanId);
    if (parent == nullptr) {
      parent = AddViewNode(VIEW_LOGICAL, logicalRoot_, Text(kSpanText, {firstArray, lastArray}), spanId, kArraysBitmap,
                           kArrayFlags);
      Relink(VIEW_LOGICAL, parent, array);
    }
  }
  // The new number n counts the logical-drive children of every array-kind child of the logical
  // root, span nodes included.
  int n = 0;
  for (const TreeNode* group = logicalRoot_->FirstChild(); group != nullptr; group = group->Next()) {
    if (!IsArrayNode(group)) continue;
    for (const TreeNode* child = group->FirstChild(); child != nullptr; child = child->Next()) {
      if (Kind(child) == (kLdFlags & TreeNodeKindMask)) ++n;
    }
  }
  if (n >= MAX_LOGICAL_DRIVES) return 0;
  TreeNode* node = AddViewNode(VIEW_LOGICAL, parent, Text(kNewLdText, {n}), ItemId(ITEM_LOGICAL_DRIVE, n),
                               LdBitmap(LD_STATE_OPTIMAL), kLdFlags);
  // Logical drives stay above the dedicated spare.
  const TreeNode* before = PreviousSibling(node);
  if (before != nullptr && Kind(before) == (kDriveFlags & TreeNodeKindMask)) MoveUp(VIEW_LOGICAL, node);
  Refresh();
  return 1;
}

int ConfigTreeView::RemoveLdNode(int n) {
  if ((editFlags_ & EDIT_LOGICAL_DRIVES) == 0) return 0;
  TreeNode* node = FindInView(VIEW_LOGICAL, ItemId(ITEM_LOGICAL_DRIVE, n));
  if (node == nullptr) return 0;
  TreeNode* parent = node->Parent();
  RemoveSubtree(node);
  // When the logical drive sat under a span node (odd id), the span node is removed together with
  // it.
  if (parent != nullptr && IsArrayNode(parent) && parent->Id() % 2 == 1) RemoveSubtree(parent);
  Refresh();
  return 1;
}

int ConfigTreeView::RemoveLastArray() {
  // Only the wizard may remove arrays.
  if ((editFlags_ & EDIT_WIZARD) == 0) return 0;
  TreeNode* last = nullptr;
  // The candidate is the last array-kind child of the logical root, a group or a span, and it must
  // have no children.
  for (TreeNode* child = logicalRoot_->FirstChild(); child != nullptr; child = child->Next()) {
    if (IsArrayNode(child)) last = child;
  }
  if (last == nullptr || last->FirstChild() != nullptr) return 0;
  const std::int32_t id = last->Id();
  // Members are shown in the physical view only: an array with members stays too.
  const TreeNode* physicalArray = FindInView(VIEW_PHYSICAL, id % 2 == 1 ? id + 1 : id);
  if (physicalArray != nullptr && physicalArray->FirstChild() != nullptr) return 0;
  if (id % 2 == 1) {
    // A span node: it goes from the logical view, the array after it from the physical one.
    RemoveSubtree(last);
    if (TreeNode* array = FindInView(VIEW_PHYSICAL, id + 1)) RemoveSubtree(array);
  } else {
    // For an array, the span node with id - 1 (5 for array id 6) must be empty, and it is removed
    // as well.
    TreeNode* span = FindInView(VIEW_LOGICAL, id - 1);
    if (span != nullptr && span->FirstChild() != nullptr) return 0;
    if (span != nullptr) RemoveSubtree(span);
    RemoveSubtree(last);
    if (TreeNode* array = FindInView(VIEW_PHYSICAL, id)) RemoveSubtree(array);
  }
  Refresh();
  return 1;
}

int ConfigTreeView::OpenItem(std::int32_t id, std::int32_t data, std::int32_t extra) {
  int index = 0;
  // Logical drives and drives post properties events. Arrays, roots and unknown ids post nothing
  // but are still deselected.
  switch (ItemKind(id, &index, data)) {
    case ITEM_LOGICAL_DRIVE:
      Post(EVENT_LD_PROPERTIES, index, 0);
      break;
    case ITEM_DRIVE: {
      const int c = index / TARGETS_PER_CHANNEL, t = index % TARGETS_PER_CHANNEL;
      Post(EVENT_DRIVE_PROPERTIES, c, t, {c, t, 0, extra});
      break;
    }
    default:
      break;
  }
  DeselectItem(id, data);
  return 1;
}

int ConfigTreeView::ItemMenu(std::int32_t id, std::int32_t data, std::int32_t extra) {
  int index = 0;
  switch (ItemKind(id, &index, data)) {
    case ITEM_LOGICAL_DRIVE:
      // Only logical drives the model already holds (index below its count) get a menu.
      if (index < model_.LogicalDriveCount()) Post(EVENT_LD_MENU, index, 0);
      break;
    case ITEM_DRIVE: {
      const int c = index / TARGETS_PER_CHANNEL, t = index % TARGETS_PER_CHANNEL;
      // Unlike OpenItem, the menu event carries the node's data.
      Post(EVENT_DRIVE_MENU, c, t, {c, t, data, extra});
      break;
    }
    default:
      break;
  }
  return 1;
}

int ConfigTreeView::AcceptsDrop(DragTreeList&, std::int32_t id, std::int32_t data) {
  int index = 0;
  const int kind = ItemKind(id, &index, data);
  // With no edit flags, a single selected drive may go onto a logical drive, or onto a real array
  // (even id) in the physical view. The hot spare root takes any number of drives.
  if (editFlags_ == 0) {
    if (kind == ITEM_LOGICAL_DRIVE) return DriveCount() == 1 ? 1 : 0;
    if (kind == ITEM_ARRAY && shownView_ == VIEW_PHYSICAL) return id % 2 == 0 && DriveCount() == 1 ? 1 : 0;
    return kind == ITEM_HOT_SPARE_ROOT ? 1 : 0;
  }
  // For the wizard, the spare root takes anything, and a logical-view array takes exactly one
  // drive. A physical-view array takes drives while members plus selection stay within
  // max_drives_per_array(); for example, 3 members + 2 selected pass a limit of 5.
  if ((editFlags_ & EDIT_WIZARD) != 0) {
    if (kind == ITEM_HOT_SPARE_ROOT) return 1;
    if (kind != ITEM_ARRAY) return 0;
    if (shownView_ == VIEW_LOGICAL) return DriveCount() == 1 ? 1 : 0;
    int members = 0;
    // ItemKind found a node for this id, so FindNode does not return null here.
    for (const TreeNode* child = FindNode(id, data)->FirstChild(); child != nullptr; child = child->Next()) {
      if (Kind(child) == (kDriveFlags & TreeNodeKindMask)) ++members;
    }
    return members + DriveCount() <= max_drives_per_array() ? 1 : 0;
  }
  // Other flag combinations, such as EDIT_LOGICAL_DRIVES alone, accept nothing.
  return 0;
}

int ConfigTreeView::Drop(DragTreeList& source) {
  // The drop target is taken from the list's selected node.
  TreeNode* current = SelectedNode();
  if (current == nullptr) return 0;
  int index = 0;
  const int kind = ItemKind(current->Id(), &index, current->Data());
  if (editFlags_ == 0) {
    // The source's owner value is its channel, so drive = channel × TARGETS_PER_CHANNEL + the one
    // selected target.
    const int channel = source.OwnerValue();
    if (kind == ITEM_HOT_SPARE_ROOT) {
      // A hot spare drop posts only the channel, not the selected targets.
      Post(EVENT_DRIVE_TO_HOT_SPARES, channel, 0);
      return 1;
    }
    if (kind != ITEM_LOGICAL_DRIVE && !(kind == ITEM_ARRAY && shownView_ == VIEW_PHYSICAL)) return 0;
    const std::vector<SelectedTreeItem> drives = source.SelectedItems();
    // Exactly one drive is required; otherwise a message is shown and the drop fails.
    if (drives.size() != 1) {
      Owner().ShowMessage(kDropOneDriveMessage);
      return 0;
    }
    const int drive = channel * TARGETS_PER_CHANNEL + drives.front().id;
    // index is the target's logical drive number or array number, as ItemKind decoded it.
    Post(kind == ITEM_LOGICAL_DRIVE ? EVENT_DRIVE_TO_LD : EVENT_DRIVE_TO_ARRAY, drive, index);
    return 1;
  }
  // The wizard posts events for its own drives. A logical-view array takes EVENT_DRIVE_TO_ARRAY
  // and a physical one EVENT_DRIVE_TO_ARRAY_MEMBERS; without a wizard the drop fails.
  if ((editFlags_ & EDIT_WIZARD) != 0 && wizard_ != nullptr) {
    if (kind == ITEM_HOT_SPARE_ROOT) return wizard_->PostDriveEvents(EVENT_DRIVE_TO_HOT_SPARES, index);
    if (kind == ITEM_ARRAY) {
      return wizard_->PostDriveEvents(shownView_ == VIEW_LOGICAL ? EVENT_DRIVE_TO_ARRAY : EVENT_DRIVE_TO_ARRAY_MEMBERS,
                                      index);
    }
  }
  return 0;
}

WizardConfigTree::WizardConfigTree(DragTreeOwner& owner, const kit::Region& rect, int editFlags,
                                   const AdapterModel& model, WizardDrives& wizard)
    : ConfigTreeView(owner, rect, editFlags, model) {
  // Sets the base's wizard_, which IsSelectable dereferences.
  SetWizard(&wizard);
}

int WizardConfigTree::IsSelectable(std::int32_t id, std::int32_t data) {
  if (wizard_->CurrentPage() == WIZARD_PREVIEW_PAGE) return 0;
  int index = 0;
  // Logical drives are never selectable; every other node, and an id with no node (-1), is.
  return ItemKind(id, &index, data) == ITEM_LOGICAL_DRIVE ? 0 : 1;
}
