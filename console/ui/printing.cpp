#include "console/ui/printing.h"

#include <filesystem>

#include "console/config/print_layout.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"
#include "platform/system/file_io.h"

namespace {

constexpr std::size_t kDocumentNameLimit = 39;
constexpr std::size_t kPathLimit = 511;
constexpr int kPrintFailed = 647;
constexpr std::size_t kWarningLimit = 575;
constexpr char kWarningCaption[] = "ZarqPrint";
constexpr int kWarning = 0;

// The owner takes no input while it is disabled, and is enabled again however printing ends.
class OwnerDisabled {
 public:
  explicit OwnerDisabled(kit::UIW_WINDOW* owner) : peer_(owner != nullptr ? owner->GetPeer() : nullptr) {
    if (peer_ != nullptr) peer_->Enable(false);
  }
  ~OwnerDisabled() {
    if (peer_ != nullptr) peer_->Enable(true);
  }
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

 private:
  kit::Peer* peer_;
};

// The document is named after the file printed (whatever window is in front when printing
// starts says nothing about it), at most 39 characters.
std::string document_name(const std::string& path) {
  return std::filesystem::path(path).filename().string().substr(0, kDocumentNameLimit);
}

}  // namespace

int print_file(kit::UIW_WINDOW* owner, const std::string& title, const std::string& path) {
  // A read error (a directory in the file's place, a failing disk, a file past the bound far
  // above the console's reports and log tails) is a failure like a missing file.
  constexpr std::size_t kPrintedFileLimit = 1u << 20;
  std::string text;
  if (!rs::sys::read_bounded_file(path, kPrintedFileLimit, text)) return 0;

  kit::PrintService* printing = kit::CurrentBackend().GetServices().print;
  if (printing == nullptr) return 0;
  std::unique_ptr<kit::PrintJob> job = printing->Begin(owner != nullptr ? owner->Handle() : 0);
  if (!job) return 1;  // the user cancelled the print dialog

  const int line_height = job->LineHeight();
  const int lines_per_page = line_height > 0 ? job->PageHeight() / line_height : 0;
  const std::vector<PrintPage> pages = layout_print_pages(text, lines_per_page, job->Copies(), job->Collate());
  if (pages.empty()) return 1;  // no line feed: nothing to print

  // Printing is modal for the owner: it takes no input until the job has ended.
  const OwnerDisabled disabled(owner);
  if (!job->BeginDocument(document_name(title), title)) return 0;
  for (const PrintPage& page : pages) {
    if (!job->StartPage()) {
      job->Abort();
      return 0;
    }
    for (const PrintLine& line : page) job->Line(line_height * line.row, line.text);
    job->EndPage();
    if (job->AbortRequested()) {
      // The pages already sent still come out.
      job->EndDocument();
      return 0;
    }
  }
  return job->EndDocument() ? 1 : 0;
}

void print_text_file(kit::UIW_WINDOW* owner, const std::string& path) {
  const std::string file = path.substr(0, kPathLimit);
  if (print_file(owner, file, file) == 0) warn_print_failed(file);
}

void warn_print_failed(const std::string& path) {
  const std::string format = TheWindowManager != nullptr ? TheWindowManager->String(kPrintFailed) : std::string("%s");
  const std::string warning = kit::Sprintf(format, {path.substr(0, kPathLimit)}).substr(0, kWarningLimit);
  message_box_text(TheWindowManager, kWarningCaption, kWarning, ANSWER_OK, 0, warning.c_str());
}
