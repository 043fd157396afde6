/*
 * Answers the local layer's change poll for one session. It keeps a per-session snapshot of an
 * adapter's enquiry records, refreshes the present records through mailbox reads, and reports a
 * pending worker result, the first difference, or an enclosure change as one ChangeEvent.
 * Switching to another adapter retakes the snapshot instead of comparing.
 */
#include "console/access/ntrc/change_poll.h"

#include <cstring>

#include "adapter/enquiry3_state.h"
#include "adapter/poll_state.h"
#include "adapter/trc_opcodes.h"
#include "console/access/ntrc/adapter_table.h"
#include "console/access/ntrc/layer_hooks.h"
#include "console/access/ntrc/notifier.h"
#include "console/access/ntrc/sessions.h"
#include "console/access/ntrc/worker_results.h"

namespace {

// The console shows at most 4 channels: 4 x 15 converted 8-LD slots, 4 x 16 native entries.
constexpr int kConvertedEntries = 60;
constexpr int kNativeEntries = 64;

// Reads a record of the adapter with a mailbox command.
PollRecordReader reader_for(int adapter) {
  // The adapter is captured by value, so every read made through the reader goes to the adapter
  // that was polled when it was built.
  return [adapter](std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2, std::uint32_t length,
                   std::uint8_t* out) {
    IoctlBuffer buffer(length);
    const int status = IssueMailboxCmd(AdapterHandle(adapter), opcode, p1, p2, 0, 0, 0, 0, length,
                                       buffer.header(), -1);
    // The answer is copied out only for statuses below 16, which carry data; a failure leaves out
    // untouched.
    if (status < 16) std::memcpy(out, buffer.data(), length);
    return status;
  };
}

PollRecords poll_state(ClientSession& session) {
  return PollRecords{session.current.data(), session.snapshot.data(), &session.current151,
                   &session.previous151};
}

int enquiry_error() {
  show_layer_box("Enquiry Error");
  return TRC_ST_FAILED;
}

int take_snapshot(int adapter, int s, ClientSession& session) {
  // Enclosure slots are snapshotted too, when the device commands have installed their hook.
  if (enclosure_hooks().snapshot) enclosure_hooks().snapshot(s, adapter);
  PollRecords state = poll_state(session);
  if (ReadPollSnapshot(AdapterIs8Ld(adapter), ENQ3_RECORD_SIZE, reader_for(adapter), state) >= 16) {
    return enquiry_error();
  }
  // The adapter is recorded only after a successful read, so a failed snapshot is taken again on
  // the next poll.
  session.snapshot_adapter = static_cast<std::uint32_t>(adapter);
  return TRC_ST_NO_CHANGE;
}

int read_present_state(int adapter, ClientSession& session) {
  PollRecords state = poll_state(session);
  if (ReadPollPresent(AdapterIs8Ld(adapter), ENQ3_RECORD_SIZE, reader_for(adapter), state) >= 16) {
    return enquiry_error();
  }
  return TRC_ST_OK;
}

}  // namespace

int PollConfigChange(int adapter, int s, std::uint32_t* datasz, ChangeEvent* event) {
  *datasz = 0;
  ClientSession* session = SessionAt(s);
  if (session == nullptr || adapter < 0 || adapter >= AdapterCount()) return TRC_ST_FAILED;

  if (session->snapshot_adapter != static_cast<std::uint32_t>(adapter)) {
    return take_snapshot(adapter, s, *session);
  }

  // A finished worker command of this adapter is reported first, one per poll. Results of
  // other adapters stay pending until their adapter is polled.
  if (s == 0 && PendingWorkerResults() > 0) {
    std::uint8_t slot = 0, status = 0;
    // TakeWorkerResult answers false when every pending result belongs to another adapter, and the
    // poll then goes on to compare state.
    if (TakeWorkerResult(adapter, &slot, &status)) {
      *event = ChangeEvent{CHANGE_WORKER_DONE, slot, status, 0, 0};
      *datasz = sizeof(ChangeEvent);
      return TRC_ST_OK;
    }
  }

  const int status = read_present_state(adapter, *session);
  if (status != TRC_ST_OK) return status;

  Enquiry3CompareRules rules;
  const bool is_8ld = AdapterIs8Ld(adapter);
  rules.form = is_8ld ? DeviceIndexForm::converted_8ld : DeviceIndexForm::native_40ld;
  rules.device_entries = is_8ld ? kConvertedEntries : kNativeEntries;
  // Sessions other than 0 compare as view-only.
  rules.view_only = s != 0;
  bool changed = CompareEnquiry3State(session->current.data(), session->snapshot.data(),
                                      session->current151, &session->previous151, rules, event);
  // The enclosure comparison runs only when the enquiry records showed no difference, so each poll
  // reports at most one event.
  if (!changed && enclosure_hooks().compare) changed = enclosure_hooks().compare(s, adapter, event);
  if (!changed) return TRC_ST_NO_CHANGE;
  *datasz = sizeof(ChangeEvent);
  return TRC_ST_OK;
}
