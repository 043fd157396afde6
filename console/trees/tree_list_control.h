// TreeListControl: one tree of TreeNodes shown as an owner-drawn list box with one line per
// node (indentation by depth, connector lines, an expand box, a picture and the text, white on
// black while selected) and a horizontal scroll bar of its own when the widest line does not
// fit. The lists built on it (DragTreeList and its kinds) add and remove the nodes and refill
// the list box after every change. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/trees/tree_geometry.h"
#include "console/trees/tree_node.h"
#include "platform/kit/backend.h"
#include "platform/kit/display.h"
#include "platform/kit/kit_list.h"

namespace kit {
class UI_WINDOW_OBJECT;
}

// Line height of every tree list.
inline constexpr int TreeLineHeight = 16;

// Given to the constructor; only the size code changes the control (0: 16-pixel lines).
struct TreeListStyle {
  std::uint16_t sizeCode = 0;
  std::uint16_t second = 0;
  std::uint16_t mode = 0;
  std::uint16_t fourth = 0;
};

class TreeListControl {
 public:
  TreeListControl(const TreeListStyle& style, int defaultBitmap, int collapsedBitmap, int expandedBitmap);
  virtual ~TreeListControl();
  TreeListControl(const TreeListControl&) = delete;
  TreeListControl& operator=(const TreeListControl&) = delete;

  // A double click on a line; 0 means not handled (the control then fails).
  virtual int ActivateItem(int line, TreeNode& node) = 0;
  // Whether the node may be selected.
  virtual int CanSelectItem(TreeNode& node, std::int32_t data) = 0;
  // The bitmap number of a line's picture; 0 for none (the default picture is drawn).
  virtual int LoadItemBitmap(const TreeNode& node) = 0;

  // Creates the list box and the scroll bar in `owner`'s native window at (x, y). False when
  // the owner has no native window yet.
  bool CreateWindows(kit::UI_WINDOW_OBJECT& owner, int x, int y);
  void Layout(int x, int y, int width, int height);
  // Layout at the list box's present position.
  void Relayout(int width, int height);
  // Draws one line (the list box's draw callback); 1 when handled.
  int DrawItem(const kit::ListBoxDrawItem& item);
  // The list box asks for the line height: 16, and the indent becomes one and a half lines.
  int MeasureItem();
  // The list box's notifications (WM_COMMAND's first word: control id and code).
  void ListNotify(std::uint32_t command);
  // WM_HSCROLL for this control's bar; 1 when handled.
  int HScroll(std::uint32_t command, kit::NativeWindow bar);

  void AddNode(TreeNode* node);
  // Deletes the node's subtree; a root keeps itself and loses its children. Also for the nodes
  // of a tree that is not in the list box.
  void RemoveSubtree(TreeNode* node);
  void Refill();
  TreeNode* FindNode(std::int32_t id, std::int32_t data) const;
  TreeNode* SelectedNode() const;
  TreeNode* NodeAtLine(int index) const;
  void RepaintLine(int line);
  int ListBoxId() const { return listBoxId_; }
  kit::NativeListBox* ListBox() const { return listBox_.get(); }
  kit::NativeScrollBar* ScrollBar() const { return scrollBar_.get(); }

  bool Failed() const { return failed_; }
  TreeNode* Root() const { return root_; }
  int LineCount() const { return lineCount_; }
  int Indent() const { return indent_; }
  bool HorizontalBarShown() const { return barShown_; }
  int WidestLine() const { return widest_; }
  const kit::FontSpec& Font() const { return font_; }

  // The nodes of a subtree; every node stays expanded, so all of them.
  static int visible_count(const TreeNode* node);

 protected:
  // The first node (id, data) of the subtree of `node` and its later siblings, depth first.
  static TreeNode* FindInTree(TreeNode* node, std::int32_t id, std::int32_t data);
  // The line whose screen rectangle holds `screen` (past the last line when none).
  int LineAtScreen(kit::Point screen) const;
  // The node's line, -1 when it has none.
  int LineOf(const TreeNode* node) const;
  TreeMetrics Metrics() const;
  // Width of a text in the control's font.
  int TextWidth(const char* text) const;
  // The widest line is measured again at the next layout.
  void ForgetWidestLine() { widest_ = 0; }
  // A click on a selected node would deselect it; answers true when the list keeps it selected
  // for now (a press that may start a drag, which carries the selection as it was).
  virtual bool HoldsDeselection(const TreeNode&, int /*line*/) { return false; }

  TreeNode* root_ = nullptr;
  kit::KitList nodes_;  // every node in tree order; a line's item data is its node's index

 private:
  // restart: begin a new walk; then the root, then each node in tree order, none after the
  // last. One walk at a time in the process.
  TreeNode* NextNode(bool restart) const;
  void FillLines();
  void ToggleSelection(TreeNode& node);
  void DrawPicture(kit::Dc& dc, const TreeNode& node, int depth, int top, const TreeMetrics& m);

  bool failed_ = false;
  int lineHeight_ = TreeLineHeight;
  int lineCount_ = 0;
  kit::FontSpec font_;
  int listBoxId_ = 0;
  int scrollBarId_ = 0;
  int indent_ = TreeLineHeight;
  int defaultBitmap_;
  int collapsedBitmap_;
  int expandedBitmap_;
  kit::Region listRegion_;  // where the list box is, in the owner's client area
  std::unique_ptr<kit::NativeListBox> listBox_;
  std::unique_ptr<kit::NativeScrollBar> scrollBar_;
  bool barShown_ = true;
  int widest_ = 0;
};
