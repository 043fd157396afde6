#include "console/access/background_tracker.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "adapter/trc_opcodes.h"
#include "console/access/request_helpers.h"
#include "platform/kit/format.h"

namespace {

constexpr int kBackgroundRequest = 99;
constexpr int kLdLabel = 199;
constexpr int kNotRedundantOrNotOptimal = 72;
constexpr std::uint8_t kOptimal = 0;

}  // namespace

void BackgroundTaskTracker::Reset() {
  std::fill(std::begin(supported_), std::end(supported_), 1);
  std::fill(std::begin(state_), std::end(state_), TRACK_NONE);
  std::fill(std::begin(status_), std::end(status_), TRACK_NONE);
  states_adapter_ = -1;
  held_ = false;
  // The main window and its view stay attached: a server pick that is cancelled keeps both,
  // and the view that goes with a switch detaches itself.
}

int BackgroundTaskTracker::Poll() {
  if (held_ || view_ == nullptr || owner_ == nullptr) return 0;
  const int adapter = CurrentAdapter;
  if (adapter < 0 || adapter >= MAX_ADAPTERS || supported_[adapter] != 1) return 1;
  // The states follow logical-drive numbers of one adapter: another adapter starts afresh.
  if (view_->TrackedAdapter() != states_adapter_) {
    std::fill(std::begin(state_), std::end(state_), TRACK_NONE);
    states_adapter_ = view_->TrackedAdapter();
  }
  std::fill(std::begin(status_), std::end(status_), TRACK_NONE);
  std::uint32_t datasz = 0;
  const int status = issue_adapter_call(TrcCommandWord(TRC_EXT2_CMD, static_cast<std::uint8_t>(adapter)),
                                        TRC_EXT2_BACKGROUND_STATE, 0, 0, sizeof status_, &datasz, status_);
  if (status != TRC_ST_OK) {
    supported_[adapter] = 0;
    return status;
  }
  const int count = std::min(view_->TrackedLdCount(), kLds);
  for (int n = 0; n < count; ++n) {
    switch (status_[n]) {
      case TRACK_NONE:
        state_[n] = TRACK_NONE;
        break;
      case TRACK_ENDED:
        if (state_[n] == TRACK_RUNNING) state_[n] = TRACK_ENDED;
        break;
      case TRACK_RUNNING:
        if (state_[n] != TRACK_RUNNING) {
          state_[n] = TRACK_RUNNING;
          Start(n);
        }
        break;
      default:
        break;
    }
  }
  return 0;
}

int BackgroundTaskTracker::Start(int ld) {
  // A pick in the server pane while an earlier drive's start waited holds the rest of the poll.
  if (held_ || view_ == nullptr || owner_ == nullptr || ld < 0 || ld >= kLds) return 0;
  if (view_->CheckFollowed(ld)) return 0;
  EngineServices& services = engine_services();
  if (view_->TrackedLdLevel(ld) == 0 || view_->TrackedLdState(ld) != kOptimal) {
    services.ShowText(kit::Sprintf(services.LanguageString(kLdLabel), {ld}),
                      services.LanguageString(kNotRedundantOrNotOptimal), SEVERITY_INFORMATION);
    return 0;
  }
  view_->FollowCheck(ld);
  auto* block = new RequestBlock;
  block->data = new std::int32_t(0);
  block->release = delete_request_block_and_word;
  block->owner = owner_;
  block->target = &owner_->Queue();
  block->status = REQUEST_PENDING;
  block->item = view_->LdItem(ld);
  block->extra = view_->ConfigTree();
  RequestQueue& queue = owner_->Queue();
  const RequestCallback completion = QueryLdFlag(queue, ld) == 2 ? owner_->CheckConsistencyStarted()
                                                                 : owner_->BackgroundInitStarted();
  const int slot = queue.post_request(kBackgroundRequest, ld, completion, block);
  if (slot < 0) {
    // A full queue: the completion never runs, so the block is not handed over.
    delete_request_block_and_word(block);
    return 0;
  }
  // The completion takes the block over (and may free it): wait on the slot, not the block.
  while (queue.slots[slot].block == block && (queue.slots[slot].code & ~REQUEST_BUSY) == kBackgroundRequest) {
    if (!owner_->Pump().PumpOnce()) break;
  }
  return 1;
}
