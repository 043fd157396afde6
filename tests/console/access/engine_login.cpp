/*
 * Logs a request queue in the way the console does: request 34 opens the session on the named
 * host, then request 79 sends the scrambled password record. Each block starts as REQUEST_PENDING
 * and store_request_status writes its final status into it. The status is read as soon as
 * post_request returns.
 */
#include "tests/console/access/engine_login.h"

#include <cstring>

#include "adapter/password_file.h"
#include "adapter/trc_opcodes.h"
#include "console/access/request_queue.h"

namespace enginetest {

PasswordRecord password_record(const char* password) {
  // The record is zeroed, and strncpy copies at most one byte less than the field, so the password
  // stays terminated; a longer one is cut short before it is scrambled.
  PasswordRecord record{};
  std::strcpy(record.user, PASSWORD_USER_NAME);
  std::strncpy(record.password, password, sizeof record.password - 1);
  scramble_password(record.password);
  return record;
}

int login_full_access(RequestQueue& queue, const std::string& host, const char* password) {
  char name[64] = {};
  std::strncpy(name, host.c_str(), sizeof name - 1);
  RequestBlock open;
  open.data = name;
  open.status = REQUEST_PENDING;
  queue.post_request(34, 0, store_request_status, &open);
  // A failed open returns here, so no password check is sent without a session.
  if (open.status != TRC_ST_OK) return open.status;
  PasswordRecord record = password_record(password);
  RequestBlock check;
  check.data = &record;
  check.status = REQUEST_PENDING;
  queue.post_request(79, 0, store_request_status, &check);
  return check.status;
}

}  // namespace enginetest
