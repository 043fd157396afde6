/*
 * Keeps a tree of TreeNode objects and shows it through an owner-drawn native list box and a
 * horizontal scroll bar. CreateWindows must run before anything is shown: it creates both controls
 * and gives each line an index as item data, which NodeAtLine maps back to a node through the node
 * list nodes_, index 0 meaning the root. Refill rebuilds the lines after the tree changes, Layout
 * sizes the box and decides on the scroll bar from the widest line, and DrawItem paints each line
 * at positions from the tree_geometry functions. Once a missing picture or an unknown line sets
 * failed_, drawing, measuring, layout and notifications stop; nothing in this file clears it.
 */
#include "console/trees/tree_list_control.h"

#include <algorithm>

#include "platform/kit/event_codes.h"
#include "platform/kit/window_object.h"

namespace {

// The list box gets its real size at the owner's first size message.
constexpr int kInitialSize = 100;

// Ids of the list boxes and scroll bars of every tree list of the process.
int NextControlId() {
  // One counter for every tree list of the process, so each CreateWindows call takes two fresh
  // ids, even one that then returns false for an owner without a peer.
  static int next = 1;
  return next++;
}

// The node after `node` in tree order: its first child, else its next sibling, else the next
// sibling of its nearest ancestor that has one.
TreeNode* TreeOrderNext(const TreeNode* node) {
  if (node->FirstChild() != nullptr) return node->FirstChild();
  // Climbs from the node itself, so a childless node with a next sibling steps to that sibling,
  // and the last node of the tree gives null.
  for (const TreeNode* at = node; at != nullptr; at = at->Parent()) {
    if (at->Next() != nullptr) return at->Next();
  }
  return nullptr;
}

// The node in front of which a node enters the node list: the first node after its subtree.
TreeNode* TreeOrderSuccessor(const TreeNode* node) {
  for (const TreeNode* at = node; at != nullptr; at = at->Parent()) {
    if (at->Next() != nullptr) return at->Next();
  }
  return nullptr;
}

const kit::KitBitmap* ProgramBitmap(int number) {
  kit::ResourceService* resources = kit::CurrentBackend().GetServices().resources;
  return number != 0 && resources != nullptr ? resources->ProgramBitmap(std::to_string(number)) : nullptr;
}

constexpr kit::Rgb kBlack{0, 0, 0};
constexpr kit::Rgb kWhite{255, 255, 255};

}  // namespace

TreeListControl::TreeListControl(const TreeListStyle&, int defaultBitmap, int collapsedBitmap, int expandedBitmap)
    : defaultBitmap_(defaultBitmap), collapsedBitmap_(collapsedBitmap), expandedBitmap_(expandedBitmap) {
  std::string language = "enu";
  if (kit::ProfileService* profile = kit::CurrentBackend().GetServices().profile) {
    // Only the first 63 characters of the profile's language setting are kept.
    language = profile->GetString("intl", "sLanguage", "enu").substr(0, 63);
  }
  font_ = language == "jpn" ? kit::FontSpec{"Arial", 12, 400, false} : kit::FontSpec{"MS Sans Serif", 10, 400, false};
}

TreeListControl::~TreeListControl() = default;

bool TreeListControl::CreateWindows(kit::UI_WINDOW_OBJECT& owner, int x, int y) {
  // lineCount_ counts the root and every node below an expanded node; FillLines adds that many
  // lines with item data 0 to lineCount_ - 1.
  lineCount_ = visible_count(root_);
  listBoxId_ = NextControlId();
  scrollBarId_ = NextControlId();
  if (owner.GetPeer() == nullptr) return false;
  kit::Backend& backend = kit::CurrentBackend();
  listRegion_ = kit::Region{x, y, x + kInitialSize - 1, y + kInitialSize - 1};
  listBox_ = backend.CreateListBox(owner, listBoxId_, listRegion_);
  if (kit::CursorService* cursor = backend.GetServices().cursor) {
    cursor->SetClassCursor(listBox_->Handle(), kit::CursorShape::None);
  }
  listBox_->SetDrawFunction([this](const kit::ListBoxDrawItem& item) { DrawItem(item); });
  scrollBar_ = backend.CreateScrollBar(owner, scrollBarId_, kit::Region{x, y, x + kInitialSize - 1, y + backend.ScrollBarHeight() - 1});
  FillLines();
  MeasureItem();
  return true;
}

void TreeListControl::FillLines() {
  for (int i = 0; i < lineCount_; ++i) listBox_->SetItemData(listBox_->AddLine(), static_cast<std::uintptr_t>(i));
}

int TreeListControl::MeasureItem() {
  if (failed_ || listBox_ == nullptr) return 0;
  lineHeight_ = TreeLineHeight;
  // The indent is one and a half line heights, rounded down, e.g. 24 for a 16-pixel line.
  indent_ = TreeLineHeight * 3 / 2;
  listBox_->SetItemHeight(lineHeight_);
  return lineHeight_;
}

TreeMetrics TreeListControl::Metrics() const {
  // With the bar scrolled to position p every x shifts by -p; without a shown bar nothing shifts.
  const int scroll = barShown_ && scrollBar_ != nullptr ? -scrollBar_->Position() : 0;
  return TreeMetrics{indent_, lineHeight_, scroll};
}

int TreeListControl::TextWidth(const char* text) const {
  if (text == nullptr) return 0;
  auto dc = kit::CurrentBackend().GetDc(listBox_ != nullptr ? listBox_->Handle() : 0);
  dc->SetFont(font_);
  return dc->TextExtent(text);
}

void TreeListControl::Layout(int x, int y, int width, int height) {
  if (failed_ || listBox_ == nullptr) return;
  kit::Backend& backend = kit::CurrentBackend();
  // The widest line is measured only when widest_ is 0, as Refill and ForgetWidestLine leave it;
  // the walk ignores the scroll offset and stops after lineCount_ nodes.
  if (widest_ == 0) {
    const TreeMetrics m{indent_, lineHeight_, 0};
    TreeNode* node = NextNode(true);
    for (int i = 0; i < lineCount_ && node != nullptr; ++i, node = NextNode(false)) {
      widest_ = std::max(widest_, tree_line_width(m, node->Depth(), TextWidth(node->Text())));
    }
  }
  if (listBox_->ItemHeight() != lineHeight_) listBox_->SetItemHeight(lineHeight_);
  const int room = width - backend.ScrollBarWidth();
  // In effect the bar is shown exactly when the room beside the vertical scroll bar is narrower
  // than the widest line: width 300 and a 16-pixel scroll bar leave 284, so a 290-pixel line shows
  // it.
  if (barShown_ && room >= widest_) {
    barShown_ = false;
  } else if (room < widest_) {
    barShown_ = true;
  }
  scrollBar_->Show(barShown_);
  listRegion_ = kit::Region{x, y, x + width - 1, y + height - (barShown_ ? lineHeight_ : 0) - 1};
  listBox_->Move(listRegion_);
  if (barShown_) {
    const int clientWidth = listBox_->ItemRect(listBox_->TopIndex()).Width();
    scrollBar_->Move(kit::Region{x, listRegion_.bottom + 1, x + clientWidth, listRegion_.bottom + backend.ScrollBarHeight()});
    // Each layout with the bar shown sets its position back to 0, returning the list to its left
    // edge.
    scrollBar_->SetRange(0, widest_ - 1);
    scrollBar_->SetPosition(0);
  }
  listBox_->Invalidate();
}

void TreeListControl::Relayout(int width, int height) { Layout(listRegion_.left, listRegion_.top, width, height); }

void TreeListControl::Refill() {
  if (listBox_ == nullptr) return;
  lineCount_ = visible_count(root_);
  listBox_->Reset();
  FillLines();
  widest_ = 0;
  // The line height that Layout took from the box for the bar is added back, so the layout starts
  // from the list's full height.
  Relayout(listRegion_.Width(), listRegion_.Height() + (barShown_ ? lineHeight_ : 0));
  listBox_->Invalidate();
}

int TreeListControl::DrawItem(const kit::ListBoxDrawItem& item) {
  if (failed_) return 0;
  TreeNode* node = NodeAtLine(static_cast<int>(item.itemData));
  if (node == nullptr || node->Text() == nullptr || item.line < 0 || item.dc == nullptr) return 1;
  kit::Dc& dc = *item.dc;
  const TreeMetrics m = Metrics();
  const int top = item.rect.top;
  const int depth = node->Depth();

  dc.SetFont(font_);
  const kit::Point text = tree_text_origin(m, depth, top);
  const int textWidth = dc.TextExtent(node->Text());
  const bool selected = node->Selected();
  dc.FillRect(kit::Region{text.x, top, text.x + textWidth - 1, top + m.lineHeight - 1}, selected ? kBlack : kWhite);
  dc.TextOut(text.x, text.y, node->Text(), selected ? kWhite : kBlack);

  DrawPicture(dc, *node, depth, top, m);
  if (depth <= 0) return 1;

  std::vector<int> ancestorsWithNext;
  // Each ancestor with a later sibling keeps a vertical line running through this line at that
  // ancestor's depth.
  for (const TreeNode* ancestor = node->Parent(); ancestor != nullptr; ancestor = ancestor->Parent()) {
    if (ancestor->Next() != nullptr) ancestorsWithNext.push_back(ancestor->Depth());
  }
  for (const TreeSegment& line : tree_connectors(m, depth, top, node->Next() != nullptr, ancestorsWithNext)) {
    dc.Line(line.x1, line.y1, line.x2, line.y2, kBlack);
  }

  // The expand box is drawn only for non-leaf nodes and only when both box picture numbers are
  // nonzero; a missing resource leaves the box out without failing.
  if (collapsedBitmap_ != 0 && expandedBitmap_ != 0 && !node->IsLeaf()) {
    const int box = node->Expanded() ? expandedBitmap_ : collapsedBitmap_;
    if (const kit::KitBitmap* bitmap = ProgramBitmap(box)) {
      const kit::Point centre = tree_box_centre(m, depth, top);
      dc.DrawResource(centre.x - bitmap->width / 2, centre.y - bitmap->height / 2, std::to_string(box));
    }
  }
  return 1;
}

void TreeListControl::DrawPicture(kit::Dc& dc, const TreeNode& node, int depth, int top, const TreeMetrics& m) {
  int number = LoadItemBitmap(node);
  const kit::KitBitmap* bitmap = ProgramBitmap(number);
  if (bitmap == nullptr) {
    number = defaultBitmap_;
    bitmap = ProgramBitmap(number);
  }
  // When neither the node's picture nor the default picture exists, failed_ stops every later
  // draw.
  if (bitmap == nullptr) {
    failed_ = true;
    return;
  }
  const kit::Point at = tree_picture_origin(m, depth, top, bitmap->width, bitmap->height);
  // The picture is drawn in an H by H square, while its position comes from its own width and
  // height.
  dc.DrawResource(at.x, at.y, std::to_string(number), m.lineHeight, m.lineHeight);
}

void TreeListControl::ListNotify(std::uint32_t command) {
  if (failed_ || listBox_ == nullptr) return;
  // The high word is the list box notification code; WindowProc has already matched the low word
  // to this list box's id.
  const std::uint32_t code = command >> 16;
  if (code != kit::LBN_SELCHANGE && code != kit::LBN_DBLCLK) return;
  const int line = listBox_->CurrentSelection();
  if (line < 0) return;
  const int index = static_cast<int>(listBox_->ItemData(line));
  TreeNode* node = NodeAtLine(index);
  if (node == nullptr) {
    failed_ = true;
    return;
  }
  if (code == kit::LBN_DBLCLK) {
    if (ActivateItem(line, *node) == 0) failed_ = true;
    return;
  }
  if (index == 0) return;
  kit::CursorService* cursor = kit::CurrentBackend().GetServices().cursor;
  if (cursor == nullptr) return;
  const kit::Point pointer = cursor->CursorPosition();
  const kit::Region list = listBox_->WindowRect();
  const TreeHitRange hit = tree_hit_range(Metrics(), node->Depth(), TextWidth(node->Text()));
  // The pointer's x is made relative to the list box by subtracting the window's left edge; only a
  // press inside the hit range and the box's height toggles the node.
  const int x = pointer.x - list.left;
  if (x >= hit.left && x <= hit.right && pointer.y >= list.top && pointer.y <= list.bottom) {
    // A selected node may have its deselection held back by HoldsDeselection until a click or a
    // drag is known; an unselected node, or one not held, toggles at once.
    if (!node->Selected() || !HoldsDeselection(*node, line)) ToggleSelection(*node);
    RepaintLine(line);
  }
}

void TreeListControl::ToggleSelection(TreeNode& node) {
  // A node CanSelectItem refuses always ends up unselected, whatever it was.
  node.SetSelected(CanSelectItem(node, node.Data()) != 0 ? !node.Selected() : false);
}

int TreeListControl::HScroll(std::uint32_t command, kit::NativeWindow bar) {
  if (scrollBar_ == nullptr || bar != scrollBar_->Handle()) return 0;
  if (!barShown_) return 1;
  const int current = scrollBar_->Position();
  const std::optional<int> position =
      tree_scroll_position(command & 0xFFFF, current, scrollBar_->RangeEnd(), static_cast<int>((command >> 16) & 0xFFFF));
  if (!position) return 0;
  if (*position != current) {
    scrollBar_->SetPosition(*position);
    // The content moves by the old minus the new position: from 20 to 30 it shifts 10 pixels left.
    listBox_->Scroll(current - scrollBar_->Position());
  }
  return 1;
}

void TreeListControl::AddNode(TreeNode* node) {
  if (root_ == nullptr) {
    root_ = node;
    nodes_.Add(node, nodes_.First());
    return;
  }
  nodes_.Add(node, TreeOrderSuccessor(node));
}

void TreeListControl::RemoveSubtree(TreeNode* node) {
  while (TreeNode* child = node->FirstChild()) RemoveSubtree(child);
  node->SetFirstChild(nullptr);
  // A root stays. A node of a tree that is not shown is in no list.
  if (node->Parent() == nullptr) return;
  if (node->Owner() == &nodes_) nodes_.Subtract(node);
  if (TreeNode* parent = node->Parent()) {
    if (parent->FirstChild() == node) {
      parent->SetFirstChild(node->Next());
    } else {
      TreeNode* before = parent->FirstChild();
      while (before != nullptr && before->Next() != node) before = before->Next();
      if (before != nullptr) before->SetNext(node->Next());
    }
    if (parent->FirstChild() == nullptr) parent->SetFlags(parent->Flags() | TreeNodeFlagLeaf);
  }
  delete node;
}

TreeNode* TreeListControl::FindNode(std::int32_t id, std::int32_t data) const { return FindInTree(root_, id, data); }

// Both id and data must match; siblings are tried in order, each with its subtree before the next.
TreeNode* TreeListControl::FindInTree(TreeNode* node, std::int32_t id, std::int32_t data) {
  for (; node != nullptr; node = node->Next()) {
    if (node->Id() == id && node->Data() == data) return node;
    if (TreeNode* found = FindInTree(node->FirstChild(), id, data)) return found;
  }
  return nullptr;
}

TreeNode* TreeListControl::NodeAtLine(int index) const {
  if (index <= 0) return root_;
  return static_cast<TreeNode*>(nodes_.Get(index));
}

TreeNode* TreeListControl::SelectedNode() const {
  const int line = listBox_ != nullptr ? listBox_->CurrentSelection() : -1;
  if (line < 0) return root_;
  return NodeAtLine(static_cast<int>(listBox_->ItemData(line)));
}

int TreeListControl::LineOf(const TreeNode* node) const { return node != nullptr ? nodes_.Index(node) : -1; }

int TreeListControl::LineAtScreen(kit::Point screen) const {
  if (listBox_ == nullptr) return -1;
  const kit::Region rect = listBox_->WindowRect();
  // Example: top index 3, a point 40 pixels below the box's top and 16-pixel lines give 3 + 40 /
  // 16 = 5; an item height of 0 counts as 1.
  return listBox_->TopIndex() + (screen.y - rect.top) / std::max(listBox_->ItemHeight(), 1);
}

void TreeListControl::RepaintLine(int) {
  if (listBox_ != nullptr) listBox_->Invalidate();
}

TreeNode* TreeListControl::NextNode(bool restart) const {
  // The walk's place is kept in function statics shared by every tree list; true starts it at the
  // root, then each call returns the next node in tree order and finally null.
  static const TreeNode* position = nullptr;
  static bool walking = false;
  if (restart) walking = false;
  if (!walking) {
    walking = true;
    position = root_;
  } else if (position != nullptr) {
    position = TreeOrderNext(position);
  }
  return const_cast<TreeNode*>(position);
}

int TreeListControl::visible_count(const TreeNode* node) {
  if (node == nullptr) return 0;
  // A collapsed node counts as one line whatever lies below it; an expanded one adds its
  // children's counts.
  if (!node->Expanded()) return 1;
  int count = 1;
  for (const TreeNode* child = node->FirstChild(); child != nullptr; child = child->Next()) count += visible_count(child);
  return count;
}
