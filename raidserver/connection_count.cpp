#include "raidserver/connection_count.h"

bool ConnectionCounts::Admits(std::uint32_t address, std::uint64_t descriptor_limit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if ((total_ + 1) * kDescriptorsPerConnection + kReservedDescriptors > descriptor_limit) return false;
  const auto it = by_address_.find(address);
  return it == by_address_.end() || it->second < kConnectionsPerAddress;
}

void ConnectionCounts::Opened(std::uint32_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++by_address_[address];
  ++total_;
}

void ConnectionCounts::Closed(std::uint32_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = by_address_.find(address);
  if (it == by_address_.end()) return;
  if (--it->second == 0) by_address_.erase(it);
  --total_;
}

ConnectionCounts& connection_counts() {
  static ConnectionCounts counts;
  return counts;
}
