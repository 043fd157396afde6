/*
 * Builds nodes into their tree: the constructor copies the creator's fields, places the node one
 * level below its parent and appends it after the parent's last child.
 */
#include "console/trees/tree_node.h"

TreeText::TreeText(const char* text) {
  if (text != nullptr) text_ = text;
}

void TreeText::SetText(const char* text) {
  if (text != nullptr) {
    text_ = text;
  } else {
    text_.reset();
  }
}

TreeNode::TreeNode(TreeNode* parent, const char* text, const TreeNodeInit& init, std::int32_t value)
    : TreeText(text), parent_(parent), value_(value) {
  id_ = init.id;
  data_ = init.data;
  extra_ = init.extra;
  bitmap_ = init.bitmap;
  parentId_ = init.parentId;
  flags_ |= init.flags;
  if (init.secondText != nullptr) secondText_ = init.secondText;
  depth_ = parent != nullptr ? static_cast<std::uint8_t>(parent->depth_ + 1) : 0;
  if (parent == nullptr) return;
  if (parent->firstChild_ == nullptr) {
    parent->firstChild_ = this;
  } else {
    parent->firstChild_->AppendSibling(this);
  }
}

// Walks the whole sibling chain from this node, so each append costs one step per sibling already
// linked.
void TreeNode::AppendSibling(TreeNode* node) {
  TreeNode* last = this;
  while (last->nextSibling_ != nullptr) last = last->nextSibling_;
  last->nextSibling_ = node;
}
