// The kit list: order, insertion before an element, taking out, and ownership.
#include <gtest/gtest.h>

#include "platform/kit/kit_list.h"

using namespace kit;

namespace {

// Node is a test element that bumps a shared counter in its destructor, so each test can tell
// exactly when an element was deleted and whether the list or the caller did it.
struct Node : KitElement {
  Node(int v, int* deletions) : value(v), deleted(deletions) {}
  ~Node() override { ++*deleted; }
  int value;
  int* deleted;
};

// Walks from First() along Next() and reads each value; every element must be a Node, because the
// cast is unchecked.
std::vector<int> Values(const KitList& list) {
  std::vector<int> values;
  for (KitElement* e = list.First(); e != nullptr; e = e->Next()) values.push_back(static_cast<Node*>(e)->value);
  return values;
}

}  // namespace

TEST(KitListTest, KeepsOrderInsertsInFrontAndTakesOutWithoutDeleting) {
  int deleted = 0;
  {
    KitList list;
    // Add with a null second argument appends at the end; with an element it inserts before that
    // element. Trace: 1, then 3 gives [1,3]; 2 before 3 gives [1,2,3]; 0 before 1 gives [0,1,2,3].
    auto* a = static_cast<Node*>(list.Add(new Node(1, &deleted), nullptr));
    auto* c = static_cast<Node*>(list.Add(new Node(3, &deleted), nullptr));
    list.Add(new Node(2, &deleted), c);
    list.Add(new Node(0, &deleted), a);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(list.Count(), 4u);
    // Index is zero-based: c is the fourth element, so 3.
    EXPECT_EQ(list.Index(c), 3);
    EXPECT_EQ(list.Get(2), c->Previous());
    // With four elements the valid positions are 0..3, so position 4 gives null.
    EXPECT_EQ(list.Get(4), nullptr);

    EXPECT_EQ(list.Subtract(a), a);
    EXPECT_EQ(a->Owner(), nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(list.Index(a), -1);
    delete a;  // the caller's now
    EXPECT_EQ(deleted, 1);

    delete c;  // an element deleted while in the list leaves it
    EXPECT_EQ(Values(list), (std::vector<int>{0, 2}));
    EXPECT_EQ(list.Last()->Next(), nullptr);
  }
  // a and c were deleted by hand; leaving the scope destroys the list, which deletes the remaining
  // 0 and 2: 1 + 1 + 2 = 4.
  EXPECT_EQ(deleted, 4);  // the list deleted the rest
}

TEST(KitListTest, DestroyDeletesEveryElement) {
  int deleted = 0;
  KitList list;
  for (int v : {5, 1, 4}) list.Add(new Node(v, &deleted), nullptr);
  list.Destroy();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(deleted, 3);
}
