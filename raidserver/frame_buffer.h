// The frame buffer of the connection a thread serves: room for the request header and the
// data area behind it. The thread keeps it for its next connection and zeroes it before
// lending it again, so that no reply carries an earlier client's bytes; a new thread's buffer
// is made of pages the system zeroes as they are first touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapter/adapter_call.h"

inline constexpr std::size_t kFrameBufferSize = sizeof(AdapterCallHeader) + TRC_MAX_FRAME_DATA;

// The calling thread's buffer of kFrameBufferSize bytes, all zero; nullptr when there is no
// memory for it. It stays the thread's until the thread asks again or ends.
std::uint8_t* LendFrameBuffer();

// Zeroes the data area behind the request's `request_length` bytes, up to `capacity`: a library
// that answers in place and claims more than it wrote sends zeros there, never what an earlier
// request or answer of the connection left in the buffer.
void ClearBeyondRequest(std::uint32_t request_length, std::uint8_t* data, std::uint32_t capacity);
