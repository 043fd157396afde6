// How a text file is laid out on printed pages: the lines of each page in printing order,
// copies collated or not. The console's files are CR LF, so each line is printed without
// its last character.
#pragma once

#include <string>
#include <vector>

struct PrintLine {
  int row = 0;  // line k of its page, printed at y = line height x k
  std::string text;
};
using PrintPage = std::vector<PrintLine>;

// Nothing when the text has no line feed or a page holds no line.
std::vector<PrintPage> layout_print_pages(const std::string& text, int lines_per_page, int copies, bool collate);
