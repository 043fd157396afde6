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
  // Slot 0 without owning it: full access was opened while another connection's unchecked
  // session held entry 0. Reading commands and the password check are allowed; a check that
  // succeeds takes entry 0 over. Once entry 0 is empty the claim opens it, once its password
  // has been checked on another connection the claim ends.
  bool full_access_claim = false;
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

// The close of a full-access claim frees nothing: the claim ends. True when the command was
// such a close (answered 0 with no data).
bool CloseFullAccessClaim(SessionRecord& record, std::uint32_t cmd, std::int32_t param1);

// Ends the session the connection holds (a connection that closes); the record is emptied.
// A session of the IDE adapter library is that library's to end.
void EndConnectionSession(SessionRecord& record, ConnectionId connection);

// Brings the record up to date after a command was carried out; `ide_library` for a command
// the IDE adapter library carried out. Answers the status to send: the command's, except that
// a right full-access password that finds full access taken by another program of the machine
// meanwhile (a console in local mode) answers 157, or 255 when full access cannot be taken;
// entry 0 is then freed.
int UpdateSessionRecord(SessionRecord& record, ConnectionId connection, bool ide_library,
                        std::uint32_t cmd, std::int32_t param1, int status,
                        const std::uint8_t* data, std::uint32_t datasz);
