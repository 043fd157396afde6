#pragma once
// The registration protocol on TCP port 1048: one request and one reply per connection.
// Request: op, maxdata, datasz, then datasz bytes of name (operations 0, 1, 4).
// Reply:   result (0 or 0xFF), datasz, then for operation 3 datasz slots of 256 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace registration {

inline constexpr std::uint16_t kRegistrationPort = 1048;

enum Operation : std::uint8_t {
  UNREGISTER_SERVER = 0,
  REGISTER_SERVER = 1,
  QUERY_SERVER_LIST = 2,
  QUERY_SERVER_LIST_EXT = 3,
  RE_REGISTER_SERVER = 4,
};

inline constexpr std::uint8_t kResultSuccess = 0x00;
inline constexpr std::uint8_t kResultFailure = 0xFF;

inline constexpr std::size_t kRequestHeaderSize = 3;
inline constexpr std::size_t kReplyHeaderSize = 2;
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kNameSlotSize = 256;
inline constexpr std::size_t kNamesPerPart = 3;
// The largest request (3 + 255) and the largest reply (2 + 3 x 256).
inline constexpr std::size_t kMaxRequestSize = kRequestHeaderSize + kMaxNameLength;
inline constexpr std::size_t kMaxReplySize = kReplyHeaderSize + kNamesPerPart * kNameSlotSize;

// True for the operations whose request carries a name.
constexpr bool carries_name(std::uint8_t op) {
  return op == UNREGISTER_SERVER || op == REGISTER_SERVER || op == RE_REGISTER_SERVER;
}

// Number of data bytes that follow a request header: the list operations carry none (their
// datasz byte is 0 or the part number); every other operation carries datasz bytes.
constexpr std::size_t request_data_length(std::uint8_t op, std::uint8_t datasz) {
  return (op == QUERY_SERVER_LIST || op == QUERY_SERVER_LIST_EXT) ? 0 : datasz;
}

// A request as the client builds it; the name is cut to 255 bytes.
std::vector<std::uint8_t> encode_request(std::uint8_t op, std::uint8_t maxdata, std::uint8_t datasz,
                                         std::string_view name);

// A reply as the server sends it: for operation 3 one zero-padded 256-byte slot per name
// (the names cut to 255 bytes); for every other operation the two header bytes alone.
std::vector<std::uint8_t> encode_reply(std::uint8_t op, std::uint8_t result, std::uint8_t datasz,
                                       const std::vector<std::string>& names = {});

// The NUL-terminated text at the start of a slot, never reading past the slot.
std::string slot_text(const std::uint8_t* slot, std::size_t slot_size = kNameSlotSize);

}  // namespace registration
