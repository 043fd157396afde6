// Where the tree lists draw each part of a line, as pure functions of the line's depth, the
// indent (I), the line height (H) and the horizontal scroll offset (s, 0 or minus the scroll
// bar's position). Every x is in the list box's client area; top is the line's top.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/kit/types.h"

struct TreeMetrics {
  int indent = 16;      // I
  int lineHeight = 16;  // H
  int scroll = 0;       // s
};

// The text of a node at depth d: x = (I - H) / 2 + I x d + H + s + 4, y = top + 2.
kit::Point tree_text_origin(const TreeMetrics& m, int depth, int top);
// The picture of a node: x = max((I - min(w, H)) / 2, 0) + I x d + s, y = top + max((H - h) / 2, 0).
kit::Point tree_picture_origin(const TreeMetrics& m, int depth, int top, int width, int height);
// The x of the vertical connector that runs through the lines of a node at depth d > 0 (and of
// its subtree when it has a next sibling): (d - 1) x I + I / 2 + s.
int tree_connector_x(const TreeMetrics& m, int depth);
// The centre of a node's expand box: (connector x, top + H / 2).
kit::Point tree_box_centre(const TreeMetrics& m, int depth, int top);
// How wide a line of a node is, for the horizontal scroll bar: text width + d x I + (I - H) / 2
// + H + 4 (without the scroll offset).
int tree_line_width(const TreeMetrics& m, int depth, int textWidth);
// The x range a click must hit to toggle a node: from 5 pixels left of its box centre to 5
// pixels right of the end of its text.
struct TreeHitRange {
  int left = 0;
  int right = 0;
};
TreeHitRange tree_hit_range(const TreeMetrics& m, int depth, int textWidth);

// A 1-pixel line of the connector drawing.
struct TreeSegment {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const TreeSegment&) const = default;
};
// The connector lines of one line: a vertical line through the whole line for every ancestor
// (at its depth, given in ancestorsWithNext) that has a next sibling; for the node itself a
// vertical line from the top down to the bottom when it has a next sibling, else to the middle,
// and a horizontal line at the middle from the connector to I x d + s. None for the root.
std::vector<TreeSegment> tree_connectors(const TreeMetrics& m, int depth, int top, bool hasNextSibling,
                                         const std::vector<int>& ancestorsWithNext);

// The new position of the horizontal scroll bar for a scroll code (SB_*): line steps of 10,
// page steps of 50, both ends, and the released thumb's position; none for any other code (the
// thumb being dragged included).
std::optional<int> tree_scroll_position(std::uint32_t code, int current, int rangeEnd, int thumb);
