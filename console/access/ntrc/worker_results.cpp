/*
 * Forwards each call, unchanged, to one file-local WorkerResultTable sized for every local
 * adapter, 4 channels and 16 targets: worker threads post into it and the change poll takes from
 * it.
 */
#include "console/access/ntrc/worker_results.h"

#include "console/access/ntrc/adapter_table.h"

namespace {
WorkerResultTable results(MAX_LOCAL_ADAPTERS, WORKER_CHANNELS, WORKER_TARGETS);
}  // namespace

void ResetWorkerResults() { results.Reset(); }

void PostWorkerResult(int adapter, int channel, int target, std::uint8_t request_slot,
                      std::uint8_t status) {
  results.Post(adapter, channel, target, request_slot, status);
}

int PendingWorkerResults() { return results.Pending(); }

bool TakeWorkerResult(int adapter, std::uint8_t* request_slot, std::uint8_t* status) {
  return results.Take(adapter, request_slot, status);
}
