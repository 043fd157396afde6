#include "raidserver/login_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"

std::string LoginFilePath() { return rs::sys::shared_file("logins.dat"); }

std::vector<GuessSource> ReadLoginFile(const std::string& path, int* error) {
  if (error != nullptr) *error = 0;
  std::string bytes;
  // The file holds kRememberedLogins records (8 KiB); one far larger is none of its writing,
  // and is not read.
  constexpr std::size_t kLimit = 1 << 20;
  if (!rs::sys::read_bounded_file(path, kLimit, bytes)) {
    if (error != nullptr && errno != ENOENT) *error = errno;
    return {};
  }
  const std::size_t records = std::min(bytes.size() / sizeof(LoginRecord), kRememberedLogins);
  const char* record = bytes.data() + bytes.size() / sizeof(LoginRecord) * sizeof(LoginRecord) -
                       records * sizeof(LoginRecord);
  std::vector<GuessSource> clients(records);
  for (GuessSource& client : clients) {
    LoginRecord read;
    std::memcpy(&read, record, sizeof read);
    std::memcpy(&client.address, read.address, sizeof client.address);
    std::memcpy(&client.via, read.via, sizeof client.via);
    record += sizeof read;
  }
  return clients;
}

int WriteLoginFile(const std::string& path, const std::vector<GuessSource>& clients) {
  const std::size_t first = clients.size() - std::min(clients.size(), kRememberedLogins);
  std::string bytes;
  bytes.reserve((clients.size() - first) * sizeof(LoginRecord));
  for (std::size_t i = first; i < clients.size(); ++i) {
    LoginRecord record;
    std::memcpy(record.address, &clients[i].address, sizeof record.address);
    std::memcpy(record.via, &clients[i].via, sizeof record.via);
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  // Only raidserver reads it; which addresses the administrator uses is nobody else's business.
  // It has to outlast a restart of raidserver, not of the machine.
  return rs::sys::replace_file(path, bytes, 0600, rs::sys::Durability::cached);
}
