// Who may carry out which command: each connection keeps a record of the session it opened,
// and only that connection uses the session. Checked under the process-wide command lock.
#pragma once

#include <cstdint>

#include "raidserver/ntrc/sessions.h"

// A connection's own session: its slot (or none) and whether the full-access password check
// succeeded on this connection.
struct SessionRecord {
  static constexpr std::int32_t kNone = -1;
  std::int32_t slot = kNone;
  bool password_checked = false;
  // A session of the IDE adapter library: it keeps its own sessions, so the record alone
  // counts.
  bool ide_session = false;
};

// True when the connection may have the command carried out locally. A record whose session
// is no longer open (or no longer this connection's) is emptied on the way.
bool AccessAllowed(SessionRecord& record, ConnectionId connection, std::uint32_t cmd,
                   std::int32_t param1);

// Log.dat reading and emptying need what a changing command needs.
bool FullAccessAllowed(SessionRecord& record, ConnectionId connection);

// Ends the session the connection holds (a connection that closes); the record is emptied.
// A session of the IDE adapter library is that library's to end.
void EndConnectionSession(SessionRecord& record, ConnectionId connection);

// Brings the record up to date after a command was carried out.
void UpdateSessionRecord(SessionRecord& record, std::uint32_t cmd, std::int32_t param1,
                         int status, const std::uint8_t* data, std::uint32_t datasz);
