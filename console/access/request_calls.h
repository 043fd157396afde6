// The small pieces every request code is made of: one adapter call with the current
// adapter by default, and the slot's data and completion.
#pragma once

#include <cstdint>
#include <cstring>

#include "console/access/request_queue.h"

namespace reqcall {

struct Call {
  std::uint8_t opcode;
  std::int32_t p1 = 0, p2 = 0, p3 = 0;
  std::uint32_t maxdata = 0;
  void* data = nullptr;
  std::uint32_t datasz = 0;
  int adapter = -1;  // -1: the current adapter
};

// Sends through the front door; `answered` receives the answer length.
int send(Call c, std::uint32_t* answered = nullptr);

inline std::uint8_t* bytes(const RequestSlot& slot) {
  return slot.block != nullptr ? static_cast<std::uint8_t*>(slot.block->data) : nullptr;
}

inline void put_word(const RequestSlot& slot, std::int32_t value) {
  if (std::uint8_t* data = bytes(slot)) std::memcpy(data, &value, sizeof value);
}

inline std::int32_t get_word(const RequestSlot& slot) {
  std::int32_t value = 0;
  if (const std::uint8_t* data = bytes(slot)) std::memcpy(&value, data, sizeof value);
  return value;
}

// Completes the request with its status and `param`. When the route to the server was lost
// meanwhile the outcome could not be read: the console ends as a lost connection instead, and
// no completion runs (none may take the failure for the adapter's).
void call_back(const RequestSlot& slot, int status, int param);
inline void call_back(const RequestSlot& slot, int status) { call_back(slot, status, slot.param); }

inline int channel_of(const RequestSlot& s) { return s.param / 16; }
inline int target_of(const RequestSlot& s) { return s.param % 16; }
inline int lun_target(const RequestSlot& s) { return s.aux1 * 256 + target_of(s); }

}  // namespace reqcall
