// The console's login as the server list does it, for the engine's tests: the session opened
// on a host with full access, then the administrator password checked.
#pragma once

#include <string>

#include "adapter/password_record.h"

class RequestQueue;

namespace enginetest {

// The record of the password check as the console sends it: the user name and the password
// scrambled.
PasswordRecord password_record(const char* password);

// Answers TRC_ST_OK, or the status of the request that failed (the session open or the
// password check).
int login_full_access(RequestQueue& queue, const std::string& host, const char* password);

}  // namespace enginetest
