// The elements of the console's tree lists: TreeText, a kit list element that owns a line's
// text and its identification, and TreeNode, a node of one tree with its links to parent,
// children and siblings. The tree list control keeps every node of its tree in one kit list in
// tree order; the lists built on it create and delete the nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/kit/kit_list.h"

// The node has no child to show: no expand box, and a double click opens it.
inline constexpr std::uint16_t TreeNodeFlagLeaf = 0x1000;
// The low bits of the flags: the creator's item kind.
inline constexpr std::uint16_t TreeNodeKindMask = 0x0007;

// What a creator fills to build a node.
struct TreeNodeInit {
  std::int32_t id = 0;
  std::int32_t parentId = 0;
  std::int32_t data = 0;
  std::int32_t extra = 0;
  std::int32_t bitmap = 0;
  const char* secondText = nullptr;  // may be none
  std::uint16_t flags = 0;           // ORed into the node's flags
};

class TreeText : public kit::KitElement {
 public:
  // A copy of the text, or none.
  explicit TreeText(const char* text);

  const char* Text() const { return text_ ? text_->c_str() : nullptr; }
  void SetText(const char* text);
  std::int32_t Id() const { return id_; }
  std::int32_t Data() const { return data_; }
  std::int32_t Extra() const { return extra_; }
  std::int32_t Bitmap() const { return bitmap_; }
  void SetBitmap(std::int32_t bitmap) { bitmap_ = bitmap; }
  const char* SecondText() const { return secondText_ ? secondText_->c_str() : nullptr; }
  std::int32_t ParentId() const { return parentId_; }
  bool Selected() const { return selected_ != 0; }
  void SetSelected(bool selected) { selected_ = selected ? 1 : 0; }
  std::uint16_t Flags() const { return flags_; }
  void SetFlags(std::uint16_t flags) { flags_ = flags; }
  bool IsLeaf() const { return (flags_ & TreeNodeFlagLeaf) != 0; }

 protected:
  std::int32_t id_ = 0;
  std::int32_t data_ = 0;
  std::int32_t extra_ = 0;
  std::optional<std::string> text_;
  std::int32_t bitmap_ = 0;
  std::optional<std::string> secondText_;
  std::int32_t selected_ = 0;
  std::int32_t parentId_ = 0;
  std::uint16_t flags_ = 0;
};

class TreeNode : public TreeText {
 public:
  // Links the node as the last child of `parent`; without a parent it is a root. It does not
  // enter the tree list control's node list (TreeListControl::AddNode does) and does not
  // clear the parent's leaf flag (the creator does).
  TreeNode(TreeNode* parent, const char* text, const TreeNodeInit& init, std::int32_t value);

  int Depth() const { return depth_; }
  bool Expanded() const { return expanded_ != 0; }
  TreeNode* Parent() const { return parent_; }
  TreeNode* FirstChild() const { return firstChild_; }
  TreeNode* Next() const { return nextSibling_; }
  void SetNext(TreeNode* next) { nextSibling_ = next; }
  void SetFirstChild(TreeNode* child) { firstChild_ = child; }
  std::int32_t Value() const { return value_; }

 private:
  void AppendSibling(TreeNode* node);

  std::uint8_t depth_ = 0;
  std::int32_t expanded_ = 1;
  TreeNode* parent_ = nullptr;
  TreeNode* firstChild_ = nullptr;
  TreeNode* nextSibling_ = nullptr;
  std::int32_t value_ = 0;
};
