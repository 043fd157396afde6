// The nodes of a tree list: where a node enters the list's tree order, what removing a subtree
// leaves behind, and the texts a node keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console/trees/tree_fixture.h"
#include "tests/platform/kit/kit_fixture.h"

namespace {

class TreeNodeTest : public KitTest {
 protected:
  TreeNodeTest() {
    owner = new TreeOwnerWindow(kit::Region{0, 0, 399, 299});
    list = &owner->AddList(kit::Region{10, 10, 209, 209});
    windows->Add(owner);
    owner->CreateLists();
  }
  // The ids of the lines, in list order.
  std::vector<int> Lines() const {
    std::vector<int> ids;
    for (int i = 0; i < list->LineCount(); ++i) ids.push_back(list->NodeAtLine(i)->Id());
    return ids;
  }
  bool Add(int id, int parent, std::uint16_t flags = TreeNodeFlagLeaf) {
    return list->AddItem(id, 0, parent, ("item " + std::to_string(id)).c_str(), 116, flags, 0) == 1;
  }
  // The subtree of the item removed; false when there is no such item.
  bool Remove(int id) {
    TreeNode* node = list->FindNode(id, 0);
    if (node == nullptr) return false;
    list->RemoveSubtree(node);
    list->Refresh();
    return true;
  }

  TreeOwnerWindow* owner;
  TestTreeList* list;
};

TEST_F(TreeNodeTest, NodesEnterTheListBeforeTheirSuccessorInTreeOrder) {
  ASSERT_TRUE(Add(TreeRootId, TreeRootId, 3));
  ASSERT_TRUE(Add(1, TreeRootId, 4));
  ASSERT_TRUE(Add(2, TreeRootId, 4));
  ASSERT_TRUE(Add(21, 2));
  // Children of the first branch go before the second branch, behind their elder siblings.
  ASSERT_TRUE(Add(11, 1));
  ASSERT_TRUE(Add(12, 1));
  ASSERT_TRUE(Add(22, 2));
  EXPECT_EQ(Lines(), (std::vector<int>{TreeRootId, 1, 11, 12, 2, 21, 22}));
  EXPECT_EQ(list->ListBox()->Count(), 7);
  EXPECT_EQ(list->FindNode(12, 0)->Depth(), 2);
  EXPECT_EQ(list->FindNode(1, 0)->FirstChild()->Next()->Id(), 12);
  // The parents lost their leaf flag when their first child came.
  EXPECT_FALSE(list->FindNode(1, 0)->IsLeaf());

  // Refused: a second root, an existing (id, data), an unknown parent.
  EXPECT_FALSE(Add(TreeRootId, TreeRootId));
  EXPECT_FALSE(Add(11, 1));
  EXPECT_FALSE(Add(30, 77));
  EXPECT_EQ(list->AddItem(11, 5, 1, "same id, other data", 116, TreeNodeFlagLeaf, 0), 1);
}

TEST_F(TreeNodeTest, RemovingASubtreeUnlinksItAndLeavesTheLeafFlagOnAChildlessParent) {
  ASSERT_TRUE(Add(TreeRootId, TreeRootId, 3));
  for (int id : {1, 2}) ASSERT_TRUE(Add(id, TreeRootId, 4));
  for (int id : {11, 12, 13}) ASSERT_TRUE(Add(id, 1));
  ASSERT_TRUE(Add(21, 2));

  // One of several children: the parent keeps its children and no leaf flag.
  ASSERT_TRUE(Remove(12));
  EXPECT_EQ(Lines(), (std::vector<int>{TreeRootId, 1, 11, 13, 2, 21}));
  EXPECT_FALSE(list->FindNode(1, 0)->IsLeaf());
  EXPECT_EQ(list->FindNode(11, 0)->Next()->Id(), 13);

  // The only child: the parent becomes a leaf.
  ASSERT_TRUE(Remove(21));
  EXPECT_TRUE(list->FindNode(2, 0)->IsLeaf());

  // A whole branch goes with its children.
  ASSERT_TRUE(Remove(1));
  EXPECT_EQ(Lines(), (std::vector<int>{TreeRootId, 2}));
  EXPECT_EQ(list->FindNode(11, 0), nullptr);
  EXPECT_FALSE(Remove(11));

  // The root stays, without children, as a leaf.
  ASSERT_TRUE(Remove(TreeRootId));
  EXPECT_EQ(Lines(), (std::vector<int>{TreeRootId}));
  EXPECT_EQ(list->Root()->FirstChild(), nullptr);
  EXPECT_TRUE(list->Root()->IsLeaf());
  // And takes children again.
  ASSERT_TRUE(Add(3, TreeRootId));
  EXPECT_FALSE(list->Root()->IsLeaf());
  EXPECT_EQ(Lines(), (std::vector<int>{TreeRootId, 3}));
}

TEST(TreeNode, KeepsCopiesOfItsTexts) {
  std::string text = "Array 0";
  TreeNodeInit init;
  init.id = 2;
  TreeNode node(nullptr, text.c_str(), init, 2);
  text = "changed";
  EXPECT_STREQ(node.Text(), "Array 0");
  EXPECT_EQ(node.SecondText(), nullptr);
  node.SetText("Array 0 with a much longer label");
  EXPECT_STREQ(node.Text(), "Array 0 with a much longer label");
  node.SetText(nullptr);
  EXPECT_EQ(node.Text(), nullptr);

  init.secondText = "kept";
  init.flags = 0x1002;
  TreeNode child(&node, nullptr, init, 2);
  EXPECT_STREQ(child.SecondText(), "kept");
  EXPECT_EQ(child.Depth(), 1);
  EXPECT_TRUE(child.IsLeaf());
  EXPECT_EQ(node.FirstChild(), &child);
}

}  // namespace
