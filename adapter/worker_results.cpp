/*
 * Keeps one result entry per adapter, channel and target in a flat array stored adapter by
 * adapter, plus a counter of posted results not yet taken. Workers fill entries through Post. The
 * poll drains one adapter at a time with Take, which returns entries in device order and resets
 * each one it returns.
 */
#include "adapter/worker_results.h"

WorkerResultTable::WorkerResultTable(int adapters, int channels, int targets)
    : adapters_(adapters),
      devices_(channels * targets),
      targets_(targets),
      entries_(std::make_unique<Entry[]>(static_cast<std::size_t>(adapters * channels * targets))) {}

void WorkerResultTable::Reset() {
  for (int i = 0; i < adapters_ * devices_; ++i) {
    entries_[i].slot = WORKER_NO_RESULT;
    entries_[i].status = WORKER_NO_RESULT;
  }
  pending_ = 0;
}

void WorkerResultTable::Post(int adapter, int channel, int target, std::uint8_t request_slot,
                             std::uint8_t status) {
  // The check channel * targets_ + target >= devices_ takes the place of a channel limit, since
  // the channel count itself is not stored.
  if (adapter < 0 || adapter >= adapters_ || channel < 0 || target < 0 || target >= targets_ ||
      channel * targets_ + target >= devices_) {
    return;
  }
  // With 3 channels and 4 targets (12 devices), adapter 1, channel 2, target 3 lands at 12 + 8 + 3
  // = 23.
  Entry& e = entries_[adapter * devices_ + channel * targets_ + target];
  e.slot = request_slot;
  e.status = status;
  pending_.fetch_add(1);
}

int WorkerResultTable::Pending() const { return pending_.load(); }

bool WorkerResultTable::Take(int adapter, std::uint8_t* request_slot, std::uint8_t* status) {
  if (adapter < 0 || adapter >= adapters_) return false;
  for (int d = 0; d < devices_; ++d) {
    Entry& e = entries_[adapter * devices_ + d];
    if (e.status.load() == WORKER_NO_RESULT) continue;
    *request_slot = e.slot.exchange(WORKER_NO_RESULT);
    *status = e.status.exchange(WORKER_NO_RESULT);
    pending_.fetch_sub(1);
    return true;
  }
  return false;
}
