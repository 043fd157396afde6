// The clients that logged in with the full-access password, kept across restarts of raidserver
// in logins.dat of the shared directory: one record per client, the oldest login first, at
// most kRememberedLogins of them, the file replaced whole at each write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raidserver/guess_throttle.h"

#pragma pack(push, 1)
// A client's address and its relaying server's (0 for a direct connection), in network byte
// order.
struct LoginRecord {
  std::uint8_t address[4];
  std::uint8_t via[4];
};
#pragma pack(pop)
static_assert(sizeof(LoginRecord) == 8);

// $SystemRoot/System32/drivers/etc/logins.dat.
std::string LoginFilePath();

// The clients the file names, the oldest login first: its whole records, the last
// kRememberedLogins of them; none when it is missing or cannot be read. `error`, when given,
// gets the errno of a read that failed though something stands there, or 0.
std::vector<GuessSource> ReadLoginFile(const std::string& path, int* error = nullptr);

// Replaces the file with records of `clients` (at most kRememberedLogins, the last ones).
// 0, or the errno of the step that failed.
int WriteLoginFile(const std::string& path, const std::vector<GuessSource>& clients);
