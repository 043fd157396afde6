#include "console/access/ntrc/sessions.h"

#include <cstring>
#include <memory>
#include <new>

#include "console/access/ntrc/layer_hooks.h"
#include "console/access/ntrc/password_file.h"
#include "console/access/ntrc/trc_opcodes.h"
#include "platform/system/clock.h"
#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"

namespace {

std::unique_ptr<ClientSession> sessions[SESSION_COUNT];
bool any_open = false;
rs::sys::UniqueHandle all_access;  // held while entry 0 is open
bool password_checked = false;

std::uint64_t now_ms() { return rs::sys::clock().tick_ms(); }

void end_idle_sessions() {
  for (int i = 0; i < SESSION_COUNT; ++i) {
    if (sessions[i] && SessionIdle(*sessions[i])) EndSession(i);
  }
}

// Takes "RAID_ALL_ACCESS" for this console; false when another program of the machine
// holds full access.
bool take_all_access() {
  HANDLE existing = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, ALL_ACCESS_SEMAPHORE);
  if (existing != nullptr) {
    CloseHandle(existing);
    return false;
  }
  rs::sys::UniqueHandle created(CreateSemaphore(nullptr, 0, 1, ALL_ACCESS_SEMAPHORE));
  if (!created) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;  // taken in between
  all_access = std::move(created);
  return true;
}

}  // namespace

ClientSession* SessionAt(std::int32_t index) {
  return index >= 0 && index < SESSION_COUNT ? sessions[index].get() : nullptr;
}

bool AnySessionOpen() { return any_open; }

bool SessionIdle(const ClientSession& session) {
  return now_ms() - session.last_activity > SESSION_IDLE_MS;
}

void MarkActivity(ClientSession& session) { session.last_activity = now_ms(); }

void EndSession(int index) {
  if (!sessions[index]) return;
  if (enclosure_hooks().release) enclosure_hooks().release(index);
  sessions[index].reset();
  if (index == 0) {
    all_access.reset();
    password_checked = false;
  }
  any_open = false;
  for (const auto& s : sessions) any_open = any_open || s != nullptr;
}

int OpenSession(std::int32_t access, std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  end_idle_sessions();

  int index;
  if (access == TRC_ACCESS_FULL || access == TRC_ACCESS_FULL_ALT) {
    if (sessions[0]) return TRC_ST_FULL_ACCESS_TAKEN;
    index = 0;
  } else if (access == TRC_ACCESS_VIEW_ONLY) {
    index = -1;
    for (int i = 1; i < SESSION_COUNT && index < 0; ++i) {
      if (!sessions[i]) index = i;
    }
    if (index < 0) return TRC_ST_NO_SESSION_SLOT;
  } else {
    return TRC_ST_FAILED;
  }

  std::unique_ptr<ClientSession> session(new (std::nothrow) ClientSession);
  if (!session) return TRC_ST_FAILED;
  if (enclosure_hooks().reset_slots) enclosure_hooks().reset_slots(index);
  if (index == 0) {
    if (!take_all_access()) {
      if (enclosure_hooks().release) enclosure_hooks().release(index);
      return TRC_ST_FULL_ACCESS_TAKEN;
    }
    password_checked = false;
  } else {
    const std::uint32_t slot = static_cast<std::uint32_t>(index);
    std::memcpy(data, &slot, 4);
    *datasz = 4;
  }
  session->snapshot_adapter = NO_SNAPSHOT_ADAPTER;
  MarkActivity(*session);
  sessions[index] = std::move(session);
  any_open = true;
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
  const int status = VerifyPasswordCmd(rec, static_cast<std::uint32_t>(entry));
  std::memset(&rec, 0, sizeof(rec));
  if (status != 0) {
    password_checked = false;
  } else if ((entry & 0xFF) == 0 && sessions[0]) {
    password_checked = true;
  }
  return status;
}

bool FullAccessChecked() { return sessions[0] != nullptr && password_checked; }

void CloseAllSessions() {
  for (int i = 0; i < SESSION_COUNT; ++i) EndSession(i);
}
