// raidserver's client sessions: entry 0 is the machine's one full-access session, entries
// 1-63 view-only sessions. Every function runs under the process-wide command lock.
#pragma once

#include <array>
#include <cstdint>

#include "adapter/enclosure_watch.h"
#include "adapter/ioctl_buf.h"
#include "adapter/session_table.h"

inline constexpr int kSessionCount = SESSION_COUNT;
inline constexpr int kFullAccessSession = FULL_ACCESS_SESSION;
inline constexpr std::uint32_t kSessionIdleMs = SESSION_IDLE_MS;
// How long a new view-only session keeps its place from a console that would only trade places
// with it: five of a console's keep-alive runs (one every 2 s), so that a crowd of addresses
// holding one each does not take it back at once.
inline constexpr std::uint32_t kNewPlaceKeptMs = 10000;
// Data bytes of the fresh and snapshot areas (the enquiry3 layout).
inline constexpr std::uint32_t kStateAreaSize = 1024;
// One enclosure slot per channel.
inline constexpr int kEnclosureSlots = 16;

// Identifies the connection that opened a session; 0 is the server itself.
using ConnectionId = std::uint64_t;

struct ClientSession {
  IoctlBuffer fresh{kStateAreaSize};     // the adapter's present state
  IoctlBuffer snapshot{kStateAreaSize};  // the state last reported to this session
  std::uint8_t byte151_current = 0;      // byte 151 of the 8-LD enquiry (0 on 40-LD)
  std::uint8_t byte151_snapshot = 0;
  std::uint32_t snapshot_adapter = NO_SNAPSHOT_ADAPTER;
  std::uint32_t last_activity = 0;
  ConnectionId owner = 0;
  // The IPv4 address (network order) of the connection that opened it, its real peer: a
  // view-only session counts against it, whatever console a relayed open names.
  std::uint32_t address = 0;
  // The console it serves: the peer itself, or the console a relayed open names, which shares
  // out the peer's own places among the consoles behind it and no others.
  std::uint32_t console = 0;
  std::uint32_t opened = 0;  // ticks
  // Entry 0: its owner's full-access password check succeeded.
  bool password_checked = false;
  std::array<EnclosureSlot, kEnclosureSlots> enclosures{};
};

// Opens a session (access mode 0 or 2 full access, 1 view only) for a connection whose peer is
// `address`, serving `console` (see ClientSession). For view only the slot number goes into 4
// bytes of `data` (datasz 4).
// Returns 0, 157, 158 or 255.
// Full access is refused (157) while another program of the machine holds "RAID_ALL_ACCESS";
// entry 0 takes it only once its password is checked (FullAccessPassedCheck), so an open
// that nobody checked keeps no console in local mode out.
// A full-access open while entry 0 is held by a session whose password was not checked yet
// answers 0 and opens nothing: the caller has a claim on entry 0 (see FullAccessPassedCheck),
// so whoever merely opened full access cannot keep the administrator out.
// A view-only open that finds every view-only entry taken, from an address that holds fewer of
// them than the address holding the most, takes the place of that address's session idle
// longest, which ends as an idle one does: no one address keeps the other consoles out. An open
// from the address holding the most, for a console that holds fewer of its sessions than another
// of its consoles, takes the place of that console's: nor does one console behind a relay keep
// the relay's others out. The sessions taken are those of the console holding the most of its
// address's. A session opened within the last kNewPlaceKeptMs is not taken by an open that
// would only trade places with it (the one holding the most holds one more than the opener).
int OpenSession(std::int32_t access_mode, ConnectionId owner, std::uint32_t address,
                std::uint32_t console, std::uint32_t* datasz, std::uint8_t* data);
// True while entry 0 is open and its password not checked.
bool FullAccessUnchecked();
// `owner`, the owner of entry 0 or a connection with a claim on it, passed the full-access
// password check: entry 0 becomes its own (a claim's is a session of its own, the former
// owner's record no longer names an owned session), checked, and takes "RAID_ALL_ACCESS".
// When another program of the machine holds that already (a console in local mode that opened
// meanwhile), entry 0 is freed and 157 answered; 255 when it cannot be created; else 0.
int FullAccessPassedCheck(ConnectionId owner);
// Frees an open session; false when the slot is not open.
bool CloseSession(std::int32_t slot);
// The open session of a slot, or nullptr.
ClientSession* FindSession(std::int32_t slot);
// Marks activity now; false when the slot is not open.
bool TouchSession(std::int32_t slot);
// True when the session has been idle for longer than kSessionIdleMs.
bool SessionIdle(const ClientSession& session);
bool AnySessionOpen();
bool SessionOwnedBy(std::int32_t slot, ConnectionId owner);
// Ends every idle session (the one-second tick and each open).
void EndIdleSessions();
// Ends every session (service stop); releases "RAID_ALL_ACCESS".
void CloseAllSessions();
