/*
 * Keeps posted adapter requests in a fixed table of REQUEST_SLOTS slots. post_request asks the
 * gate, puts each request in the first free slot together with the block's release and the target
 * current at posting, and runs the queue unless the code is deferred. A block either stays with
 * its poster, as in post_and_wait, which pumps events until the status leaves REQUEST_PENDING, or
 * is handed over through its release, which drop_request and the destructor call instead of the
 * callback. Three direct adapter calls use the queue's session word.
 */
#include "console/access/request_queue.h"

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"

bool is_deferred_request(int code) {
  switch (code) {
    case 17: case 19: case 21: case 22: case 23: case 27: case 28: case 55: case 56: case 62:
      return true;
    default:
      return false;
  }
}

bool is_held_while_rereading(int code) {
  switch (code) {
    case 22: case 23: case 24: case 27: case 28:
      return true;
    default:
      return false;
  }
}

bool is_progress_read(int code) {
  switch (code) {
    case 17: case 19: case 22: case 27: case 62: case 99:
      return true;
    default:
      return false;
  }
}

void delete_request_block(RequestBlock* block) { delete block; }

void delete_request_block_and_word(RequestBlock* block) {
  // The cell in data must have been allocated as a single std::int32_t with new, because it is
  // deleted as one.
  delete static_cast<std::int32_t*>(block->data);
  delete block;
}

RequestQueue::~RequestQueue() {
  for (const RequestSlot& slot : slots) {
    // Only occupied slots (code not 0) are released. A slot whose poster kept its block has no
    // release and is left alone.
    if (slot.code != 0 && slot.release != nullptr) slot.release(slot.block);
  }
}

void RequestQueue::drop_request(int index, std::int32_t status) {
  // The slot is copied and cleared before the release runs. The slot is therefore already free,
  // and the release gets the block from the copy.
  const RequestSlot slot = slots[index];
  slots[index] = RequestSlot{};
  if (slot.block == nullptr) return;
  slot.block->status = status;
  if (slot.release != nullptr) slot.release(slot.block);
}

int RequestQueue::post_request(int code, int param, RequestCallback callback,
                               RequestBlock* block, int aux1, int aux2) {
  if (gate && gate(code, aux1)) return -1;
  // With no session a request that needs one would wait for none: it fails at once.
  if (SessionOpen == 0 && code != REQUEST_OPEN_SESSION && code != REQUEST_CLOSE_SESSION) return -1;
  for (int i = 0; i < REQUEST_SLOTS; ++i) {
    if (slots[i].code != 0) continue;
    slots[i] = RequestSlot{code, param, callback, block, aux1, aux2, block != nullptr ? block->release : nullptr,
                           posting_request_target()};
    if (!is_deferred_request(code)) run_requests();
    return i;
  }
  return -1;
}

int RequestQueue::send_keep_alive() {
  std::uint32_t datasz = 0;
  return issue_adapter_call(TrcCommandWord(TRC_KEEP_ALIVE, CurrentAdapter), session, 0, 0, 0,
                            &datasz, nullptr);
}

int RequestQueue::notify_power_state(int suspending) {
  std::uint32_t datasz = 0;
  return issue_adapter_call(TrcCommandWord(TRC_POWER_STATE, CurrentAdapter), session,
                            suspending, 0, 0, &datasz, nullptr);
}

int RequestQueue::probe_enclosure_kind(int channel, int target, int lun) {
  std::uint8_t inquiry[56] = {};
  std::uint32_t datasz = 0;
  // Param2 packs the address as lun * 256 + target, so lun 1 with target 3 gives 259.
  const int status = issue_adapter_call(TrcCommandWord(TRC_DEVICE_INQUIRY, CurrentAdapter),
                                        channel, lun * 256 + target, session, sizeof inquiry,
                                        &datasz, inquiry);
  constexpr std::uint8_t kProcessor = 3;
  // Byte 38 is returned only when the call succeeds and the low five bits of byte 0 give type 3.
  // Otherwise the result is -1.
  if (status != TRC_ST_OK || (inquiry[0] & 0x1F) != kProcessor) return -1;
  return inquiry[38];
}

int post_and_wait(RequestQueue& queue, EventPump& pump, int code, int param,
                  RequestCallback callback, RequestBlock* block, int aux1, int aux2) {
  // The status is preset before posting because a non-deferred code runs inside post_request, and
  // its callback may already finish the block there.
  block->status = REQUEST_PENDING;
  if (queue.post_request(code, param, callback, block, aux1, aux2) < 0) {
    block->status = TRC_ST_FAILED;
    return block->status;
  }
  while (block->status == REQUEST_PENDING) {
    if (!pump.PumpOnce()) break;
  }
  if (block->status == REQUEST_PENDING) {
    // The loop ended first: the caller's block goes with the caller, so the request must not
    // stay queued pointing at it.
    for (int i = 0; i < REQUEST_SLOTS; ++i) {
      const RequestSlot& slot = queue.slots[i];
      // A slot marked REQUEST_BUSY stays in place. Every other slot holding this block is freed
      // without its callback or release.
      if (slot.block == block && (slot.code & REQUEST_BUSY) == 0) queue.free_slot(i);
    }
  }
  return block->status;
}

void store_request_status(int status, int, RequestBlock* block) {
  if (block != nullptr) block->status = status;
}
