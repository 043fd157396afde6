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

// A console of an address, as one key.
std::uint64_t ConsoleKey(std::uint32_t address, std::uint32_t console) {
  return (static_cast<std::uint64_t>(address) << 32) | console;
}

// Every view-only entry taken: ends a session of the address holding the most, when `address`
// holds fewer, else of `address` itself, when `console` holds fewer of its sessions than another
// of its consoles; of that address's console holding the most, the session idle longest (the
// lower entry on a tie), one opened within kNewPlaceKeptMs only when the holder keeps at least
// as many as the opener gets. False when there is none to end.
bool FreeViewOnlyPlaceFor(std::uint32_t address, std::uint32_t console) {
  std::unordered_map<std::uint32_t, int> held;
  std::unordered_map<std::uint64_t, int> held_by_console;
  for (std::int32_t slot = kFullAccessSession + 1; slot < kSessionCount; ++slot) {
    if (const ClientSession* session = g_sessions.at(slot)) {
      ++held[session->address];
      ++held_by_console[ConsoleKey(session->address, session->console)];
    }
  }
  int most = 0;
  for (const auto& [holder, count] : held) most = std::max(most, count);
  // Each address's console holding the most of its sessions.
  std::unordered_map<std::uint32_t, int> console_most;
  for (const auto& [key, count] : held_by_console) {
    int& top = console_most[static_cast<std::uint32_t>(key >> 32)];
    top = std::max(top, count);
  }
  const bool from_another_address = held[address] < most;
  const int opener_holds = from_another_address ? held[address] : held_by_console[ConsoleKey(address, console)];
  const int holder_holds = from_another_address ? most : console_most[address];
  if (opener_holds >= holder_holds) return false;
  // A place merely traded leaves the holder fewer than the opener, who could trade it back at
  // once: a new session is kept from such a trade for a while.
  const bool trade = holder_holds == opener_holds + 1;
  const std::uint32_t now = GetTickCount();
  std::int32_t longest = -1;
  std::uint32_t longest_idle = 0;
  for (std::int32_t slot = kFullAccessSession + 1; slot < kSessionCount; ++slot) {
    const ClientSession* session = g_sessions.at(slot);
    if (session == nullptr) continue;
    const bool of_that_address = from_another_address ? held[session->address] == most : session->address == address;
    if (!of_that_address ||
        held_by_console[ConsoleKey(session->address, session->console)] != console_most[session->address]) {
      continue;
    }
    if (trade && now - session->opened < kNewPlaceKeptMs) continue;
    const std::uint32_t idle = now - session->last_activity;
    if (longest < 0 || idle > longest_idle) {
      longest = slot;
      longest_idle = idle;
    }
  }
  if (longest < 0) return false;
  FreeSession(longest);
  return true;
}

}  // namespace

int OpenSession(std::int32_t access_mode, ConnectionId owner, std::uint32_t address,
                std::uint32_t console, std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  EndIdleSessions();

  int slot = 0;
  int chosen = g_sessions.choose(access_mode, &slot);
  if (chosen == TRC_ST_NO_SESSION_SLOT && FreeViewOnlyPlaceFor(address, console)) {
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
  session->console = console;
  session->opened = session->last_activity;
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
