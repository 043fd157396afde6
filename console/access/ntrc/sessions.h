// The local layer's table of 64 client sessions: entry 0 is the full-access session,
// guarded on the machine by the named semaphore "RAID_ALL_ACCESS"; entries 1-63 are
// view-only sessions. A session idle for more than 120000 ms is ended at the next open
// and by its own next poll.
#pragma once

#include <array>
#include <cstdint>

#include "adapter/enquiry3_state.h"
#include "adapter/password_file.h"
#include "adapter/session_table.h"

struct ClientSession {
  std::array<std::uint8_t, ENQ3_RECORD_SIZE> current{};   // present state, enquiry3 layout
  std::array<std::uint8_t, ENQ3_RECORD_SIZE> snapshot{};  // state last reported
  std::uint8_t current151 = 0;   // byte 151 of the 8-LD enquiry
  std::uint8_t previous151 = 0;
  std::uint32_t snapshot_adapter = NO_SNAPSHOT_ADAPTER;
  std::uint64_t last_activity = 0;  // machine clock, ms
};

// The open session of an index, or nullptr (invalid index or empty entry).
ClientSession* SessionAt(std::int32_t index);
bool AnySessionOpen();

// Session commands; each answers the status and sets *datasz.
int OpenSession(std::int32_t access, std::uint32_t* datasz, std::uint8_t* data);
int CloseSession(std::int32_t index, std::uint32_t* datasz);
int TouchSession(std::int32_t index, std::uint32_t* datasz);  // keep-alive, power state

// Ends the session (as a close does).
void EndSession(int index);
// True when the session's last activity lies more than SESSION_IDLE_MS back.
bool SessionIdle(const ClientSession& session);
void MarkActivity(ClientSession& session);

// The password check: sets or clears the full-access session's checked flag.
int CheckPasswordCmd(std::int32_t entry, const std::uint8_t* record, std::uint32_t* datasz);
// What the last password check found in raidpass.val's place, for the console to say why every
// password is refused.
RaidpassState LastPasswordFileState();
// True while entry 0 is open and its password check has succeeded.
bool FullAccessChecked();

// Ends every session (releasing "RAID_ALL_ACCESS").
void CloseAllSessions();
