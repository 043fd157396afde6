/*
 * Keeps the per-address and total connection counts behind one mutex, so any connection thread may
 * call these methods. total_ includes the connections that gave up their place but still hold
 * descriptors. by_address_ drops an address once its count reaches zero.
 */
#include "raidserver/connection_count.h"

Admission ConnectionCounts::Admits(std::uint32_t address, std::uint64_t descriptor_limit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = by_address_.find(address);
  if (it != by_address_.end() && it->second >= kConnectionsPerAddress) return Admission::kAddressFull;
  // With 10 connections open and a limit of 100, 11 × 2 + 64 = 86 fits; with 18 open, 19 × 2 + 64
  // = 102 is refused.
  if ((total_ + 1) * kDescriptorsPerConnection + kReservedDescriptors > descriptor_limit) return Admission::kAllTaken;
  return Admission::kFits;
}

int ConnectionCounts::Held(std::uint32_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = by_address_.find(address);
  return it == by_address_.end() ? 0 : it->second;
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

bool ConnectionCounts::GiveUpPlace(std::uint32_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = by_address_.find(address);
  if (it == by_address_.end() || given_up_ >= kMostPlacesGivenUp) return false;
  // The address's count drops now, but total_ keeps counting the descriptors until
  // ClosedAfterGivingUp.
  if (--it->second == 0) by_address_.erase(it);
  ++given_up_;
  return true;
}

void ConnectionCounts::ClosedAfterGivingUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  --given_up_;
  --total_;
}

ConnectionCounts& connection_counts() {
  static ConnectionCounts counts;
  return counts;
}
