// A hostile registration server on address:1048 for the tests of its clients: it answers every
// list part with three names, new ones or names it sent before, so a list walk never comes to
// its empty part, and it can
// answer late or a byte at a time, each wait shorter than a client's limit for one receive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace rs::test {

class EndlessRegistrar {
 public:
  enum class Pace {
    kAtOnce,     // each reply at once
    kLate,       // each reply after `gap`
    kTrickling,  // each reply a byte at a time, `gap` between the bytes
  };
  // Listens at once; throws std::runtime_error when it cannot. With `distinct` names, the
  // names come round again after that many (0: each name is new).
  EndlessRegistrar(const std::string& address, Pace pace, std::chrono::milliseconds gap, int distinct = 0);
  ~EndlessRegistrar();
  EndlessRegistrar(const EndlessRegistrar&) = delete;
  EndlessRegistrar& operator=(const EndlessRegistrar&) = delete;

 private:
  void Serve();
  void Answer(int connection);
  // Waits `gap`, or less when the server stops; false when it stops.
  bool Pause();

  Pace pace_;
  std::chrono::milliseconds gap_;
  int listener_ = -1;
  int distinct_ = 0;
  int names_ = 0;
  std::mutex lock_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::thread server_;
};

}  // namespace rs::test
