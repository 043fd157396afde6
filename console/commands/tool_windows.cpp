/*
 * Opens the main window's one-command windows and runs each until it is answered. AskDiagnostics,
 * ShowLogFile and ShowDefectiveBlocks each build their window with the matching make_ function,
 * add it to TheWindowManager and wait on wait_for_events until an answer closes it. The
 * diagnostics question first reads the drive's inquiry record synchronously under a busy cursor.
 * The log viewer's Clear posts an asynchronous request whose completion callback receives the heap
 * block. The defective-block list and the adapter command call the adapter directly, addressed
 * through CurrentAdapter.
 */
#include "console/commands/tool_windows.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"
#include "console/access/request_helpers.h"
#include "console/config/config_model.h"
#include "console/ui/busy_wait.h"
#include "console/ui/conversions.h"
#include "console/ui/list_helpers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/printing.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/completion_callbacks.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"
#include "platform/system/file_io.h"

namespace {

constexpr int kDriveAddress = 195;
constexpr int kSizeFormat = 239;
constexpr int kClearQuestion = 43;
constexpr int kFileNotCreated = 27;
constexpr int kCannotWriteFile = 892;
constexpr int kDefectiveHeading = 838;
constexpr int kDefectiveUnreadable = 839;
constexpr int kB1Warning = 833;
constexpr int kB1Failed = 834;
constexpr int kQuestion = 1;
constexpr int kInformation = 3;
constexpr int kHelpRequest = 1009;
constexpr int kPrintRequest = 14009;
constexpr int kHideTestType = 27010;
constexpr int kShowTestType = 27020;
constexpr std::uint32_t kLogHelpContext = 6;
constexpr int kDeviceInquiry = 37;
constexpr std::size_t kInquiryRecordSize = 76;
constexpr std::size_t kVendorOffset = 8;
constexpr int kClearLog = 11;
constexpr char kPrintFile[] = "LOGFILE";
constexpr std::size_t kDefectiveAnswerSize = 512;
constexpr int kDefectiveEntries = 128;

// Message text by number; an empty string while TheWindowManager is null.
std::string text(int number) { return TheWindowManager != nullptr ? TheWindowManager->String(number) : std::string(); }

// A prompt the screen file lacks is skipped without error; otherwise palette map 2 is applied
// before the text is set.
void set_prompt(kit::UIW_WINDOW& window, const char* name, const std::string& value) {
  kit::UI_WINDOW_OBJECT* prompt = window.Find(name);
  if (prompt == nullptr) return;
  set_palette_map(prompt, 2);
  prompt->SetText(value);
}

// Queues a bare event for the main loop; nothing is queued while TheEventManager is null.
void put(int code) {
  if (TheEventManager != nullptr) TheEventManager->Put(kit::KitEvent(code));
}

// The first selected of the first `count` (at most 3) options of the window's group, or -1
// (also when the group is not in the window).
int first_selected(kit::UIW_WINDOW* window, const char* group, int count) {
  // Zeroed, so options that read_list_selection leaves unwritten count as unselected; the array
  // has room for three options.
  std::uint8_t flags[3] = {};
  read_list_selection(window, group, flags, count - 1);
  for (int i = 0; i < count; ++i) {
    if (flags[i] != 0) return i;
  }
  return -1;
}

}  // namespace

std::unique_ptr<kit::UIW_WINDOW> make_diagnostics_window(int channel, int target, const std::string& vendor,
                                                         std::uint32_t size_blocks) {
  auto window = std::make_unique<kit::UIW_WINDOW>("DIAGNOSTICS");
  set_prompt(*window, "DEVICE_ADDRESS", kit::Sprintf(text(kDriveAddress), {channel, target}));
  set_prompt(*window, "DRIVE_ID", vendor);
  // Whole megabytes: dividing by BLOCKS_PER_MB drops any remainder.
  set_prompt(*window, "SIZE", kit::Sprintf(text(kSizeFormat), {static_cast<int>(size_blocks / BLOCKS_PER_MB)}));
  TheWindowManager->Center(window.get());
  apply_prompt_palettes(window.get());
  return window;
}

int AskDiagnostics(RequestQueue& queue, int channel, int target, int lun, std::uint32_t size_blocks, int* category,
                   int* test_type) {
  // The vendor text of the drive's inquiry record; the window opens also when it fails.
  std::uint8_t record[kInquiryRecordSize] = {};
  // The record is zeroed and the inquiry's status is not checked, so after a failed inquiry the
  // vendor field is simply empty.
  RequestBlock block;
  block.data = record;
  block.status = REQUEST_PENDING;
  begin_busy(TheEventManager, TheWindowManager);
  // Waits for the answer; the drive is addressed as channel * TARGETS_PER_CHANNEL + target, with
  // the lun passed separately.
  run_command_wait(&block, kDeviceInquiry, queue, channel * TARGETS_PER_CHANNEL + target, store_request_status, lun);
  end_busy(TheEventManager, TheWindowManager);
  // The vendor text starts at byte 8 and ends at its first NUL, or after the 68 bytes left in the
  // record, so an unterminated field cannot run past the record.
  const char* vendor = reinterpret_cast<const char*>(record + kVendorOffset);
  std::unique_ptr<kit::UIW_WINDOW> window = make_diagnostics_window(
      channel, target, std::string(vendor, strnlen(vendor, kInquiryRecordSize - kVendorOffset)), size_blocks);
  // Null when the screen has no test-type group, and then Hide does nothing.
  kit::UI_WINDOW_OBJECT* test_types = window->Find("TEST_TYPE");
  std::unique_ptr<kit::UI_WINDOW_OBJECT> hidden_test_types;  // owned here while taken out
  TheWindowManager->Add(window.get());
  // Help requests and any other answer fall through every branch and simply wait again.
  for (;;) {
    const int answer = wait_for_events(window.get(), {ANSWER_OK, ANSWER_CANCEL, kShowTestType, kHideTestType, kHelpRequest});
    // The group is taken out only while the window still owns it, so a second Hide cannot subtract
    // it twice; the redisplay repaints without it.
    if (answer == kHideTestType && test_types != nullptr && !hidden_test_types) {
      hidden_test_types.reset(window->Subtract(test_types));
      window->Event(kit::KitEvent(kit::S_REDISPLAY));
    } else if (answer == kShowTestType && hidden_test_types) {
      window->Add(hidden_test_types.release());
      window->Event(kit::KitEvent(kit::S_REDISPLAY));
    } else if (answer == ANSWER_OK) {
      // A hidden type group is not in the window, so it reads as -1 and the caller's test_type
      // stays as it was.
      const int chosen_category = first_selected(window.get(), "TEST_CATEGORY", 3);
      const int chosen_type = first_selected(window.get(), "TEST_TYPE", 2);
      if (chosen_category >= 0) *category = chosen_category;
      if (chosen_type >= 0) *test_type = chosen_type;
      TheWindowManager->Subtract(window.get());
      return ANSWER_OK;
    } else if (answer == ANSWER_CANCEL) {
      TheWindowManager->Subtract(window.get());
      return ANSWER_CANCEL;
    } else if (answer == kit::S_WINDOW_LEFT) {
      return ANSWER_CANCEL;
    }
  }
}

// log_text is taken by value because blank_placeholders rewrites it before it fills LOGTEXT.
std::unique_ptr<kit::UIW_WINDOW> make_log_window(std::string log_text, const std::string& server,
                                                 const std::string& adapter) {
  auto window = std::make_unique<kit::UIW_WINDOW>("LOG_FILE");
  TheWindowManager->Center(window.get());
  apply_prompt_palettes(window.get());
  blank_placeholders(log_text);
  if (kit::UI_WINDOW_OBJECT* field = window->Find("LOGTEXT")) field->SetText(log_text);
  set_prompt(*window, "SERVER", server);
  set_prompt(*window, "ADAPTER", adapter);
  // Without full access the Clear button stays visible but cannot be selected.
  if (AccessMode != TRC_ACCESS_FULL) {
    if (kit::UI_WINDOW_OBJECT* clear = window->Find("CLEAR_BUTTON")) {
      clear->SetObjectFlags(clear->ObjectFlags() | kit::WOF_NON_SELECTABLE);
    }
  }
  return window;
}

namespace {

// Prints what RAID.LOG holds now, which the window then shows too: the log may have changed,
// been cleared or become unreadable since the window read it. A log that cannot be read is a
// failed print.
void print_log(kit::UI_WINDOW_OBJECT* field) {
  const std::string log = console_log_path();
  // One byte longer than LOG_TAIL_SIZE and zero-filled, so the tail can be read back as a C
  // string.
  std::vector<char> tail(LOG_TAIL_SIZE + 1, '\0');
  if (read_log_tail(log, tail.data()) != 0) {
    warn_print_failed(log);
    return;
  }
  std::string log_text(tail.data());
  blank_placeholders(log_text);
  // The window's field gets the same text that is about to be printed, so the screen and the print
  // agree.
  if (field != nullptr) {
    field->SetText(log_text);
    field->Redisplay();
  }
  // Truncated: a shorter text must not print the end of an older file.
  const std::string path = kPrintFile;
  const int out = rs::sys::open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) {
    // Message 27, then the file, in the working directory, and what stands in its place.
    const std::string why = rs::sys::open_error_text(errno);
    char directory[4096] = {};
    // The full path tells where the file was meant to go; when getcwd fails, only the bare name is
    // shown.
    const std::string named = ::getcwd(directory, sizeof directory) != nullptr ? std::string(directory) + "/" + path : path;
    const std::string first = text(kFileNotCreated + 1);
    const std::string second = kit::Sprintf(text(kCannotWriteFile), {named, why});
    message_box_text(TheWindowManager, nullptr, kInformation, ANSWER_OK, 0, first.c_str(), second.c_str());
    return;
  }
  // close is evaluated first in the condition, so the descriptor is closed even after a failed
  // write; a short write and a failing close both count as a failed print.
  const bool written = rs::sys::write_all(out, log_text.data(), log_text.size());
  if (::close(out) != 0 || !written) {
    warn_print_failed(path);
  } else {
    print_text_file(TheMainWindow, path);
  }
  // Removed whether or not printing succeeded; remove's result is ignored.
  std::remove(path.c_str());
}

}  // namespace

void ShowLogFile(std::string log_text, const std::string& server, const std::string& adapter, RequestQueue& queue,
                 std::int32_t& pending_operation) {
  // The busy cursor covers only building and adding the window, not the wait for answers.
  begin_busy(TheEventManager, TheWindowManager);
  std::unique_ptr<kit::UIW_WINDOW> window = make_log_window(std::move(log_text), server, adapter);
  kit::UI_WINDOW_OBJECT* field = window->Find("LOGTEXT");
  TheWindowManager->Add(window.get());
  end_busy(TheEventManager, TheWindowManager);

  for (;;) {
    const int answer = wait_for_events(window.get(), {ANSWER_CANCEL, ANSWER_OK, kPrintRequest, kHelpRequest}, ANSWER_OK);
    if (answer == ANSWER_OK) {
      TheWindowManager->Subtract(window.get());
      break;
    }
    // A window left another way is already gone from the manager, so it is not subtracted.
    if (answer == kit::S_WINDOW_LEFT) break;
    if (answer == ANSWER_CANCEL) {
      // The Clear button.
      if (message_box_id(TheWindowManager, nullptr, kQuestion, ANSWER_OK, ANSWER_CANCEL, kClearQuestion) != ANSWER_OK) {
        continue;
      }
      kit::KitEvent close(ANSWER_OK);  // the window closes at the next wait
      close.target = window.get();
      TheEventManager->Put(close);
      // The block stays on the heap until its release hook deletes it; item carries the caller's
      // pending_operation, which reads 11 while the clear is outstanding.
      auto* block = new RequestBlock();
      block->release = delete_request_block;
      block->owner = TheMainWindow;
      block->item = &pending_operation;
      pending_operation = kClearLog;
      // When posting fails, the completion runs at once with status 255, so a failure passes
      // through the same callback as a reply.
      if (queue.post_request(kClearLog, 0, OnLogClearDone, block) < 0) OnLogClearDone(255, 0, block);
      // Reset when the request is posted, not when it completes.
      LogNewLinesState = 0;
    } else if (answer == kPrintRequest) {
      print_log(field);
    } else if (answer == kHelpRequest) {
      if (kit::HelpService* help = kit::CurrentBackend().GetServices().help) {
        help->Show(TheWindowManager->OwnerHandle(), MAIN_HELP_FILE, kit::HELP_CONTEXT, kLogHelpContext);
      }
    }
  }
  // The window is destroyed before the redisplay is queued, so the repaint no longer shows it.
  window.reset();
  put(kit::S_REDISPLAY);
}

std::string defective_block_text(const std::uint8_t* answer) {
  // Each of the 128 four-byte entries is read in host byte order: the low four bits fill the first
  // column, the next four bits the second, the top 24 bits the block. Entries whose low nibble is
  // 0xF, or whose value is below 256 (block 0), are skipped; 0x1234 prints 4, 3, 18. A zero-filled
  // answer therefore prints only the heading.
  const std::string dashes(120, '-');
  std::string out = text(kDefectiveHeading) + "\r\n" + dashes + "\r\n";
  bool any = false;
  for (int i = 0; i < kDefectiveEntries; ++i) {
    std::uint32_t e = 0;
    std::memcpy(&e, answer + i * 4, sizeof e);
    if ((e & 0xF) == 0xF || e < 256) continue;
    out += kit::Sprintf("%d\t\t\t%d\t\t\t%d\r\n",
                        {static_cast<int>(e & 0xF), static_cast<int>((e >> 4) & 0xF), static_cast<long long>(e >> 8)});
    any = true;
  }
  // The closing dash line appears only when at least one entry was printed.
  if (any) out += dashes + "\r\n";
  return out;
}

std::unique_ptr<kit::UIW_WINDOW> make_defective_blocks_window(const std::string& server, const std::string& adapter,
                                                              const std::string& blocks) {
  auto window = std::make_unique<kit::UIW_WINDOW>("DEFECTIVE_BLOCK_INFO");
  apply_prompt_palettes(window.get());
  TheWindowManager->Center(window.get());
  set_prompt(*window, "SERVER", server);
  set_prompt(*window, "ADAPTER", adapter);
  if (kit::UI_WINDOW_OBJECT* field = window->Find("DISP_CENTER")) field->SetText(blocks);
  return window;
}

void ShowDefectiveBlocks(const std::string& server, const std::string& adapter) {
  std::vector<std::uint8_t> answer(kDefectiveAnswerSize, 0);
  std::uint32_t length = kDefectiveAnswerSize;
  // The call code puts the adapter number above the opcode (CurrentAdapter * 256 + opcode). length
  // is not read back, so the whole 512-byte table is decoded whenever the status is 0.
  const int status = issue_adapter_call(static_cast<std::uint32_t>(CurrentAdapter) * 256 + TRC_DEFECTIVE_BLOCKS, 5, 0,
                                        0, kDefectiveAnswerSize, &length, answer.data());
  std::unique_ptr<kit::UIW_WINDOW> window = make_defective_blocks_window(
      server, adapter, status != 0 ? text(kDefectiveUnreadable) : defective_block_text(answer.data()));
  TheWindowManager->Add(window.get());
  // Only an OK answer subtracts the window; in every case the unique_ptr destroys it on return.
  if (wait_for_events(window.get(), {ANSWER_OK}, ANSWER_OK) == ANSWER_OK) TheWindowManager->Subtract(window.get());
}

void SendB1Command() {
  // The person chose the command: the warning says what it does, and its one button sends it.
  if (message_box_id(TheWindowManager, nullptr, kInformation, ANSWER_OK, 0, kB1Warning) != ANSWER_OK) return;
  std::uint8_t data[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00};
  std::uint32_t length = sizeof data;
  // Any nonzero result shows message 834; success shows nothing.
  if (issue_adapter_call(static_cast<std::uint32_t>(CurrentAdapter) * 256 + TRC_CMD_B1, 1, 0, 0, 0, &length, data) != 0) {
    message_box_id(TheWindowManager, nullptr, kInformation, ANSWER_OK, 0, kB1Failed);
  }
}
