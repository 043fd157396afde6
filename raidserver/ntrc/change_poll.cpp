#include "raidserver/ntrc/change_poll.h"

#include <cstring>

#include "adapter/adapter_records_enquiry.h"
#include "adapter/enquiry3_state.h"
#include "adapter/poll_state.h"
#include "adapter/trc_opcodes.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/ntrc/device_cmds.h"
#include "raidserver/ntrc/sessions.h"

namespace {

// raidserver reads the enquiry3 up to the per-device values (681 + 80).
constexpr std::uint32_t kEnquiry3ReadLength = 761;

// Reads a record of the adapter with a mailbox command.
PollRecordReader ReaderFor(int adapter) {
  return [adapter](std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2, std::uint32_t length,
                   std::uint8_t* out) {
    IoctlBuffer record(length);
    const int status = IssueAdapterCmd(adapter, opcode, p1, p2, 0, record);
    if (TrcStatusHasData(status)) std::memcpy(out, record.data(), length);
    return status;
  };
}

PollRecords StateOf(ClientSession& session) {
  return PollRecords{session.fresh.data(), session.snapshot.data(), &session.byte151_current,
                   &session.byte151_snapshot};
}

}  // namespace

int PollConfigChange(int adapter, std::int32_t session_slot, std::uint32_t* datasz,
                     std::uint8_t* data) {
  *datasz = 0;
  ClientSession* session = FindSession(session_slot);
  if (session == nullptr || AdapterAt(adapter) == nullptr) return TRC_ST_FAILED;

  // Converted 8-LD records keep 15 slots per channel (slot 7 holds target 15), so a change
  // is reported with the drive's real channel and target.
  const bool converted = AdapterType(adapter) == FW_TYPE_8LD;
  PollRecords state = StateOf(*session);
  if (session->snapshot_adapter != static_cast<std::uint32_t>(adapter)) {
    WatchEnclosures(*session, adapter, true, nullptr);
    if (!TrcStatusHasData(
            ReadPollSnapshot(converted, kEnquiry3ReadLength, ReaderFor(adapter), state))) {
      return TRC_ST_FAILED;
    }
    session->snapshot_adapter = static_cast<std::uint32_t>(adapter);
    return TRC_ST_NO_CHANGE;
  }
  // A finished worker command of this adapter is reported first, one per poll; results of
  // other adapters stay pending until their adapter is polled.
  if (session_slot == kFullAccessSession && CompletedCommands().Pending() > 0) {
    std::uint8_t slot = 0, result = 0;
    if (CompletedCommands().Take(adapter, &slot, &result)) {
      const ChangeEvent event{CHANGE_WORKER_DONE, slot, result, 0, 0};
      std::memcpy(data, &event, sizeof event);
      *datasz = sizeof event;
      return TRC_ST_OK;
    }
  }
  if (!TrcStatusHasData(
          ReadPollPresent(converted, kEnquiry3ReadLength, ReaderFor(adapter), state))) {
    return TRC_ST_FAILED;
  }

  Enquiry3CompareRules rules;
  rules.form = converted ? DeviceIndexForm::converted_8ld : DeviceIndexForm::native_40ld;
  rules.device_entries = converted ? ENQ8_CHANNELS * ENQ8_SLOTS_PER_CHANNEL : ENQ40_DEVICES;
  rules.view_only = session_slot != kFullAccessSession;
  rules.ld_count_for_view_only = true;
  rules.report_byte36 = true;

  ChangeEvent event{};
  if (!CompareEnquiry3State(session->fresh.data(), session->snapshot.data(),
                            session->byte151_current, &session->byte151_snapshot, rules,
                            &event) &&
      !WatchEnclosures(*session, adapter, false, &event)) {
    return TRC_ST_NO_CHANGE;
  }
  std::memcpy(data, &event, sizeof event);
  *datasz = sizeof event;
  return TRC_ST_OK;
}
