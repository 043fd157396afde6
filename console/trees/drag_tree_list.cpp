/*
 * Implements a tree list that holds items added through AddItem, answers its owner window's
 * messages in WindowProc and carries a left-button drag of selected leaf items from one list to
 * another. A left press reported through WM_PARENTNOTIFY reaches BeginDrag, which captures the
 * mouse for the owner window. WM_MOUSEMOVE feeds FollowTo and TrackDrag, which ask the owner for
 * the list under the pointer and set the cursor. WM_LBUTTONUP, or a button or capture lost during
 * a move, ends in EndDrag, which calls Drop on the accepting list. dragging_, target_, accepted_
 * and held_ carry the drag between these calls, and six pure virtual methods make each kind of
 * list's decisions.
 */
#include "console/trees/drag_tree_list.h"

#include "platform/kit/backend.h"
#include "platform/kit/event.h"
#include "platform/kit/event_codes.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/language.h"
#include "platform/kit/window_object.h"

namespace {

// Mouse key state bit of a mouse message's wParam.
constexpr std::uintptr_t MK_LBUTTON = 0x0001;

// Null when the backend offers no cursor service; the destructor, BeginDrag and EndDrag check for
// that.
kit::CursorService* Cursors() { return kit::CurrentBackend().GetServices().cursor; }

// The first node with this id, depth first.
TreeNode* FindById(TreeNode* node, std::int32_t id) {
  // Walks the sibling chain and descends into each node's children before moving on, so the first
  // match in tree order wins; only the id is compared, unlike FindNode, which also needs data.
  for (; node != nullptr; node = node->Next()) {
    if (node->Id() == id) return node;
    if (TreeNode* found = FindById(node->FirstChild(), id)) return found;
  }
  return nullptr;
}

}  // namespace

// The base gets 103, 104 and 105 as the default picture and the collapsed and expanded box
// pictures; rect_ is kept for creating and laying out the list box later.
DragTreeList::DragTreeList(DragTreeOwner& owner, const TreeListStyle& style, const kit::Region& rect)
    : TreeListControl(style, 103, 104, 105), owner_(owner), rect_(rect) {}

DragTreeList::~DragTreeList() {
  // A list that goes during a drag does not leave the mouse captured.
  if (dragging_) {
    if (kit::CursorService* cursor = Cursors()) {
      cursor->SetCursor(kit::CursorShape::Arrow);
      cursor->Release();
    }
  }
}

std::string DragTreeList::Text(int number, std::initializer_list<kit::FormatArg> args) const {
  return kit::Sprintf(owner_.Language().String(static_cast<std::uint32_t>(number)), args);
}

void DragTreeList::Post(int type, std::int32_t a, std::int32_t b, const std::array<std::int32_t, 4>& record) {
  kit::EventManager* events = kit::EventManager::Current();
  // Without a current event manager the event is dropped and the caller is not told.
  if (events == nullptr) return;
  kit::KitEvent event(type, a, b);
  event.record = record;
  events->Put(event);
}

// The parent is found by id alone, so when several nodes share an id the first in depth-first
// order becomes the parent.
TreeNode* DragTreeList::FindParent(std::int32_t parentId) const { return FindById(root_, parentId); }

int DragTreeList::AddItem(std::int32_t id, std::int32_t data, std::int32_t parentId, const char* text,
                          std::int32_t bitmap, std::uint16_t flags, std::int32_t extra) {
  // A root may only be added while the list is empty, and while it is empty only the root may be
  // added; each refusal returns 0 and adds nothing.
  if (id == TreeRootId && root_ != nullptr) return 0;
  if (FindNode(id, data) != nullptr) return 0;
  TreeNode* parent = nullptr;
  if (root_ != nullptr) {
    parent = FindParent(parentId);
    if (parent == nullptr) return 0;
  } else if (id != TreeRootId) {
    return 0;
  }
  TreeNodeInit init;
  init.id = id;
  init.parentId = parentId;
  init.data = data;
  init.extra = extra;
  init.bitmap = bitmap;
  init.flags = flags;
  auto* node = new TreeNode(parent, text, init, id);
  AddNode(node);
  // Clearing the leaf flag makes the parent a branch, which SelectedItems and ActivateItem then
  // ignore and DrawItem gives an expand box.
  if (parent != nullptr) parent->SetFlags(parent->Flags() & ~TreeNodeFlagLeaf);
  Refresh();
  return 1;
}

int DragTreeList::SetItemBitmap(std::int32_t id, std::int32_t bitmap, std::int32_t data) {
  TreeNode* node = FindNode(id, data);
  if (node == nullptr) return 0;
  node->SetBitmap(bitmap);
  // LineOf gives the node's index in the node list, but RepaintLine ignores it and invalidates the
  // whole list box.
  RepaintLine(LineOf(node));
  return 1;
}

int DragTreeList::SetItemText(std::int32_t id, const char* text, std::int32_t data) {
  TreeNode* node = FindNode(id, data);
  if (node == nullptr) return 0;
  const int before = TextWidth(node->Text());
  node->SetText(text);
  const int after = TextWidth(node->Text());
  // A narrower text may let the horizontal bar go, a wider one may need it.
  if ((HorizontalBarShown() && after < before) || (!HorizontalBarShown() && after > before)) {
    // Layout recomputes the widest line only when it is 0, so it is forgotten first; a line that
    // grows past the room beside the vertical scroll bar then makes the bar appear.
    ForgetWidestLine();
    Layout(rect_.left, rect_.top, rect_.Width(), rect_.Height());
  } else {
    RepaintLine(LineOf(node));
  }
  return 1;
}

int DragTreeList::GetItemText(std::int32_t id, std::string& text, std::int32_t data) const {
  const TreeNode* node = FindNode(id, data);
  if (node == nullptr || node->Text() == nullptr) return 0;
  text = node->Text();
  return 1;
}

void DragTreeList::DeselectItem(std::int32_t id, std::int32_t data) {
  TreeNode* node = FindNode(id, data);
  if (node == nullptr) return;
  node->SetSelected(false);
  RepaintLine(LineOf(node));
}

std::vector<SelectedTreeItem> DragTreeList::SelectedItems() const {
  std::vector<SelectedTreeItem> items;
  // The node list's order is the line order; only leaves are kept, so a branch's selection flag
  // never reaches the result.
  for (kit::KitElement* element = nodes_.First(); element != nullptr; element = element->Next()) {
    const auto* node = static_cast<const TreeNode*>(element);
    if (node->IsLeaf() && node->Selected()) items.push_back({node->Id(), node->Data()});
  }
  return items;
}

void DragTreeList::Clear() {
  // RemoveSubtree deletes the root's descendants but keeps the root, so AddItem still refuses a
  // second root afterwards.
  if (root_ != nullptr) RemoveSubtree(root_);
  Refresh();
}

int DragTreeList::ActivateItem(int, TreeNode& node) {
  // Returns 1 in every case, because ListNotify marks the list failed when ActivateItem returns 0.
  if (!node.IsLeaf()) return 1;
  // The first double click on a leaf after a drag that passed over no list is swallowed, and the
  // flag is cleared.
  if (dragLeft_) {
    dragLeft_ = false;
    return 1;
  }
  OpenItem(node.Id(), node.Data(), node.Extra());
  return 1;
}

int DragTreeList::CanSelectItem(TreeNode& node, std::int32_t data) { return IsSelectable(node.Id(), data); }

bool DragTreeList::HoldsDeselection(const TreeNode& node, int line) {
  kit::CursorService* cursor = Cursors();
  // Only while the left button is still down can the press become a drag; otherwise ListNotify
  // toggles the item at once.
  if (cursor == nullptr || !cursor->LeftButtonDown()) return false;
  held_ = HeldDeselection{node.Id(), node.Data(), line};
  return true;
}

void DragTreeList::SettleHeldDeselection(bool click) {
  if (!held_) return;
  const HeldDeselection held = *held_;
  held_.reset();
  if (click) DeselectItem(held.id, held.data);
}

int DragTreeList::LoadItemBitmap(const TreeNode& node) { return node.Bitmap(); }

kit::Point DragTreeList::OwnerToScreen(std::intptr_t lParam) const {
  // lParam packs the client point as two signed 16-bit words, x low and y high, so points left of
  // or above the client area stay negative; without a peer the client point is returned unchanged.
  const kit::Point client{static_cast<std::int16_t>(lParam & 0xFFFF), static_cast<std::int16_t>((lParam >> 16) & 0xFFFF)};
  kit::Peer* peer = owner_.DragWindow().GetPeer();
  return peer != nullptr ? peer->ClientToScreen(client) : client;
}

int DragTreeList::WindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kit::WM_CREATE:
      CreateWindows(owner_.DragWindow(), rect_.left, rect_.top);
      return 0;
    case kit::WM_SIZE:
      Layout(rect_.left, rect_.top, rect_.Width(), rect_.Height());
      return 0;
    case kit::WM_MEASUREITEM:
      if (static_cast<int>(wParam) != ListBoxId() || ListBox() == nullptr) return -1;
      MeasureItem();
      return 1;
    case kit::WM_COMMAND:
      if (static_cast<int>(wParam & 0xFFFF) != ListBoxId() || ListBox() == nullptr) return -1;
      ListNotify(static_cast<std::uint32_t>(wParam));
      return 0;
    case kit::WM_HSCROLL:
    case kit::WM_VSCROLL:
      // HScroll acts only when lParam is this list's own scroll bar; -1 is returned either way, so
      // the owner can pass the message on to its other lists.
      HScroll(static_cast<std::uint32_t>(wParam), static_cast<kit::NativeWindow>(lParam));
      return -1;
    case kit::WM_PARENTNOTIFY: {
      const std::uint32_t press = static_cast<std::uint32_t>(wParam & 0xFFFF);
      if ((press != kit::WM_LBUTTONDOWN && press != kit::WM_RBUTTONDOWN) || ListBox() == nullptr) return -1;
      const kit::Point screen = OwnerToScreen(lParam);
      if (!ListBox()->WindowRect().Contains(screen)) return -1;
      if (press == kit::WM_LBUTTONDOWN) {
        BeginDrag(screen);
      } else {
        RightClick(screen);
      }
      return 0;
    }
    case kit::WM_MOUSEMOVE:
      if (!dragging_) return -1;
      // With the capture gone to another window the owner gets no button-up, so without this check
      // the drag would stay open.
      if ((wParam & MK_LBUTTON) == 0 || Cursors()->Captured() != owner_.DragWindow().Handle()) {
        // The button went up, or the capture went, without a release reaching the owner.
        EndDrag();
      } else {
        FollowTo(Cursors()->CursorPosition());
      }
      return 0;
    case kit::WM_LBUTTONUP:
      if (!dragging_) return -1;
      // The drop goes where the button went up, though no move may have reported that place;
      // a busy program handles the release late, when the pointer may have gone on.
      FollowTo(OwnerToScreen(lParam));
      EndDrag();
      return 0;
    default:
      return -1;
  }
}

void DragTreeList::BeginDrag(kit::Point screen) {
  kit::CursorService* cursor = Cursors();
  // The start area is the list box's window rectangle less the vertical scroll bar's width on the
  // right, extended one line below, so a press on that scroll bar starts no drag.
  kit::Region area = ListBox()->WindowRect();
  area.right -= kit::CurrentBackend().ScrollBarWidth();
  area.bottom += ListBox()->ItemHeight();
  if (cursor == nullptr || dragging_ || !area.Contains(screen) || CanStartDrag() == 0 || SelectedItems().empty()) {
    // No drag: the press was a click.
    SettleHeldDeselection(true);
    return;
  }
  // The drive count is read once, at the start, and picks the one-drive or several-drives cursor
  // for the whole drag; 0 or 1 gives the one-drive cursor.
  dragCount_ = owner_.SelectedDriveCount();
  accepted_ = false;
  target_ = nullptr;
  lastPoint_ = screen;
  dragging_ = true;
  // The button may have gone up before the press was handled: the release, queued after the
  // press, ends the drag where it was made.
  cursor->Capture(owner_.DragWindow().Handle());
}

void DragTreeList::FollowTo(kit::Point screen) {
  if (screen == lastPoint_) return;
  lastPoint_ = screen;
  TrackDrag(screen);
}

void DragTreeList::TrackDrag(kit::Point screen) {
  kit::CursorService* cursor = Cursors();
  DragTreeList* target = owner_.TreeAtPoint(screen);
  target_ = target;
  if (target == nullptr) {
    accepted_ = false;
    // The flag outlives the drag until ActivateItem consumes it.
    dragLeft_ = true;
    cursor->SetCursor(kit::CursorShape::No);
    return;
  }
  kit::NativeListBox* box = target->ListBox();
  const int line = box->CurrentSelection();
  const kit::Region lineRect = box->ItemRect(line);
  const kit::Region list = box->WindowRect();
  // When the target has no current line, or the pointer is above or below that line's rectangle
  // (item coordinates shifted by the list box's top), the line under the pointer becomes current.
  if (line < 0 || screen.y < list.top + lineRect.top || screen.y > list.top + lineRect.bottom) {
    target->MakeLineCurrentAt(screen);
  }
  TreeNode* current = target->SelectedNode();
  // The target judges the item on its current line with this list as source; with no current line
  // SelectedNode gives the root, so the root is judged.
  if (current != nullptr && target->AcceptsDrop(*this, current->Id(), current->Data()) != 0) {
    accepted_ = true;
    cursor->SetCursor(dragCount_ <= 1 ? kit::CursorShape::OneDrive : kit::CursorShape::SeveralDrives);
  } else {
    // A refusing item loses its highlight; the drag's own list keeps its selection, which is
    // what the drag carries.
    if (current != nullptr && target != this) target->DeselectItem(current->Id(), current->Data());
    accepted_ = false;
    cursor->SetCursor(kit::CursorShape::No);
  }
}

void DragTreeList::EndDrag() {
  dragging_ = false;
  if (kit::CursorService* cursor = Cursors()) {
    cursor->SetCursor(kit::CursorShape::Arrow);
    cursor->Release();
  }
  // target_ and accepted_ are copied and reset before Drop runs, so Drop finds this list with no
  // drag in progress.
  DragTreeList* target = target_;
  const bool accepted = accepted_;
  target_ = nullptr;
  accepted_ = false;
  if (held_) {
    // Let go on the line it was pressed on, the press was a click after all.
    const kit::Point at = Cursors() != nullptr ? Cursors()->CursorPosition() : lastPoint_;
    // Its own list box decides: the owners name only the lists that take drops.
    const bool own_line =
        ListBox() != nullptr && ListBox()->WindowRect().Contains(at) && LineAtScreen(at) == held_->line;
    // After an accepted drop the held item always stays selected; otherwise it is deselected only
    // when the release is back on the line it was pressed on.
    SettleHeldDeselection(!accepted && own_line);
  }
  if (accepted && target != nullptr) target->Drop(*this);
}

void DragTreeList::MakeLineCurrentAt(kit::Point screen) {
  if (ListBox() == nullptr) return;
  ListBox()->SetCurrentSelection(LineAtScreen(screen));
  ListBox()->Invalidate();
}

void DragTreeList::RightClick(kit::Point screen) {
  MakeLineCurrentAt(screen);
  TreeNode* node = SelectedNode();
  if (node != nullptr) ItemMenu(node->Id(), node->Data(), node->Extra());
}
