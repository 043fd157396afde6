#include "console/access/ntrc/change_poll.h"

#include <algorithm>
#include <cstring>

#include "console/access/ntrc/adapter_table.h"
#include "console/access/ntrc/enquiry3_state.h"
#include "console/access/ntrc/layer_hooks.h"
#include "console/access/ntrc/notifier.h"
#include "console/access/ntrc/sessions.h"
#include "console/access/ntrc/trc_opcodes.h"
#include "console/access/ntrc/worker_results.h"

namespace {

constexpr std::size_t kByte151 = 151;
// The console shows at most 4 channels: 4 x 15 converted 8-LD slots, 4 x 16 native entries.
constexpr int kConvertedEntries = 60;
constexpr int kNativeEntries = 64;

// Reads a record with a mailbox command; copies its data into `out` on success.
int read_record(int adapter, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                std::uint32_t length, std::uint8_t* out) {
  IoctlBuffer buffer(length);
  const int status = IssueMailboxCmd(AdapterHandle(adapter), opcode, p1, p2, 0, 0, 0, 0, length,
                                     buffer.header(), -1);
  if (status < 16) std::memcpy(out, buffer.data(), length);
  return status;
}

int enquiry_error() {
  show_layer_box("Enquiry Error");
  return TRC_ST_FAILED;
}

// Reads the 8-LD enquiry and converts it into `enq3`; `byte151` gets its byte 151.
int read_enquiry8(int adapter, std::uint8_t* enq3, std::uint8_t* byte151) {
  std::uint8_t enq[ENQ8_RECORD_SIZE];
  const int status = read_record(adapter, TRC_ENQUIRY, 0, 0, ENQ8_RECORD_SIZE, enq);
  if (status >= 16) return status;
  *byte151 = enq[kByte151];
  EnquiryToEnquiry3(enq3, ENQ3_RECORD_SIZE, enq);
  return status;
}

int take_snapshot(int adapter, int s, ClientSession& session) {
  if (enclosure_hooks().snapshot) enclosure_hooks().snapshot(s, adapter);
  int status;
  if (AdapterIs8Ld(adapter)) {
    std::uint8_t converted[ENQ3_RECORD_SIZE];
    std::uint8_t byte151 = 0;
    status = read_enquiry8(adapter, converted, &byte151);
    if (status >= 16) return enquiry_error();
    session.snapshot.fill(0);
    std::memcpy(session.snapshot.data(), converted, ENQ3_RECORD_SIZE);
    session.previous151 = byte151;
  } else {
    std::uint8_t full[ENQ3_RECORD_SIZE];
    status = read_record(adapter, TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, ENQ3_RECORD_SIZE,
                         full);
    if (status >= 16) return enquiry_error();
    std::memcpy(session.snapshot.data(), full, ENQ3_RECORD_SIZE);
    session.previous151 = 0;
    // The present state starts equal to the snapshot and is then kept up to date by the
    // notify answers of later polls.
    session.current = session.snapshot;
  }
  session.snapshot_adapter = static_cast<std::uint32_t>(adapter);
  return TRC_ST_NO_CHANGE;
}

int read_present_state(int adapter, ClientSession& session) {
  if (AdapterIs8Ld(adapter)) {
    const int status = read_enquiry8(adapter, session.current.data(), &session.current151);
    return status >= 16 ? enquiry_error() : TRC_ST_OK;
  }
  session.current151 = 0;
  session.previous151 = 0;
  std::uint8_t notify[ENQ3_NOTIFY_SIZE];
  if (read_record(adapter, TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_NOTIFY_ONLY, ENQ3_NOTIFY_SIZE,
                  notify) >= 16) {
    return enquiry_error();
  }
  // The notify is merged into the present state kept from the previous poll, not into a
  // fresh copy of the snapshot: the snapshot's notify counters never move, so merging into
  // it would apply the same counted notification (bytes 134, 135) again at every poll and
  // report the same change for ever.
  if (CompareEnquiry3(notify, session.current.data()) != 0) {
    if (read_record(adapter, TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, ENQ3_RECORD_SIZE,
                    session.current.data()) >= 16) {
      return enquiry_error();
    }
  } else {
    ApplyNotify(session.current.data(), notify);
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
  rules.view_only = s != 0;
  bool changed = CompareEnquiry3State(session->current.data(), session->snapshot.data(),
                                      session->current151, &session->previous151, rules, event);
  if (!changed && enclosure_hooks().compare) changed = enclosure_hooks().compare(s, adapter, event);
  if (!changed) return TRC_ST_NO_CHANGE;
  *datasz = sizeof(ChangeEvent);
  return TRC_ST_OK;
}
