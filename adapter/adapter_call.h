// One adapter call ("TarvRCall"): the argument list of every command layer's exec_cmd, of the
// console's front door, of the TCP frames on port 1047 and of remote_exec.
#pragma once

#include <cstddef>
#include <cstdint>

// Command word: bits 0-7 opcode, 8-15 adapter number, 16-23 the request slot that a
// worker-thread command reports back, 24-31 the call mode.
inline constexpr std::uint32_t TRC_CALL_MODE_SYNC = 1;   // a long command runs in the caller
inline constexpr std::uint32_t TRC_CALL_MODE_ASYNC = 2;  // the console's asynchronous commands

constexpr std::uint8_t TrcOpcode(std::uint32_t cmd) { return static_cast<std::uint8_t>(cmd); }
constexpr std::uint8_t TrcAdapter(std::uint32_t cmd) { return static_cast<std::uint8_t>(cmd >> 8); }
constexpr std::uint8_t TrcRequestSlot(std::uint32_t cmd) { return static_cast<std::uint8_t>(cmd >> 16); }
constexpr std::uint8_t TrcCallMode(std::uint32_t cmd) { return static_cast<std::uint8_t>(cmd >> 24); }
constexpr std::uint32_t TrcCommandWord(std::uint8_t opcode, std::uint8_t adapter,
                                       std::uint8_t slot = 0, std::uint8_t mode = 0) {
  return std::uint32_t{opcode} | std::uint32_t{adapter} << 8 | std::uint32_t{slot} << 16 |
         std::uint32_t{mode} << 24;
}

// In-memory form of a call. `data` holds at least max(maxdata, datasz sent) bytes; on return
// datasz is the number of answer bytes placed there.
struct AdapterCall {
  std::uint32_t cmd = 0;
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  std::int32_t param3 = 0;
  std::uint32_t maxdata = 0;
  std::uint32_t datasz = 0;
  std::uint8_t* data = nullptr;
};

// Largest data part of a frame on TCP port 1047.
inline constexpr std::uint32_t TRC_MAX_FRAME_DATA = 61440;

#pragma pack(push, 1)

// Request frame on TCP port 1047, followed by datasz data bytes.
struct AdapterCallHeader {
  std::uint32_t cmd;
  std::uint32_t param1;
  std::uint32_t param2;
  std::uint32_t param3;
  std::uint32_t maxdata;
  std::uint32_t datasz;
};
static_assert(sizeof(AdapterCallHeader) == 24);
static_assert(offsetof(AdapterCallHeader, param1) == 4);
static_assert(offsetof(AdapterCallHeader, maxdata) == 16);
static_assert(offsetof(AdapterCallHeader, datasz) == 20);

// Reply frame on TCP port 1047, followed by datasz data bytes.
struct AdapterCallReply {
  std::uint32_t status;
  std::uint32_t datasz;
};
static_assert(sizeof(AdapterCallReply) == 8);
static_assert(offsetof(AdapterCallReply, datasz) == 4);

#pragma pack(pop)
