#include "raidserver/frame_buffer.h"

#include <sys/mman.h>

#include <cstring>

namespace {

// Mapped rather than allocated: what a thread's buffer held goes back to the system as the
// thread ends, with no heap left to trim.
class ThreadFrameBuffer {
 public:
  ThreadFrameBuffer() = default;
  ~ThreadFrameBuffer() {
    if (bytes_ != nullptr) ::munmap(bytes_, kFrameBufferSize);
  }
  ThreadFrameBuffer(const ThreadFrameBuffer&) = delete;
  ThreadFrameBuffer& operator=(const ThreadFrameBuffer&) = delete;

  std::uint8_t* Lend() {
    if (bytes_ != nullptr) {
      std::memset(bytes_, 0, kFrameBufferSize);
      return bytes_;
    }
    void* mapped = ::mmap(nullptr, kFrameBufferSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    bytes_ = static_cast<std::uint8_t*>(mapped);
    return bytes_;
  }

 private:
  std::uint8_t* bytes_ = nullptr;
};

thread_local ThreadFrameBuffer t_frame_buffer;

}  // namespace

std::uint8_t* LendFrameBuffer() { return t_frame_buffer.Lend(); }

void ClearBeyondRequest(std::uint32_t request_length, std::uint8_t* data, std::uint32_t capacity) {
  if (request_length >= capacity) return;
  std::memset(data + request_length, 0, capacity - request_length);
}
