#include "raidserver/server_list_fetch.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/system/process.h"
#include "registration/core/roll_call_command.h"

namespace {

struct Fetches {
  std::mutex lock;
  std::condition_variable ended;
  int running = -1;  // the operation of the fetch under way (its index), -1 when none
  // Per operation (parts, whole): fetches ended so far, and the last one's result.
  std::uint64_t count[2] = {};
  int result[2] = {};
};

Fetches& fetches() {
  static Fetches f;
  return f;
}

int IndexOf(const char* operation) { return std::strcmp(operation, kListInParts) == 0 ? 0 : 1; }

}  // namespace

int FetchServerList(const char* operation) {
  Fetches& f = fetches();
  const int index = IndexOf(operation);
  std::unique_lock<std::mutex> lock(f.lock);
  // A fetch of the same kind under way is shared; one of the other kind is waited out.
  while (f.running >= 0) {
    if (f.running == index) {
      const std::uint64_t shared = f.count[index] + 1;
      f.ended.wait(lock, [&] { return f.count[index] >= shared; });
      return f.result[index];
    }
    f.ended.wait(lock);
  }
  f.running = index;
  lock.unlock();
  const int result = rs::sys::run_process("roll_call", {operation, "hostname"}, registration::kRollCallWaitLimit);
  lock.lock();
  f.running = -1;
  f.result[index] = result;
  ++f.count[index];
  f.ended.notify_all();
  return result;
}
