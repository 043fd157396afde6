#include "raidserver/ntrc/sessions.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "adapter/enclosure_watch.h"
#include "adapter/trc_opcodes.h"
#include "platform/system/clock.h"
#include "platform/system/last_error.h"
#include "raidserver/ntrc/layer_log.h"

namespace {

SessionTable<ClientSession> g_sessions;
rs::sys::UniqueHandle g_full_access;

void FreeSession(std::int32_t slot) {
  g_sessions.free(slot);
  if (slot == kFullAccessSession) g_full_access.reset();
}

// Every view-only entry taken: ends the session idle longest (the lower entry on a tie) of the
// address holding the most view-only sessions, when `address` holds fewer. False when it
// holds as many.
bool FreeViewOnlyPlaceFor(std::uint32_t address) {
  std::unordered_map<std::uint32_t, int> held;
  for (std::int32_t slot = kFullAccessSession + 1; slot < kSessionCount; ++slot) {
    if (const ClientSession* session = g_sessions.at(slot)) ++held[session->address];
  }
  int most = 0;
  for (const auto& [holder, count] : held) most = std::max(most, count);
  if (held[address] >= most) return false;
  const std::uint32_t now = GetTickCount();
  std::int32_t longest = -1;
  std::uint32_t longest_idle = 0;
  for (std::int32_t slot = kFullAccessSession + 1; slot < kSessionCount; ++slot) {
    const ClientSession* session = g_sessions.at(slot);
    if (session == nullptr || held[session->address] != most) continue;
    const std::uint32_t idle = now - session->last_activity;
    if (longest < 0 || idle > longest_idle) {
      longest = slot;
      longest_idle = idle;
    }
  }
  FreeSession(longest);
  return true;
}

}  // namespace

int OpenSession(std::int32_t access_mode, ConnectionId owner, std::uint32_t address,
                std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  EndIdleSessions();

  int slot = 0;
  int chosen = g_sessions.choose(access_mode, &slot);
  if (chosen == TRC_ST_NO_SESSION_SLOT && FreeViewOnlyPlaceFor(address)) {
    chosen = g_sessions.choose(access_mode, &slot);
  }
  if (chosen == TRC_ST_FULL_ACCESS_TAKEN && FullAccessUnchecked()) return TRC_ST_OK;
  if (chosen != TRC_ST_OK) return chosen;

  if (slot == kFullAccessSession && AllAccessHeldElsewhere()) return TRC_ST_FULL_ACCESS_TAKEN;
  auto session = std::make_unique<ClientSession>();
  ResetEnclosureSlots(session->enclosures);
  if (slot != kFullAccessSession) {
    const std::uint32_t number = static_cast<std::uint32_t>(slot);
    std::memcpy(data, &number, sizeof number);
    *datasz = sizeof number;
  }
  session->last_activity = GetTickCount();
  session->owner = owner;
  session->address = address;
  g_sessions.put(slot, std::move(session));
  return TRC_ST_OK;
}

bool FullAccessUnchecked() {
  const ClientSession* session = FindSession(kFullAccessSession);
  return session != nullptr && !session->password_checked;
}

int FullAccessPassedCheck(ConnectionId owner) {
  ClientSession* session = FindSession(kFullAccessSession);
  if (session == nullptr) return TRC_ST_FAILED;
  if (session->owner != owner) {
    auto taken_over = std::make_unique<ClientSession>();
    taken_over->last_activity = GetTickCount();
    taken_over->owner = owner;
    g_sessions.put(kFullAccessSession, std::move(taken_over));
    session = FindSession(kFullAccessSession);
  }
  if (!g_full_access) {
    // Whoever holds full access on this machine (a console in local mode, another server)
    // holds the semaphore.
    const int taken = TakeAllAccess(g_full_access);
    if (taken == TRC_ST_FAILED) LogFullAccessRefused(GetLastError());
    if (taken != TRC_ST_OK) {
      FreeSession(kFullAccessSession);
      return taken;
    }
  }
  session->password_checked = true;
  return TRC_ST_OK;
}

bool CloseSession(std::int32_t slot) {
  if (FindSession(slot) == nullptr) return false;
  FreeSession(slot);
  return true;
}

ClientSession* FindSession(std::int32_t slot) { return g_sessions.at(slot); }

bool TouchSession(std::int32_t slot) {
  ClientSession* session = FindSession(slot);
  if (session == nullptr) return false;
  session->last_activity = GetTickCount();
  return true;
}

bool SessionIdle(const ClientSession& session) {
  return GetTickCount() - session.last_activity > kSessionIdleMs;
}

bool AnySessionOpen() { return g_sessions.any_open(); }

bool SessionOwnedBy(std::int32_t slot, ConnectionId owner) {
  const ClientSession* session = FindSession(slot);
  return session != nullptr && session->owner == owner;
}

void EndIdleSessions() {
  for (std::int32_t slot = 0; slot < kSessionCount; ++slot) {
    const ClientSession* session = FindSession(slot);
    if (session != nullptr && SessionIdle(*session)) FreeSession(slot);
  }
}

void CloseAllSessions() {
  for (std::int32_t slot = 0; slot < kSessionCount; ++slot) {
    if (FindSession(slot) != nullptr) FreeSession(slot);
  }
}
