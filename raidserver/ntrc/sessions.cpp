#include "raidserver/ntrc/sessions.h"

#include <array>
#include <cstring>
#include <memory>

#include "console/access/ntrc/trc_opcodes.h"
#include "platform/system/clock.h"
#include "platform/system/kernel_object.h"
#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"

namespace {

constexpr char kFullAccessSemaphore[] = "RAID_ALL_ACCESS";

std::array<std::unique_ptr<ClientSession>, kSessionCount> g_sessions;
bool g_any_open = false;
rs::sys::UniqueHandle g_full_access;

bool ValidSlot(std::int32_t slot) { return slot >= 0 && slot < kSessionCount; }

void FreeSession(std::int32_t slot) {
  g_sessions[static_cast<std::size_t>(slot)].reset();
  if (slot == kFullAccessSession) g_full_access.reset();
  g_any_open = false;
  for (const auto& entry : g_sessions) {
    if (entry) g_any_open = true;
  }
}

}  // namespace

int OpenSession(std::int32_t access_mode, ConnectionId owner, std::uint32_t* datasz,
                std::uint8_t* data) {
  *datasz = 0;
  EndIdleSessions();

  std::int32_t slot = -1;
  if (access_mode == TRC_ACCESS_FULL || access_mode == TRC_ACCESS_FULL_ALT) {
    if (g_sessions[kFullAccessSession]) return TRC_ST_FULL_ACCESS_TAKEN;
    slot = kFullAccessSession;
  } else if (access_mode == TRC_ACCESS_VIEW_ONLY) {
    for (std::int32_t i = 1; i < kSessionCount && slot < 0; ++i) {
      if (!g_sessions[static_cast<std::size_t>(i)]) slot = i;
    }
    if (slot < 0) return TRC_ST_NO_SESSION_SLOT;
  } else {
    return TRC_ST_FAILED;
  }

  auto session = std::make_unique<ClientSession>();
  if (slot == kFullAccessSession) {
    // Whoever holds full access on this machine (a console in local mode, another server)
    // holds the semaphore; creating it again finds it.
    HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, kFullAccessSemaphore);
    if (semaphore == nullptr) return TRC_ST_FAILED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(semaphore);
      return TRC_ST_FULL_ACCESS_TAKEN;
    }
    g_full_access.reset(semaphore);
  } else {
    const std::uint32_t number = static_cast<std::uint32_t>(slot);
    std::memcpy(data, &number, sizeof number);
    *datasz = sizeof number;
  }
  session->last_activity = GetTickCount();
  session->owner = owner;
  g_sessions[static_cast<std::size_t>(slot)] = std::move(session);
  g_any_open = true;
  return TRC_ST_OK;
}

bool CloseSession(std::int32_t slot) {
  if (FindSession(slot) == nullptr) return false;
  FreeSession(slot);
  return true;
}

ClientSession* FindSession(std::int32_t slot) {
  return ValidSlot(slot) ? g_sessions[static_cast<std::size_t>(slot)].get() : nullptr;
}

bool TouchSession(std::int32_t slot) {
  ClientSession* session = FindSession(slot);
  if (session == nullptr) return false;
  session->last_activity = GetTickCount();
  return true;
}

bool SessionIdle(const ClientSession& session) {
  return GetTickCount() - session.last_activity > kSessionIdleMs;
}

bool AnySessionOpen() { return g_any_open; }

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
