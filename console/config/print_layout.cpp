/*
 * Splits the text at each line feed, groups the pieces into pages of lines_per_page rows, and
 * repeats the page list for the copies. With collate, whole runs of pages repeat; without it, each
 * page repeats copies times in a row. An empty piece is skipped but keeps its row number, so a
 * page can show a gap.
 */
#include "console/config/print_layout.h"

#include <algorithm>
#include <cstdint>

std::vector<PrintPage> layout_print_pages(const std::string& text, int lines_per_page, int copies, bool collate) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  const std::size_t line_feeds = pieces.size();
  pieces.push_back(text.substr(from));
  if (line_feeds == 0 || lines_per_page <= 0 || copies <= 0) return {};
  const std::size_t per_page = static_cast<std::size_t>(lines_per_page);
  // Only pieces ended by a line feed count toward pages. Example: 5 line feeds at 2 per page give
  // (5 + 1) / 2 = 3 pages.
  const std::size_t pages = (line_feeds + per_page - 1) / per_page;

  std::vector<PrintPage> laid_out(pages);
  for (std::size_t p = 0; p < pages; ++p) {
    // The bound <= line_feeds also takes the piece after the last line feed when its page has
    // room. Example: "a\r\nb\r\n" at 3 per page gives rows 0 "a" and 1 "b"; the trailing empty
    // piece is skipped.
    for (std::size_t k = 0; k < per_page && p * per_page + k <= line_feeds; ++k) {
      const std::string& piece = pieces[p * per_page + k];
      if (piece.empty()) continue;
      laid_out[p].push_back({static_cast<int>(k), piece.substr(0, piece.size() - 1)});
    }
  }
  std::vector<PrintPage> printed;
  if (collate) {
    for (int c = 0; c < copies; ++c) printed.insert(printed.end(), laid_out.begin(), laid_out.end());
  } else {
    for (const PrintPage& page : laid_out) printed.insert(printed.end(), static_cast<std::size_t>(copies), page);
  }
  return printed;
}
