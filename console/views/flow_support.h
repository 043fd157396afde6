// What the long-operation flows share: the host and view, posting on the chain, the request
// block's data, RAID.LOG lines and notices, and the tree lines of drives and logical drives.
#pragma once

#include <cstdint>
#include <string>

#include "console/access/request_queue.h"
#include "console/config/adapter_model.h"
#include "console/views/device_item.h"

class AdapterView;
class OperationHost;
class ProgressWindow;
class MdiWindow;

namespace flows {

inline constexpr int kFinished = 3;  // the progress requests' "reached 100 %"

inline int channel_of(int param) { return param / TARGETS_PER_CHANNEL; }
inline int target_of(int param) { return param % TARGETS_PER_CHANNEL; }

OperationHost* host();
AdapterView* view();
// The model's marks of a logical drive of the view shown, or null.
LdMarks* ld_marks(int ld);
// The view's item of a drive (LUN 0) and its operation flags, or null.
DeviceItem* drive_item(int channel, int target);
DeviceFlags* drive_flags(int channel, int target);

// Posts the next request of a chain. A full queue completes it at once with 255, so that the
// chain takes its failure path instead of waiting for ever.
void post_next(int code, int param, RequestCallback callback, RequestBlock* block, int aux1 = 0, int aux2 = 0);

// A block whose data is a 4-byte per-cent word.
RequestBlock* new_word_block();
std::int32_t word_of(const RequestBlock* block);
void free_word_block(RequestBlock* block);

// The block's progress window when `host_window` still hosts it.
ProgressWindow* progress_of(MdiWindow* host_window, const RequestBlock* block);

void log_text(int text_id, std::initializer_list<int> values, bool stamped = true);
void notice(int code, int raw, int second = 0);

// The configuration tree's line of a logical drive: its text cut at the marker, formatted
// with (cut text, per cent); and the line of a finished operation (level and capacity).
void set_running_text(int ld, int marker, int format, int percent);
void set_ended_text(int ld);

// A drive's line with the name of `state` as its suffix (and its picture).
void set_drive_state_line(int channel, int target, int state);

// Each flow's runs that its host's progress windows show, polled again with fresh blocks (the
// progress requests went with a closed session).
void poll_rebuilds_again();
void poll_ld_runs_again();
void poll_diagnostics_again();
void poll_migrations_again();
// Counts a progress read of an operation in `failed`, the failed reads in a row: one failed
// read is forgiven (the adapter goes on with the operation), the next one in a row ends the
// following, and a read that succeeds forgives again. True when this read ends it; the count
// then starts afresh.
bool failed_read_ends(std::uint8_t& failed, int status);
// The drive runs that `host_window`'s progress windows show, polled again with `code` and
// `callback`, each drive's count of failed reads (`failed_reads`) started afresh.
void poll_drive_runs_again(MdiWindow* host_window, std::uint8_t (&failed_reads)[DEVICE_POSITIONS], int code,
                           RequestCallback callback);
// The adapter refused to abort the run `block` follows: its progress window (in `host_window`)
// may ask for the abort again, and the run is followed on with the progress request `code`.
void follow_after_refused_abort(MdiWindow* host_window, int code, int param, RequestCallback callback,
                                RequestBlock* block);
// A window whose abort went with the closed session (asked for, no longer requested) may be
// asked to abort again.
void rearm_lost_abort(ProgressWindow& window);

}  // namespace flows
