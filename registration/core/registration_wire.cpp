/*
 * Builds and reads the byte packets of the registration protocol. A request is a three-byte
 * header, plus a name for the name-carrying operations. A reply is a two-byte header, plus fixed
 * 256-byte name slots for the paged list alone.
 */
#include "registration/core/registration_wire.h"

#include <algorithm>
#include <cstring>

namespace registration {

std::vector<std::uint8_t> encode_request(std::uint8_t op, std::uint8_t maxdata, std::uint8_t datasz,
                                         std::string_view name) {
  // The copied length is the least of the name's size, datasz and 255: a 300-byte name with datasz
  // 200 copies 200 bytes.
  const std::size_t n =
      carries_name(op) ? std::min<std::size_t>({name.size(), datasz, kMaxNameLength}) : 0;
  std::vector<std::uint8_t> packet(kRequestHeaderSize + n);
  packet[0] = op;
  packet[1] = maxdata;
  packet[2] = datasz;
  if (n) std::memcpy(packet.data() + kRequestHeaderSize, name.data(), n);
  return packet;
}

std::vector<std::uint8_t> encode_reply(std::uint8_t op, std::uint8_t result, std::uint8_t datasz,
                                       const std::vector<std::string>& names) {
  // Only the paged list carries names: datasz slots after the header.
  const std::size_t slots = op == QUERY_SERVER_LIST_EXT ? datasz : 0;
  // The vector starts zero-filled, so short names stay NUL-padded within their slots, and slots
  // without a name stay all zero.
  std::vector<std::uint8_t> packet(kReplyHeaderSize + slots * kNameSlotSize);
  packet[0] = result;
  packet[1] = datasz;
  for (std::size_t i = 0; i < names.size() && i < slots; ++i) {
    const std::size_t n = std::min(names[i].size(), kMaxNameLength);
    std::memcpy(packet.data() + kReplyHeaderSize + i * kNameSlotSize, names[i].data(), n);
  }
  return packet;
}

std::string slot_text(const std::uint8_t* slot, std::size_t slot_size) {
  const auto* text = reinterpret_cast<const char*>(slot);
  // strnlen stops at the first NUL or at slot_size, so a full slot without a NUL yields slot_size
  // characters.
  return std::string(text, ::strnlen(text, slot_size));
}

}  // namespace registration
