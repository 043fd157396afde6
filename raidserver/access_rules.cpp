/*
 * Decides which commands a connection may have carried out, and keeps its SessionRecord in step
 * with the session table. HeldSession is the gate that AccessAllowed, FullAccessAllowed and
 * EndConnectionSession call first: it empties a record whose slot is no longer this connection's,
 * and it settles a full-access claim against entry 0 before any decision is made.
 * UpdateSessionRecord runs after a command has been carried out and records opens, closes and
 * password checks.
 */
#include "raidserver/access_rules.h"

#include <algorithm>
#include <cstring>

#include "adapter/trc.h"
#include "raidserver/ntrc/opcode_table.h"

namespace {

// Full access counts against no address.
constexpr std::uint32_t kNoAddress = 0;

// A claim on entry 0 that another connection's unchecked session no longer holds: entry 0
// empty, the claim opens it; taken by a checked session, the claim ends.
void SettleClaim(SessionRecord& record, ConnectionId connection) {
  // While FullAccessUnchecked() holds, the claim is left exactly as it is.
  if (FullAccessUnchecked()) return;
  std::uint32_t datasz = 0;
  std::uint8_t unused[sizeof(std::uint32_t)];
  // If entry 0 is empty and this connection's own open succeeds, the record stays at slot 0 and
  // becomes an ordinary owned session. If entry 0 is taken, or the open fails, the record is
  // emptied.
  if (FindSession(kFullAccessSession) == nullptr &&
      OpenSession(TRC_ACCESS_FULL, connection, kNoAddress, kNoAddress, &datasz, unused) == TRC_ST_OK) {
    record.full_access_claim = false;
    return;
  }
  record = SessionRecord{};
}

// The slot the connection holds, or kNone.
std::int32_t HeldSession(SessionRecord& record, ConnectionId connection) {
  if (record.slot == SessionRecord::kNone) return SessionRecord::kNone;
  if (record.ide_session) return record.slot;
  if (record.full_access_claim) {
    SettleClaim(record, connection);
  } else if (!SessionOwnedBy(record.slot, connection)) {
    record = SessionRecord{};
  }
  return record.slot;
}

// Commands that only read the adapter; everything else changes it.
bool IsReadingCmd(std::uint8_t opcode, std::int32_t sub) {
  switch (opcode) {
    case TRC_SCSI_SEND_DIAGNOSTIC:
      return false;
    case TRC_BATTERY_INFO:
    case TRC_IS_DYNAMIC_DISK:
    case TRC_MAP_PHYSICAL_DRIVES:
      return true;
    default:
      // Any other opcode counts as reading only when DirectionForCmd gives DIR_DATA_OUT for it
      // together with its sub value, which is param1.
      return DirectionForCmd(opcode, sub) == DIR_DATA_OUT;
  }
}

}  // namespace

bool CloseFullAccessClaim(SessionRecord& record, std::uint32_t cmd, std::int32_t param1) {
  // Only a close that names the claim's own slot is answered here; every other command goes
  // through the usual path.
  if (!record.full_access_claim || TrcOpcode(cmd) != TRC_CLOSE_SESSION || param1 != record.slot) {
    return false;
  }
  record = SessionRecord{};
  return true;
}

void EndConnectionSession(SessionRecord& record, ConnectionId connection) {
  if (record.full_access_claim) {
    record = SessionRecord{};
    return;
  }
  const std::int32_t held = HeldSession(record, connection);
  if (held != SessionRecord::kNone && !record.ide_session) CloseSession(held);
  record = SessionRecord{};
}

bool FullAccessAllowed(SessionRecord& record, ConnectionId connection) {
  return HeldSession(record, connection) == kFullAccessSession && record.password_checked;
}

bool AccessAllowed(SessionRecord& record, ConnectionId connection, std::uint32_t cmd,
                   std::int32_t param1) {
  const std::uint8_t opcode = TrcOpcode(cmd);
  const std::int32_t held = HeldSession(record, connection);
  switch (opcode) {
    case TRC_OPEN_SESSION:
      return held == SessionRecord::kNone;
    case TRC_CLOSE_SESSION:
    case TRC_POLL_CHANGES:
    case TRC_KEEP_ALIVE:
    case TRC_POWER_STATE:
      // A claim owns no session to close or poll (its close is CloseFullAccessClaim's).
      return held != SessionRecord::kNone && param1 == held && !record.full_access_claim;
    case TRC_CHECK_PASSWORD:
      return held != SessionRecord::kNone;
    default:
      if (held == SessionRecord::kNone) return false;
      // A reading command needs only some held session, and a claim counts as one. A changing
      // command needs slot 0 with its password checked on this connection.
      if (IsReadingCmd(opcode, param1)) return true;
      return FullAccessAllowed(record, connection);
  }
}

int UpdateSessionRecord(SessionRecord& record, ConnectionId connection, bool ide_library,
                        std::uint32_t cmd, std::int32_t param1, int status,
                        const std::uint8_t* data, std::uint32_t datasz) {
  switch (TrcOpcode(cmd)) {
    case TRC_OPEN_SESSION:
      if (status != TRC_ST_OK) return status;
      record = SessionRecord{};
      record.ide_session = ide_library;
      if (param1 == TRC_ACCESS_VIEW_ONLY) {
        std::uint32_t slot = 0;
        // The slot of a view-only open is taken from the first four bytes of its reply. A shorter
        // reply leaves the record empty, yet the OK status is still passed on.
        if (datasz < sizeof slot) return status;
        std::memcpy(&slot, data, sizeof slot);
        record.slot = static_cast<std::int32_t>(slot);
      } else {
        record.slot = kFullAccessSession;
        // Full access opened while entry 0 is not this connection's becomes a claim rather than an
        // owned slot.
        record.full_access_claim =
            !ide_library && !SessionOwnedBy(kFullAccessSession, connection);
      }
      return status;
    case TRC_CLOSE_SESSION:
      if (status == TRC_ST_OK) record = SessionRecord{};
      return status;
    case TRC_CHECK_PASSWORD:
      // Only a successful check with a zero low byte in param1, on a record at slot 0, marks the
      // password as checked.
      if (status != TRC_ST_OK || (param1 & 0xFF) != 0 || record.slot != kFullAccessSession) return status;
      if (!record.ide_session) {
        // Checked under the same lock as the access check, so a claim's entry 0 is still
        // unchecked.
        if (const int taken = FullAccessPassedCheck(connection); taken != TRC_ST_OK) {
          // If entry 0 cannot be taken, the record is emptied and FullAccessPassedCheck's status
          // replaces the OK.
          record = SessionRecord{};
          return taken;
        }
        record.full_access_claim = false;
      }
      record.password_checked = true;
      return status;
    default:
      return status;
  }
}
