#include "console/access/request_calls.h"

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"

namespace reqcall {

int send(Call c, std::uint32_t* answered) {
  const int adapter = c.adapter < 0 ? CurrentAdapter : c.adapter;
  std::uint32_t datasz = c.datasz;
  const int status = issue_adapter_call(
      TrcCommandWord(c.opcode, static_cast<std::uint8_t>(adapter)), c.p1, c.p2, c.p3, c.maxdata,
      &datasz, static_cast<std::uint8_t*>(c.data));
  if (answered != nullptr) *answered = datasz;
  return status;
}

void call_back(const RequestSlot& slot, int status, int param) {
  // A session close is the end of the server's use already, whatever the route did.
  if ((slot.code & ~REQUEST_BUSY) != REQUEST_CLOSE_SESSION && route_lost()) {
    give_up_lost_server();
    // Only where the end does not end the process (tests): a waiter sees a failure, a
    // handed-over block is released.
    if (slot.block != nullptr) {
      slot.block->status = TRC_ST_FAILED;
      if (slot.release != nullptr) slot.release(slot.block);
    }
    return;
  }
  if (slot.callback != nullptr) slot.callback(status, param, slot.block);
}

}  // namespace reqcall
