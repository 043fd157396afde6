// SIGTERM as a notice of the Qt event loop: the handler only writes a byte to a pipe, whose
// reading end wakes the loop, so whatever the notice does runs outside the signal handler.
// One at a time; the signal's earlier disposition comes back when it goes.
#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kit::qt {

class TerminateSignal {
 public:
  explicit TerminateSignal(std::function<void()> received);
  ~TerminateSignal();
  TerminateSignal(const TerminateSignal&) = delete;
  TerminateSignal& operator=(const TerminateSignal&) = delete;

  // False when the pipe or the handler could not be set up: the signal then keeps its
  // disposition.
  bool Installed() const { return installed_; }

 private:
  void Drain();

  std::function<void()> received_;
  int pipe_[2] = {-1, -1};
  struct sigaction previous_ {};
  bool installed_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kit::qt
