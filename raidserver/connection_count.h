// The connections on TCP port 1047 open at once, by client address. One address holds at most
// kConnectionsPerAddress of them, so that no client takes the process's descriptors from the
// others; and all of them together leave kReservedDescriptors free for what a command opens
// (raidpass.val, RAID_ALL_ACCESS, Log.dat, logins.dat, the event log, roll_call). Once they
// are all taken, a new connection may take the place of one whose address holds more (see
// RpcInterface::TakePlaceFor): the place is given up at once, its descriptors come back as that
// connection closes.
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
// Places given up whose connections have not closed yet, at most: the descriptors they still
// hold come out of the reserve, a few of it.
inline constexpr std::uint64_t kMostPlacesGivenUp = 8;

enum class Admission {
  kFits,         // one more connection from the address fits
  kAddressFull,  // the address holds its share
  kAllTaken,     // every place is taken
};

class ConnectionCounts {
 public:
  // Whether one more connection from the address (network order) fits, the process being
  // allowed `descriptor_limit` descriptors.
  Admission Admits(std::uint32_t address, std::uint64_t descriptor_limit) const;
  // The connections the address holds.
  int Held(std::uint32_t address) const;
  void Opened(std::uint32_t address);
  // A connection that ends while it holds its place.
  void Closed(std::uint32_t address);
  // A connection gives up its place to a new one: it no longer counts against its address,
  // and its descriptors count until ClosedAfterGivingUp. False when too many places given up
  // are still closing.
  bool GiveUpPlace(std::uint32_t address);
  void ClosedAfterGivingUp();

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, int> by_address_;
  std::uint64_t total_ = 0;  // with the places given up that are still closing
  std::uint64_t given_up_ = 0;
};

// The counts of the process's connections.
ConnectionCounts& connection_counts();
