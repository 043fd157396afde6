#include "raidserver/ntrc/change_poll.h"

#include <cstring>

#include "console/access/ntrc/adapter_records_enquiry.h"
#include "console/access/ntrc/enquiry3_state.h"
#include "console/access/ntrc/trc_opcodes.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/ntrc/sessions.h"

namespace {

// raidserver reads the enquiry3 up to the per-device values (681 + 80).
constexpr std::uint32_t kEnquiry3ReadLength = 761;
constexpr std::size_t kByte151 = 151;

// Reads the 8-LD enquiry and converts it; *byte151 gets its byte 151.
bool ReadConvertedEnquiry(int adapter, IoctlBuffer& area, std::uint8_t* byte151) {
  IoctlBuffer enquiry(ENQ8_RECORD_SIZE);
  if (!TrcStatusHasData(IssueAdapterCmd(adapter, TRC_ENQUIRY, 0, 0, 0, enquiry))) return false;
  *byte151 = enquiry.data()[kByte151];
  EnquiryToEnquiry3(area.data(), area.data_length(), enquiry.data());
  return true;
}

bool ReadEnquiry3(int adapter, IoctlBuffer& area) {
  std::memset(area.data(), 0, area.data_length());
  const AdapterEntry* row = AdapterAt(adapter);
  const int status = IssueMailboxCmd(row->handle, TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL,
                                     0, 0, 0, 0, kEnquiry3ReadLength, area.header());
  return TrcStatusHasData(status);
}

// The snapshot of a session that has not polled this adapter yet.
bool TakeSnapshot(int adapter, ClientSession& session) {
  std::uint8_t byte151 = 0;
  const bool ok = AdapterType(adapter) == FW_TYPE_8LD
                      ? ReadConvertedEnquiry(adapter, session.snapshot, &byte151)
                      : ReadEnquiry3(adapter, session.snapshot);
  if (!ok) return false;
  // The present state starts equal to the snapshot and is then kept up to date by the
  // notify parts of later polls.
  std::memcpy(session.fresh.data(), session.snapshot.data(), kStateAreaSize);
  session.byte151_current = byte151;
  session.byte151_snapshot = byte151;
  session.snapshot_adapter = static_cast<std::uint32_t>(adapter);
  return true;
}

// The present state into the fresh area: the whole record when a notification was missed,
// otherwise the fresh area of the previous poll brought up to date by the notify part. The
// snapshot's notify sequences never move, so merging into a copy of it would apply the same
// counted notification (bytes 134, 135) again at every poll and report it for ever.
bool ReadPresentState(int adapter, ClientSession& session) {
  if (AdapterType(adapter) == FW_TYPE_8LD) {
    return ReadConvertedEnquiry(adapter, session.fresh, &session.byte151_current);
  }
  session.byte151_current = 0;
  session.byte151_snapshot = 0;
  IoctlBuffer notify(ENQ3_NOTIFY_SIZE);
  if (!TrcStatusHasData(IssueAdapterCmd(adapter, TRC_EXT_CMD, TRC_EXT_ENQUIRY3,
                                        TRC_ENQ3_NOTIFY_ONLY, 0, notify))) {
    return false;
  }
  if (CompareEnquiry3(notify.data(), session.fresh.data()) != 0) {
    return ReadEnquiry3(adapter, session.fresh);
  }
  MergeNotify(session.fresh.data(), notify.data());
  return true;
}

}  // namespace

int PollConfigChange(int adapter, std::int32_t session_slot, std::uint32_t* datasz,
                     std::uint8_t* data) {
  *datasz = 0;
  ClientSession* session = FindSession(session_slot);
  if (session == nullptr || AdapterAt(adapter) == nullptr) return TRC_ST_FAILED;

  if (session->snapshot_adapter != static_cast<std::uint32_t>(adapter)) {
    return TakeSnapshot(adapter, *session) ? TRC_ST_NO_CHANGE : TRC_ST_FAILED;
  }
  if (!ReadPresentState(adapter, *session)) return TRC_ST_FAILED;

  // Converted 8-LD records keep 15 slots per channel (slot 7 holds target 15), so a change
  // is reported with the drive's real channel and target.
  const bool converted = AdapterType(adapter) == FW_TYPE_8LD;
  Enquiry3CompareRules rules;
  rules.form = converted ? DeviceIndexForm::converted_8ld : DeviceIndexForm::native_40ld;
  rules.device_entries = converted ? ENQ8_CHANNELS * ENQ8_SLOTS_PER_CHANNEL : ENQ40_DEVICES;
  rules.view_only = session_slot != kFullAccessSession;
  rules.ld_count_for_view_only = true;
  rules.report_byte36 = true;

  ChangeEvent event{};
  if (!CompareEnquiry3State(session->fresh.data(), session->snapshot.data(),
                            session->byte151_current, &session->byte151_snapshot, rules,
                            &event)) {
    return TRC_ST_NO_CHANGE;
  }
  std::memcpy(data, &event, sizeof event);
  *datasz = sizeof event;
  return TRC_ST_OK;
}
