// Completion callbacks of the adapter view's one-step requests. A poster that waits frees its
// block after the callback wrote the status; for a request nobody waits for, the callback
// that ends it frees the block (allocated with new) and any value cell it names.
#pragma once

#include <string>

#include "console/access/request_queue.h"

// The drive lines of a channel's tree, by item position (target x LunsPerTarget + LUN); the
// channel drive list implements it.
class DriveTextList {
 public:
  virtual ~DriveTextList() = default;
  virtual std::string GetItemText(int line) = 0;
  virtual void SetItemText(int line, const std::string& text) = 0;
};

// Request 3: the inquiry's first byte as the type of the position, in the ConfigImage of
// `target`, the LUN in the integer `extra` points to.
void OnDeviceTypeDone(int status, int param, RequestBlock* block);
// Request 5: the 32-bit answer as the size in blocks of the same position.
void OnDeviceCapacityDone(int status, int param, RequestBlock* block);
// Requests 51, 52 and the alarm requests 58 to 60: nobody waits; the status is not kept.
void FreeRequestBlock(int status, int param, RequestBlock* block);
// Request 53: frees the 4-byte value cell in `data` and the block.
void FreeRequestBlockAndData(int status, int param, RequestBlock* block);
// Request 31 (`item` the DeviceItem, `extra` its channel's DriveTextList): a hot spare now.
void OnMakeHotSpareDone(int status, int param, RequestBlock* block);
// Request 30: logged whatever the status.
void OnFailDriveDone(int status, int param, RequestBlock* block);
// The block of an asynchronous pass-through command of a drive (format, tape commands): the
// LUN in a value cell in `data`, the channel's lines in `extra`. It keeps no item: a refresh
// while the command runs makes the view's items anew, so its end finds the drive's item again.
RequestBlock* new_drive_command_block(int lun, DriveTextList* lines);
// The ends of the asynchronous pass-through commands: the drive's state restored, then its
// line relabelled; a failed tape command is noticed (27514 .. 27516).
void OnRewindDone(int status, int param, RequestBlock* block);
void OnEraseDone(int status, int param, RequestBlock* block);
void OnStartStopDone(int status, int param, RequestBlock* block);
void OnFormatDone(int status, int param, RequestBlock* block);
// Request 44 (`owner` the main window): the cleared adapter is said in the status bar (string
// 127, and a blank beside it). The poster waits and frees.
void OnStoreConfigDone(int status, int param, RequestBlock* block);
// Request 10 (`data` an 8001-byte text, `item` the main window's running-operation cell):
// the text goes to the main window with event 15031; a failure puts notice 27508 and clears
// the cell. Frees the text and the block.
void OnLogTailDone(int status, int param, RequestBlock* block);
// Request 10's block: the text in `data` and the block.
void free_log_tail_block(RequestBlock* block);
// Request 11: RAID.LOG emptied (created when missing), or notice 27509 on failure; the
// running-operation cell in `item` is cleared and the block freed.
void OnLogClearDone(int status, int param, RequestBlock* block);
