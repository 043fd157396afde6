// The console's login as the server list does it, for the engine's tests: the session opened
// on a host with full access, then the administrator password checked.
#pragma once

#include <string>

class RequestQueue;

namespace enginetest {

// Answers TRC_ST_OK, or the status of the request that failed (the session open or the
// password check).
int login_full_access(RequestQueue& queue, const std::string& host, const char* password);

}  // namespace enginetest
