// run_requests: the session gate, the slot loop, then keep-alive and change poll.
#include "adapter/change_event.h"
#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "console/access/notify_queue.h"
#include "console/access/request_codes.h"
#include "console/access/request_queue.h"
#include "console/access/request_target.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kConnectionFailedMessage = 100;
constexpr int kPollFailuresToEnd = 3;
constexpr int kPollFailuresLost = 4;
constexpr int kMadeForAnotherTarget = 896;

ChangeEvent change_buffer{};
// Set while the lost connection's message is open: the console goes on meanwhile, and a run
// started then (by a request posted from a window) would find the connection lost again and
// show the message once more.
bool reporting_loss = false;

void end_lost_connection() {
  ConnectionLost = 1;
  show_connection_lost();
  engine_services().EndProcess(ExitCodeFlags);
}

void post_simple(std::int32_t code, std::int32_t first, std::int32_t second,
                 std::int32_t refresh) {
  NotifyRecord record;
  record.code = code;
  record.first = first;
  record.second = second;
  record.refresh = refresh;
  post_notification(record);
}

}  // namespace

void RequestQueue::EndLostConnection() { end_lost_connection(); }

void give_up_lost_server() {
  if (ConnectionLost != 0 || reporting_loss) return;
  reporting_loss = true;
  engine_services().ShowMessage(kConnectionFailedMessage, SEVERITY_INFORMATION, 0);
  reporting_loss = false;
  end_lost_connection();
}

void RequestQueue::run_requests() {
  if (ConnectionLost != 0 || reporting_loss) return;
  if (PollFailures >= kPollFailuresToEnd) {
    EndLostConnection();
    return;
  }
  if (DropRequestsOfAnotherTarget()) {
    engine_services().ShowMessage(kMadeForAnotherTarget, SEVERITY_EXCLAMATION, 0);
    if (ConnectionLost != 0) return;
  }
  // What the callbacks of this run post follows on requests made for the current target.
  const RequestTargetScope target;

  int start = 0;
  if (SessionOpen == 0) {
    // Without a session only the session requests move.
    start = -1;
    for (int i = 0; i < REQUEST_SLOTS && start < 0; ++i) {
      if (slots[i].code == REQUEST_OPEN_SESSION || slots[i].code == REQUEST_CLOSE_SESSION) start = i;
    }
    if (start < 0) return;
    if (slots[start].code == REQUEST_CLOSE_SESSION) {
      const RequestSlot slot = slots[start];
      free_slot(start);
      if (slot.callback != nullptr) slot.callback(TRC_ST_OK, slot.param, slot.block);
      return;
    }
  }

  for (int i = start; i < REQUEST_SLOTS; ++i) {
    const std::int32_t code = slots[i].code;
    if (code == 0 || (code & REQUEST_BUSY) != 0 || code > LAST_REQUEST_CODE) continue;
    if (ProgressPollingAllowed == 0 && is_held_while_rereading(code)) continue;
    // Before a session is open every other request waits for a later run.
    if (SessionOpen == 0 && code != REQUEST_OPEN_SESSION) break;
    if (execute_request(*this, i) == RequestOutcome::EndRun || ConnectionLost != 0) return;
  }

  if (SessionOpen == 0) return;
  send_keep_alive();
  PollForChange();
}

bool RequestQueue::DropRequestsOfAnotherTarget() {
  const RequestTarget current = current_request_target();
  bool persons_dropped = false;
  for (int i = 0; i < REQUEST_SLOTS; ++i) {
    const RequestSlot& slot = slots[i];
    // The session requests choose the target themselves; one under way stays.
    if (slot.code == 0 || slot.code == REQUEST_OPEN_SESSION || slot.code == REQUEST_CLOSE_SESSION || (slot.code & REQUEST_BUSY) != 0 ||
        !slot.target || *slot.target == current) {
      continue;
    }
    persons_dropped = persons_dropped || !is_progress_read(slot.code);
    drop_request(i, REQUEST_NOT_SENT);
  }
  return persons_dropped;
}

void RequestQueue::PollForChange() {
  std::uint32_t datasz = 0;
  const std::uint32_t poll = TrcCommandWord(TRC_POLL_CHANGES, CurrentAdapter);
  if (PollState == POLL_PRIME) {
    // Primes the server's snapshot; the answer is not looked at.
    PollState = POLL_BUSY;
    issue_adapter_call(poll, 0, 0, 0, sizeof change_buffer, &datasz,
                       reinterpret_cast<std::uint8_t*>(&change_buffer));
    return;
  }
  if (PollState == POLL_BUSY) return;

  if (engine_services().ReadDeviceFlagMap(false) == 1) post_simple(NOTIFY_FLAG_NEWS, 0, 0, 0);

  // Set before the call, so that a run nested inside it sends no second poll.
  PollState = POLL_BUSY;
  const int status = issue_adapter_call(poll, session, 0, 0, sizeof change_buffer, &datasz,
                                        reinterpret_cast<std::uint8_t*>(&change_buffer));
  if (status == TRC_ST_OK) {
    PollFailures = 0;
    if (datasz == 0) {
      PollState = POLL_IDLE;
      return;
    }
    HandleChange();
    return;
  }

  PollState = POLL_IDLE;
  if (status == TRC_ST_NO_CHANGE) return;
  // A failed poll: is the connection still there?
  std::uint8_t version[4] = {};
  datasz = 0;
  if (issue_adapter_call(TrcCommandWord(TRC_GET_VERSION, 0), 0, 0, 0, sizeof version, &datasz,
                         version) != TRC_ST_OK) {
    reporting_loss = true;
    engine_services().ShowMessage(kConnectionFailedMessage, SEVERITY_INFORMATION, 0);
    reporting_loss = false;
    PollFailures = kPollFailuresLost;
  }
}

void RequestQueue::HandleChange() {
  const ChangeEvent change = change_buffer;
  switch (change.kind) {
    case CHANGE_DEVICE_STATE:
    case CHANGE_LD_MAP_BIT:
      if (IgnoreNextDriveChange == 0) {
        post_simple(change.kind == CHANGE_DEVICE_STATE ? NOTIFY_DRIVE_STATE : NOTIFY_LD_MAP_BIT,
                    static_cast<std::int32_t>(change.a), static_cast<std::int32_t>(change.b), 1);
        return;  // PollState stays busy until the notification is handled
      }
      IgnoreNextDriveChange = 0;
      break;
    case CHANGE_WORKER_DONE:
      if (change.a < REQUEST_SLOTS && (slots[change.a].code & REQUEST_BUSY) != 0) {
        const RequestSlot slot = slots[change.a];
        free_slot(static_cast<int>(change.a));
        if (slot.callback != nullptr) slot.callback(change.b != 0 ? 1 : 0, slot.param, slot.block);
      }
      break;
    case CHANGE_ENCLOSURE:
      engine_services().ReportBitMasks(change.d, change.a, change.b, change.c);
      break;
    case CHANGE_FW65: {
      std::uint8_t map[16] = {};
      std::uint32_t datasz = 0;
      if (issue_adapter_call(TrcCommandWord(TRC_FW65_QUERY, CurrentAdapter), 0, 0, 0, sizeof map,
                             &datasz, map) == TRC_ST_OK) {
        // Only the words answered: the adapter gives 12 bytes, the fourth word stays.
        std::memcpy(DeviceFlagMap, map, std::min<std::uint32_t>(datasz, sizeof DeviceFlagMap));
        post_simple(NOTIFY_FLAG_NEWS, 0, 0, 0);
        return;
      }
      break;
    }
    case CHANGE_SENSE_ALERT:
      if (engine_services().CheckSenseLog(false) == 1) post_simple(NOTIFY_FLAG_NEWS, 0, 0, 0);
      break;
    case CHANGE_BATTERY:
      engine_services().ReportStatusWord(change.a, true);
      break;
    default:
      break;
  }
  PollState = POLL_IDLE;
}
