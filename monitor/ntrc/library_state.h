// The command library's per-process state, shared by its source files.
#pragma once

#include <array>
#include <mutex>

#include "monitor/ntrc/library.h"

namespace monitor::ntrc::detail {

struct AdapterRow {
  HANDLE handle = INVALID_HANDLE_VALUE;
  int fw_class = 0;
  char device_name[20] = {};
};

struct LibraryState {
  std::array<AdapterRow, kMaxAdapters> adapters;
  int adapter_count = 0;
  bool first_use = true;
  // Worker entries, written by worker threads: guarded by `workers_mutex`.
  std::mutex workers_mutex;
  std::array<std::array<WorkerEntry, 64>, kMaxAdapters> workers;
  // The single session of the library.
  bool session_open = false;
  std::uint32_t session_time_ms = 0;
  std::array<std::uint32_t, 4> session_counters{};
  std::array<std::uint8_t, kMaxAdapters> keep_alive{};
};

LibraryState& State();

// Drive test start (0xC8), progress (0xC9) and abort (0xCA).
int DriveTestCommand(int adapter, std::uint8_t opcode, std::uint8_t extra, std::int32_t p1,
                     std::int32_t p2, std::int32_t p3, std::uint32_t* data_length,
                     const CmdBuffer& buffer);

}  // namespace monitor::ntrc::detail
