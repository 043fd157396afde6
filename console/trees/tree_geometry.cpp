/*
 * Computes, without touching any window, where a tree line's text, picture, connector lines and
 * expand box go, the x range a click must hit and where the horizontal scroll bar moves;
 * TreeListControl calls these with its TreeMetrics when drawing, laying out and hit-testing lines.
 */
#include "console/trees/tree_geometry.h"

#include <algorithm>

#include "platform/kit/event_codes.h"

kit::Point tree_text_origin(const TreeMetrics& m, int depth, int top) {
  // With I = H = 16, s = 0 and depth 2: 0 + 32 + 16 + 0 + 4 = 52, so the text starts to the right
  // of the picture's H-wide cell.
  return kit::Point{(m.indent - m.lineHeight) / 2 + m.indent * depth + m.lineHeight + m.scroll + 4, top + 2};
}

kit::Point tree_picture_origin(const TreeMetrics& m, int depth, int top, int width, int height) {
  const int x = std::max((m.indent - std::min(width, m.lineHeight)) / 2, 0) + m.indent * depth + m.scroll;
  return kit::Point{x, top + std::max((m.lineHeight - height) / 2, 0)};
}

// At depth 2 with I = 16 this is 16 + 8 = 24, the middle of the parent's indent column; at depth 0
// it would be negative, which is why tree_connectors draws nothing for the root.
int tree_connector_x(const TreeMetrics& m, int depth) { return (depth - 1) * m.indent + m.indent / 2 + m.scroll; }

kit::Point tree_box_centre(const TreeMetrics& m, int depth, int top) {
  return kit::Point{tree_connector_x(m, depth), top + m.lineHeight / 2};
}

int tree_line_width(const TreeMetrics& m, int depth, int textWidth) {
  return textWidth + depth * m.indent + (m.indent - m.lineHeight) / 2 + m.lineHeight + 4;
}

TreeHitRange tree_hit_range(const TreeMetrics& m, int depth, int textWidth) {
  // Example: depth 2, I = H = 16 and a text 40 wide give 19 to 52 + 40 + 5 = 97.
  return TreeHitRange{tree_connector_x(m, depth) - 5, tree_text_origin(m, depth, 0).x + textWidth + 5};
}

std::vector<TreeSegment> tree_connectors(const TreeMetrics& m, int depth, int top, bool hasNextSibling,
                                         const std::vector<int>& ancestorsWithNext) {
  std::vector<TreeSegment> lines;
  if (depth <= 0) return lines;
  const int bottom = top + m.lineHeight;
  for (int ancestorDepth : ancestorsWithNext) {
    const int x = tree_connector_x(m, ancestorDepth);
    lines.push_back({x, top, x, bottom});
  }
  const int x = tree_connector_x(m, depth);
  const int middle = top + m.lineHeight / 2;
  lines.push_back({x, top, x, hasNextSibling ? bottom : middle});
  lines.push_back({x, middle, m.indent * depth + m.scroll, middle});
  return lines;
}

std::optional<int> tree_scroll_position(std::uint32_t code, int current, int rangeEnd, int thumb) {
  switch (code) {
    // Steps are clamped at 0 and rangeEnd: from 5, a line left gives 0, not -5.
    case kit::SB_LINELEFT: return std::max(current - 10, 0);
    case kit::SB_LINERIGHT: return std::min(current + 10, rangeEnd);
    case kit::SB_PAGELEFT: return std::max(current - 50, 0);
    case kit::SB_PAGERIGHT: return std::min(current + 50, rangeEnd);
    case kit::SB_THUMBPOSITION: return thumb;
    case kit::SB_LEFT: return 0;
    case kit::SB_RIGHT: return rangeEnd;
    default: return std::nullopt;
  }
}
