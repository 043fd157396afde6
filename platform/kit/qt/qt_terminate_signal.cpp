#include "platform/kit/qt/qt_terminate_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace kit::qt {

namespace {

// The pipe's writing end for the handler; changed only while the handler is not installed.
volatile std::sig_atomic_t signalPipe = -1;

void OnTerminate(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a notice that has not been read.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe, &byte, 1);
  errno = saved;
}

}  // namespace

TerminateSignal::TerminateSignal(std::function<void()> received) : received_(std::move(received)) {
  if (signalPipe != -1 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalPipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGTERM, &action, &previous_) != 0) {
    signalPipe = -1;
    return;
  }
  installed_ = true;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Drain(); });
}

TerminateSignal::~TerminateSignal() {
  notifier_.reset();
  if (installed_) {
    ::sigaction(SIGTERM, &previous_, nullptr);
    signalPipe = -1;
  }
  for (int fd : pipe_) {
    if (fd != -1) ::close(fd);
  }
}

void TerminateSignal::Drain() {
  char bytes[16];
  bool received = false;
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) received = true;
  if (received && received_) received_();
}

}  // namespace kit::qt
