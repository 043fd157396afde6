// (internal) The control socket of a running service: a Unix stream socket in the service's
// directory, one request and one reply per connection, each one text line:
//   request  "query"  or  "control <code>"
//   reply    "status <error> <type> <state> <accepted> <win32 exit> <specific exit>
//             <check point> <wait hint>"
// Only processes of the service's own user (or root) are served.
#pragma once

#include <optional>
#include <string>

#include "platform/service/service_types.h"

namespace rs::service::detail {

struct ControlRequest {
    bool query = true;  // false: a control
    DWORD control = 0;
};

struct ControlReply {
    DWORD error = NO_ERROR;
    SERVICE_STATUS status{};
};

std::string format_request(const ControlRequest& request);
std::optional<ControlRequest> parse_request(const std::string& line);
std::string format_reply(const ControlReply& reply);
std::optional<ControlReply> parse_reply(const std::string& line);

// A listening socket bound at dir/name (replacing a stale one); -1 with *error set on failure.
int listen_control_socket(const std::string& dir, const std::string& name, DWORD* error);
// Accepts one connection and reads its request within timeout_ms; -1 when the peer is not
// allowed or sent nothing usable (the connection is then closed).
int accept_control_connection(int listen_fd, int timeout_ms, ControlRequest* request);
// Writes a reply and closes the connection (a vanished peer is ignored).
void answer_control_connection(int fd, const ControlReply& reply);

// Sends one request and waits up to timeout_ms for the reply. 0, or
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL when nothing listens, ERROR_SERVICE_REQUEST_TIMEOUT when no
// reply came in time, ERROR_SERVICE_NOT_ACTIVE when the service went away without replying.
DWORD send_control_request(const std::string& dir, const std::string& name,
                           const ControlRequest& request, int timeout_ms, ControlReply* reply);

}  // namespace rs::service::detail
