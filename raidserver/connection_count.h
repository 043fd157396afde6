// The connections on TCP port 1047 open at once, by client address. One address holds at most
// kConnectionsPerAddress of them, so that no client takes the process's descriptors from the
// others; and all of them together leave kReservedDescriptors free for what a command opens
// (raidpass.val, RAID_ALL_ACCESS, Log.dat, logins.dat, the event log, roll_call).
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

// The sessions a machine holds (one full access, 63 view only), which one console machine or
// the consoles behind one gateway may take, each on a connection of its own from that address,
// and room besides for connections without a session (server lists, logins under way).
inline constexpr int kConnectionsPerAddress = 96;
inline constexpr std::uint64_t kReservedDescriptors = 64;
// A connection's own socket and the one it may relay through.
inline constexpr std::uint64_t kDescriptorsPerConnection = 2;

class ConnectionCounts {
 public:
  // True when one more connection from the address (network order) fits, the process being
  // allowed `descriptor_limit` descriptors.
  bool Admits(std::uint32_t address, std::uint64_t descriptor_limit) const;
  void Opened(std::uint32_t address);
  void Closed(std::uint32_t address);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, int> by_address_;
  std::uint64_t total_ = 0;
};

// The counts of the process's connections.
ConnectionCounts& connection_counts();
