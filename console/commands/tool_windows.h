// The small windows the main window opens for one command: the diagnostics question of a
// drive, the activity-log viewer, the adapter's defective-block list, and the adapter command
// of the tools menu that has no window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/access/request_queue.h"

namespace kit {
class UIW_WINDOW;
}

// "DIAGNOSTICS" for the drive: its address, vendor and size, the test category and, for a
// self-test, its type. 14001 with the choices written (each left as it was when none is
// selected), or 14002.
int AskDiagnostics(RequestQueue& queue, int channel, int target, int lun, std::uint32_t size_blocks, int* category,
                   int* test_type);

// The windows as the commands show them, filled, centred, not yet added.
std::unique_ptr<kit::UIW_WINDOW> make_diagnostics_window(int channel, int target, const std::string& vendor,
                                                         std::uint32_t size_blocks);
std::unique_ptr<kit::UIW_WINDOW> make_log_window(std::string text, const std::string& server, const std::string& adapter);
std::unique_ptr<kit::UIW_WINDOW> make_defective_blocks_window(const std::string& server, const std::string& adapter,
                                                              const std::string& blocks);

// "LOG_FILE" over the activity log's text (every "xxxx" shown as four blanks), with the server
// and adapter shown; its Clear button (full access only) empties RAID.LOG through request 11
// while `pending_operation` is 11; Print prints the text.
void ShowLogFile(std::string text, const std::string& server, const std::string& adapter, RequestQueue& queue,
                 std::int32_t& pending_operation);

// The text of the defective-block window from the adapter's 512-byte answer: a heading and
// one line per entry (channel, target, block) between dash lines.
std::string defective_block_text(const std::uint8_t* answer);
// "DEFECTIVE_BLOCK_INFO" for CurrentAdapter.
void ShowDefectiveBlocks(const std::string& server, const std::string& adapter);

// The adapter command of event 15514, after its warning has been answered with OK (Cancel and
// Escape send nothing).
void SendB1Command();
