#include "console/access/ntrc/worker_results.h"

#include <atomic>

#include "console/access/ntrc/adapter_table.h"

namespace {

struct Entry {
  std::atomic<std::uint8_t> slot{WORKER_NO_RESULT};
  std::atomic<std::uint8_t> status{WORKER_NO_RESULT};
};

Entry results[MAX_LOCAL_ADAPTERS][WORKER_CHANNELS][WORKER_TARGETS];
std::atomic<int> pending{0};

bool in_range(int adapter, int channel, int target) {
  return adapter >= 0 && adapter < MAX_LOCAL_ADAPTERS && channel >= 0 &&
         channel < WORKER_CHANNELS && target >= 0 && target < WORKER_TARGETS;
}

}  // namespace

void ResetWorkerResults() {
  for (auto& adapter : results)
    for (auto& channel : adapter)
      for (auto& e : channel) {
        e.slot = WORKER_NO_RESULT;
        e.status = WORKER_NO_RESULT;
      }
  pending = 0;
}

void PostWorkerResult(int adapter, int channel, int target, std::uint8_t request_slot,
                      std::uint8_t status) {
  if (!in_range(adapter, channel, target)) return;
  Entry& e = results[adapter][channel][target];
  e.slot = request_slot;
  e.status = status;
  pending.fetch_add(1);
}

int PendingWorkerResults() { return pending.load(); }

bool TakeWorkerResult(int adapter, std::uint8_t* request_slot, std::uint8_t* status) {
  if (adapter < 0 || adapter >= MAX_LOCAL_ADAPTERS) return false;
  for (auto& channel : results[adapter]) {
    for (auto& e : channel) {
      if (e.status.load() == WORKER_NO_RESULT) continue;
      *request_slot = e.slot.exchange(WORKER_NO_RESULT);
      *status = e.status.exchange(WORKER_NO_RESULT);
      pending.fetch_sub(1);
      return true;
    }
  }
  return false;
}
