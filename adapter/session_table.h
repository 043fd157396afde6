// The table of 64 client sessions kept by the console's local layer and by raidserver:
// entry 0 is the full-access session, guarded on the machine by the named semaphore
// "RAID_ALL_ACCESS"; entries 1-63 are view-only sessions. Each side keeps its own record
// type in the entries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/system/kernel_object.h"

inline constexpr int SESSION_COUNT = 64;
inline constexpr int FULL_ACCESS_SESSION = 0;
inline constexpr std::uint32_t NO_SNAPSHOT_ADAPTER = 0xFFFF;
// A session without activity for longer than this is ended.
inline constexpr std::uint32_t SESSION_IDLE_MS = 120000;
inline constexpr char ALL_ACCESS_SEMAPHORE[] = "RAID_ALL_ACCESS";

// The entry an open for `access` gets: full access (0 or 2) entry 0, view only (1) the first
// empty entry of 1-63. Answers TRC_ST_OK with *index set, TRC_ST_FULL_ACCESS_TAKEN when
// entry 0 is open, TRC_ST_NO_SESSION_SLOT when no view-only entry is empty, TRC_ST_FAILED
// for any other access mode. `open[i]` tells whether entry i is open.
int ChooseSessionEntry(std::int32_t access, const std::array<bool, SESSION_COUNT>& open,
                       int* index);

// Takes "RAID_ALL_ACCESS" into `holder`. Answers TRC_ST_OK, TRC_ST_FULL_ACCESS_TAKEN when
// another program of the machine holds full access, or TRC_ST_FAILED when the semaphore
// cannot be created.
int TakeAllAccess(rs::sys::UniqueHandle& holder);
// True while a program of the machine holds "RAID_ALL_ACCESS"; takes nothing.
bool AllAccessHeldElsewhere();

template <class Session>
class SessionTable {
 public:
  // The open session of an index, or nullptr (invalid index or empty entry).
  Session* at(std::int32_t index) const {
    return index >= 0 && index < SESSION_COUNT ? entries_[static_cast<std::size_t>(index)].get()
                                               : nullptr;
  }
  bool any_open() const {
    for (const auto& entry : entries_) {
      if (entry) return true;
    }
    return false;
  }
  int choose(std::int32_t access, int* index) const {
    std::array<bool, SESSION_COUNT> open{};
    for (int i = 0; i < SESSION_COUNT; ++i) open[static_cast<std::size_t>(i)] = at(i) != nullptr;
    return ChooseSessionEntry(access, open, index);
  }
  void put(int index, std::unique_ptr<Session> session) {
    entries_[static_cast<std::size_t>(index)] = std::move(session);
  }
  void free(int index) { entries_[static_cast<std::size_t>(index)].reset(); }

 private:
  std::array<std::unique_ptr<Session>, SESSION_COUNT> entries_;
};
