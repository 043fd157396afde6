// Results of commands that worker threads carry out (long pass-through commands, drive
// tests), waiting to be reported by the change poll of the full-access session. A worker
// writes its entry first and then raises the counter; the poll takes one result at a time.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t WORKER_NO_RESULT = 0x99;
inline constexpr int WORKER_CHANNELS = 4;
inline constexpr int WORKER_TARGETS = 16;

// Every entry "no result", counter 0.
void ResetWorkerResults();

// Called by a worker thread when its command has finished.
void PostWorkerResult(int adapter, int channel, int target, std::uint8_t request_slot,
                      std::uint8_t status);

// Results not yet reported, for all adapters together.
int PendingWorkerResults();

// Takes the first result of the adapter (channels 0-3, targets 0-15) and lowers the counter.
// False when the adapter has none.
bool TakeWorkerResult(int adapter, std::uint8_t* request_slot, std::uint8_t* status);
