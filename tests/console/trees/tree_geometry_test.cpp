// Where a tree list draws the parts of a line, for the indent of 24 and the line height of 16
// that every tree list uses, with and without a horizontal scroll offset.
#include <gtest/gtest.h>

#include <vector>

#include "console/trees/tree_geometry.h"
#include "platform/kit/event_codes.h"

namespace {

constexpr TreeMetrics kPlain{24, 16, 0};
constexpr TreeMetrics kScrolled{24, 16, -30};
constexpr TreeMetrics kBeforeMeasure{16, 16, 0};  // the indent before the list box asked

TEST(TreeGeometry, PartsOfALine) {
  struct Case {
    TreeMetrics m;
    int depth, top, textWidth;
    kit::Point text, box;
    int connector, lineWidth, hitLeft, hitRight;
  };
  const Case cases[] = {
      // depth 0: the root; its box and connector would lie left of the list
      {kPlain, 0, 0, 40, {24, 2}, {-12, 8}, -12, 64, -17, 69},
      {kPlain, 1, 16, 30, {48, 18}, {12, 24}, 12, 78, 7, 83},
      {kPlain, 3, 48, 0, {96, 50}, {60, 56}, 60, 96, 55, 101},
      {kScrolled, 2, 32, 10, {42, 34}, {6, 40}, 6, 82, 1, 57},
      {kBeforeMeasure, 2, 0, 8, {52, 2}, {24, 8}, 24, 60, 19, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " scroll " << c.m.scroll << " indent " << c.m.indent);
    EXPECT_EQ(tree_text_origin(c.m, c.depth, c.top), c.text);
    EXPECT_EQ(tree_box_centre(c.m, c.depth, c.top), c.box);
    EXPECT_EQ(tree_connector_x(c.m, c.depth), c.connector);
    EXPECT_EQ(tree_line_width(c.m, c.depth, c.textWidth), c.lineWidth);
    const TreeHitRange hit = tree_hit_range(c.m, c.depth, c.textWidth);
    EXPECT_EQ(hit.left, c.hitLeft);
    EXPECT_EQ(hit.right, c.hitRight);
  }
}

TEST(TreeGeometry, PicturesAreCentredInTheIndentAndCutToTheLineHeight) {
  struct Case {
    TreeMetrics m;
    int depth, top, width, height;
    kit::Point at;
  };
  const Case cases[] = {
      {kPlain, 0, 0, 16, 16, {4, 0}},
      {kPlain, 1, 16, 16, 16, {28, 16}},
      {kPlain, 1, 16, 12, 12, {30, 18}},
      {kPlain, 2, 32, 20, 20, {52, 32}},   // larger than a line: no negative offsets
      {kScrolled, 1, 0, 16, 16, {-2, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tree_picture_origin(c.m, c.depth, c.top, c.width, c.height), c.at)
        << "depth " << c.depth << " size " << c.width << "x" << c.height;
  }
}

TEST(TreeGeometry, ConnectorLines) {
  // The root draws none.
  EXPECT_TRUE(tree_connectors(kPlain, 0, 0, false, {}).empty());
  // A child with a next sibling: down through the whole line, and across to its picture.
  EXPECT_EQ(tree_connectors(kPlain, 1, 16, true, {}),
            (std::vector<TreeSegment>{{12, 16, 12, 32}, {12, 24, 24, 24}}));
  // The last child: down to the middle only.
  EXPECT_EQ(tree_connectors(kPlain, 1, 16, false, {}),
            (std::vector<TreeSegment>{{12, 16, 12, 24}, {12, 24, 24, 24}}));
  // Below a parent that has a next sibling, the parent's line runs on through this line.
  EXPECT_EQ(tree_connectors(kPlain, 2, 48, false, {1}),
            (std::vector<TreeSegment>{{12, 48, 12, 64}, {36, 48, 36, 56}, {36, 56, 48, 56}}));
  EXPECT_EQ(tree_connectors(kScrolled, 3, 0, true, {2, 1}),
            (std::vector<TreeSegment>{{6, 0, 6, 16}, {-18, 0, -18, 16}, {30, 0, 30, 16}, {30, 8, 42, 8}}));
}

TEST(TreeGeometry, HorizontalScrollSteps) {
  struct Case {
    std::uint32_t code;
    int current, end, thumb;
    std::optional<int> position;
  };
  const Case cases[] = {
      {kit::SB_LINELEFT, 25, 200, 0, 15},   {kit::SB_LINELEFT, 5, 200, 0, 0},
      {kit::SB_LINERIGHT, 25, 200, 0, 35},  {kit::SB_LINERIGHT, 195, 200, 0, 200},
      {kit::SB_PAGELEFT, 60, 200, 0, 10},   {kit::SB_PAGELEFT, 40, 200, 0, 0},
      {kit::SB_PAGERIGHT, 60, 200, 0, 110}, {kit::SB_PAGERIGHT, 160, 200, 0, 200},
      {kit::SB_THUMBPOSITION, 60, 200, 133, 133},
      {kit::SB_LEFT, 60, 200, 0, 0},        {kit::SB_RIGHT, 60, 200, 0, 200},
      {kit::SB_THUMBTRACK, 60, 200, 90, std::nullopt},
      {9, 60, 200, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tree_scroll_position(c.code, c.current, c.end, c.thumb), c.position) << "code " << c.code << " from " << c.current;
  }
}

}  // namespace
