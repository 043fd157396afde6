/*
 * Keeps the local layer's session table and the state tied to entry 0: the all-access handle, the
 * password-checked flag and the last password-file state. OpenSession first ends idle sessions and
 * then lets the table choose an index. Entry 0 must take the all-access handle and starts
 * unchecked, while other entries return their index as 4 bytes of data. EndSession is the one way
 * out: it releases the enclosure hooks, frees the entry and, for entry 0, drops the handle and
 * clears the checked flag. FullAccessChecked therefore needs both an open entry 0 and a successful
 * check made after it opened.
 */
#include "console/access/ntrc/sessions.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "adapter/password_file.h"
#include "adapter/trc_opcodes.h"
#include "console/access/ntrc/layer_hooks.h"
#include "platform/system/clock.h"

namespace {

SessionTable<ClientSession> sessions;
rs::sys::UniqueHandle all_access;  // held while entry 0 is open
// Set only by a successful check of entry 0's record while entry 0 is open; cleared by any failed
// check and whenever entry 0 opens or ends.
bool password_checked = false;
std::atomic<RaidpassState> password_file_state{RaidpassState::usable};

std::uint64_t now_ms() { return rs::sys::clock().tick_ms(); }

// Run at the start of each open, so that stale entries give back their index before the table
// chooses one.
void end_idle_sessions() {
  for (int i = 0; i < SESSION_COUNT; ++i) {
    if (sessions.at(i) != nullptr && SessionIdle(*sessions.at(i))) EndSession(i);
  }
}

}  // namespace

ClientSession* SessionAt(std::int32_t index) { return sessions.at(index); }

bool AnySessionOpen() { return sessions.any_open(); }

bool SessionIdle(const ClientSession& session) {
  // With the 120000 ms limit, a session last active at 10000 ms counts as idle from 130001 ms.
  return now_ms() - session.last_activity > SESSION_IDLE_MS;
}

void MarkActivity(ClientSession& session) { session.last_activity = now_ms(); }

void EndSession(int index) {
  if (sessions.at(index) == nullptr) return;
  if (enclosure_hooks().release) enclosure_hooks().release(index);
  sessions.free(index);
  if (index == FULL_ACCESS_SESSION) {
    all_access.reset();
    password_checked = false;
  }
}

int OpenSession(std::int32_t access, std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  end_idle_sessions();

  int index = 0;
  const int chosen = sessions.choose(access, &index);
  if (chosen != TRC_ST_OK) return chosen;

  // A failed allocation answers TRC_ST_FAILED instead of throwing; the chosen index is still empty
  // because the session is stored only at the end.
  std::unique_ptr<ClientSession> session(new (std::nothrow) ClientSession);
  if (!session) return TRC_ST_FAILED;
  if (enclosure_hooks().reset_slots) enclosure_hooks().reset_slots(index);
  if (index == FULL_ACCESS_SESSION) {
    // When the handle cannot be taken, the enclosure slots just reset are released and
    // TakeAllAccess's status is answered, with nothing stored.
    const int taken = TakeAllAccess(all_access);
    if (taken != TRC_ST_OK) {
      if (enclosure_hooks().release) enclosure_hooks().release(index);
      return taken;
    }
    password_checked = false;
  } else {
    const std::uint32_t slot = static_cast<std::uint32_t>(index);
    // The caller's data must have room for these 4 bytes.
    std::memcpy(data, &slot, 4);
    *datasz = 4;
  }
  session->snapshot_adapter = NO_SNAPSHOT_ADAPTER;
  MarkActivity(*session);
  // Stored only after every step succeeded, so a failed open leaves the index empty.
  sessions.put(index, std::move(session));
  return TRC_ST_OK;
}

int CloseSession(std::int32_t index, std::uint32_t* datasz) {
  *datasz = 0;
  if (SessionAt(index) == nullptr) return TRC_ST_FAILED;
  EndSession(index);
  return TRC_ST_OK;
}

int TouchSession(std::int32_t index, std::uint32_t* datasz) {
  *datasz = 0;
  ClientSession* session = SessionAt(index);
  if (session == nullptr) return TRC_ST_FAILED;
  MarkActivity(*session);
  return TRC_ST_OK;
}

int CheckPasswordCmd(std::int32_t entry, const std::uint8_t* record, std::uint32_t* datasz) {
  *datasz = 0;
  PasswordRecord rec;
  std::memcpy(&rec, record, sizeof(rec));
  RaidpassState state = RaidpassState::usable;
  const int status = VerifyPasswordCmd(rec, static_cast<std::uint32_t>(entry), &state);
  password_file_state = state;
  // The local copy of the password record is wiped once it has been checked.
  std::memset(&rec, 0, sizeof(rec));
  if (status != 0) {
    password_checked = false;
  } else if ((entry & 0xFF) == 0 && sessions.at(FULL_ACCESS_SESSION) != nullptr) {
    password_checked = true;
  }
  return status;
}

RaidpassState LastPasswordFileState() { return password_file_state; }

bool FullAccessChecked() {
  return sessions.at(FULL_ACCESS_SESSION) != nullptr && password_checked;
}

void CloseAllSessions() {
  for (int i = 0; i < SESSION_COUNT; ++i) EndSession(i);
}
