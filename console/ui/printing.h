// Printing of the console's text files (the configuration report RAID.CON, the activity log):
// the print dialog, then the file's lines page by page on the printer the user chose, while
// the "Sending ... to print spooler." box offers Cancel.
#pragma once

#include <string>

namespace kit {
class UIW_WINDOW;
}

// 1 when the file was printed, the print dialog was cancelled or the file has no line feed;
// 0 when the file could not be read, the printer refused the document or a page, or the user
// cancelled the printing (the pages already sent still come out). The owner is disabled while
// the job runs. The document is named after the file of `title` (at most 39 characters); the
// box shows `title`.
int print_file(kit::UIW_WINDOW* owner, const std::string& title, const std::string& path);

// Prints the file; a failure shows language string 647 with the path in a warning box
// captioned "ZarqPrint".
void print_text_file(kit::UIW_WINDOW* owner, const std::string& path);

// The warning of a failed print (language string 647 with the path, "ZarqPrint"), for a file
// that could not even be handed to print_text_file.
void warn_print_failed(const std::string& path);
