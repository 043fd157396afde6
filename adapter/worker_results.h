// Results of commands that worker threads carry out (long pass-through commands), waiting to
// be reported by the change poll of the full-access session. A worker writes its entry first
// and then raises the counter; the poll takes one result at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

inline constexpr std::uint8_t WORKER_NO_RESULT = 0x99;

class WorkerResultTable {
 public:
  WorkerResultTable(int adapters, int channels, int targets);
  // Every entry "no result", counter 0.
  void Reset();
  // Called by a worker thread when its command has finished; ignored outside the table.
  void Post(int adapter, int channel, int target, std::uint8_t request_slot, std::uint8_t status);
  // Results not yet reported, for all adapters together.
  int Pending() const;
  // Takes the first result of the adapter and lowers the counter; false when it has none.
  bool Take(int adapter, std::uint8_t* request_slot, std::uint8_t* status);

 private:
  struct Entry {
    std::atomic<std::uint8_t> slot{WORKER_NO_RESULT};
    std::atomic<std::uint8_t> status{WORKER_NO_RESULT};
  };
  int adapters_, devices_, targets_;
  std::unique_ptr<Entry[]> entries_;
  std::atomic<int> pending_{0};
};
