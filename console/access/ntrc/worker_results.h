// The local layer's results of commands that worker threads carry out (long pass-through
// commands), for every adapter, channel 0-3 and target 0-15, waiting for the change poll of
// the full-access session.
#pragma once

#include <cstdint>

#include "adapter/worker_results.h"

inline constexpr int WORKER_CHANNELS = 4;
inline constexpr int WORKER_TARGETS = 16;

// Every entry "no result", counter 0.
void ResetWorkerResults();

// Called by a worker thread when its command has finished.
void PostWorkerResult(int adapter, int channel, int target, std::uint8_t request_slot,
                      std::uint8_t status);

// Results not yet reported, for all adapters together.
int PendingWorkerResults();

// Takes the first result of the adapter and lowers the counter. False when the adapter has
// none.
bool TakeWorkerResult(int adapter, std::uint8_t* request_slot, std::uint8_t* status);
