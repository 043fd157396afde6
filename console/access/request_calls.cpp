#include "console/access/request_calls.h"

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

}  // namespace reqcall
