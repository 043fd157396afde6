// DragTreeList: the tree list between which the user drags drives (the channel drive lists and
// the configuration trees). It handles its owner window's messages, lets leaf items be
// selected, follows a drag with the left button across the owner's lists (mouse capture for
// the owner, cursor 101 for one drive, 102 for several, "no" over a refusing place) and leaves
// six decisions to each kind of list: what opens an item, what may be dragged, what accepts a
// drop, what may be selected, what a right click does and what a drop does.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/trees/tree_list_control.h"
#include "platform/kit/format.h"
#include "platform/kit/types.h"

namespace kit {
class LanguageModule;
class UI_WINDOW_OBJECT;
}

class DragTreeList;

// The window that holds tree lists: the main window, or the wizard for its own lists.
class DragTreeOwner {
 public:
  virtual ~DragTreeOwner() = default;
  // The window whose messages the lists receive and which holds the capture during a drag.
  virtual kit::UI_WINDOW_OBJECT& DragWindow() = 0;
  // The list whose list box lies under a screen point, or none (the owner's message 3020).
  virtual DragTreeList* TreeAtPoint(kit::Point screen) = 0;
  // The drives selected over all the owner's channel lists.
  virtual int SelectedDriveCount() = 0;
  // The program's numbered strings (the item texts).
  virtual const kit::LanguageModule& Language() = 0;
  // Shows message n (an information box with OK).
  virtual void ShowMessage(int message) = 0;
};

// A selected item: (id, data).
struct SelectedTreeItem {
  std::int32_t id = 0;
  std::int32_t data = 0;
  bool operator==(const SelectedTreeItem&) const = default;
};

// The root of every list built on DragTreeList has this id.
inline constexpr std::int32_t TreeRootId = 199;

class DragTreeList : public TreeListControl {
 public:
  // rect: x1, y1, x2, y2 of the list inside its owner's client area.
  DragTreeList(DragTreeOwner& owner, const TreeListStyle& style, const kit::Region& rect);
  ~DragTreeList() override;

  // What each kind of list decides.
  virtual int OpenItem(std::int32_t id, std::int32_t data, std::int32_t extra) = 0;
  virtual int CanStartDrag() = 0;
  virtual int AcceptsDrop(DragTreeList& source, std::int32_t id, std::int32_t data) = 0;
  virtual int IsSelectable(std::int32_t id, std::int32_t data) = 0;
  virtual int ItemMenu(std::int32_t id, std::int32_t data, std::int32_t extra) = 0;
  virtual int Drop(DragTreeList& source) = 0;

  // 0 when id is the root's and a root exists, when (id, data) exists, or when no item has
  // the parent id. The parent loses its leaf flag; the list is refreshed.
  int AddItem(std::int32_t id, std::int32_t data, std::int32_t parentId, const char* text, std::int32_t bitmap,
              std::uint16_t flags, std::int32_t extra);
  int SetItemBitmap(std::int32_t id, std::int32_t bitmap, std::int32_t data);
  int SetItemText(std::int32_t id, const char* text, std::int32_t data);
  int GetItemText(std::int32_t id, std::string& text, std::int32_t data) const;
  void DeselectItem(std::int32_t id, std::int32_t data);
  // The selected leaf items in list order.
  std::vector<SelectedTreeItem> SelectedItems() const;
  void Refresh() { Refill(); }
  // Deletes every item below the root.
  void Clear();

  // A message of the owner window: 1 or 0 when handled, -1 when not.
  int WindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

  int ActivateItem(int line, TreeNode& node) override;
  // A left press on a selected item keeps it selected: the drag that may follow carries it.
  // A press that starts no drag, or ends where it began, deselects it as a click does.
  bool HoldsDeselection(const TreeNode& node, int line) override;
  int CanSelectItem(TreeNode& node, std::int32_t data) override;
  int LoadItemBitmap(const TreeNode& node) override;

  int OwnerValue() const { return ownerValue_; }
  int EditFlags() const { return editFlags_; }
  void SetEditFlags(int flags) { editFlags_ = flags; }
  const kit::Region& Rect() const { return rect_; }
  bool Dragging() const { return dragging_; }
  bool DragLeft() const { return dragLeft_; }
  DragTreeOwner& Owner() const { return owner_; }

 protected:
  // Language string n formatted with the arguments.
  std::string Text(int number, std::initializer_list<kit::FormatArg> args = {}) const;
  // Puts an event for the owner at the end of the kit's queue: type, A, B and the record
  // {channel or A, id, data, extra} where the receiver takes one.
  static void Post(int type, std::int32_t a, std::int32_t b, const std::array<std::int32_t, 4>& record = {});

  int ownerValue_ = 0;
  int secondValue_ = 0;
  int editFlags_ = 0;

 private:
  // A left press at a screen point starts a drag when it may; the moves and the release
  // then reach WindowProc as the owner's mouse messages while it holds the capture.
  void BeginDrag(kit::Point screen);
  // The drag followed to a screen point, unless it is there already. A move reads where the
  // pointer is now: the input queue keeps one move at a time, so a message's own point may be
  // older than the pointer's place.
  void FollowTo(kit::Point screen);
  void TrackDrag(kit::Point screen);
  void EndDrag();
  // The held deselection done (a click) or dropped (a drag).
  void SettleHeldDeselection(bool click);
  void RightClick(kit::Point screen);
  // Makes the line under a screen point current, leaving the selection as it is.
  void MakeLineCurrentAt(kit::Point screen);
  kit::Point OwnerToScreen(std::intptr_t lParam) const;
  TreeNode* FindParent(std::int32_t parentId) const;

  DragTreeOwner& owner_;
  kit::Region rect_;
  bool dragLeft_ = false;
  // The drag in progress.
  bool dragging_ = false;
  int dragCount_ = 0;
  bool accepted_ = false;
  DragTreeList* target_ = nullptr;
  kit::Point lastPoint_;
  // The selected item a press left selected until it is known to be a click or a drag.
  struct HeldDeselection {
    std::int32_t id = 0;
    std::int32_t data = 0;
    int line = -1;
  };
  std::optional<HeldDeselection> held_;
};
