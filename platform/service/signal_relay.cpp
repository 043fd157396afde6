/*
 * Relays the signals that end a process to a detached thread, through a close-on-exec pipe. The
 * handler only writes the signal number as one byte. The thread reads each byte and offers it to
 * the service target, and falls back to the console handling when no target is set or the target
 * answers false. install_signal_relay creates the pipe and the thread before it installs any
 * handler, so no handler runs without a pipe to write to; if pipe2 fails, no handler is installed.
 */
#include "platform/service/signal_relay.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/system/process.h"

namespace rs::service::detail {

namespace {

constexpr int kRelayedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPWR};

int g_pipe[2] = {-1, -1};
std::atomic<ServiceSignalTarget> g_target{nullptr};

extern "C" void on_relayed_signal(int signo) {
    // The handler restores errno because write may change it under the interrupted code; it only
    // makes one async-signal-safe call.
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signo);
    ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void relay_loop() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kRelayedSignals) sigaddset(&set, s);
    // The console side may end the process by raising the signal on this thread.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (;;) {
        unsigned char byte = 0;
        ssize_t n = ::read(g_pipe[0], &byte, 1);
        // A read interrupted by a signal is retried; end of file or any other error ends the
        // thread for good.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        int signo = byte;
        ServiceSignalTarget target = g_target.load();
        // The target is loaded for each signal, so set_service_signal_target takes effect from the
        // next signal on.
        if (target == nullptr || !target(signo)) handle_console_signal(signo);
    }
}

}  // namespace

void ignore_stray_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        if (rs::sys::is_stray_signal(s)) ::sigaction(s, &ignore, nullptr);
    }
}

void install_signal_relay() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
        std::thread(relay_loop).detach();
        struct sigaction action {};
        action.sa_handler = on_relayed_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : kRelayedSignals) sigaction(s, &action, nullptr);
    });
}

void set_service_signal_target(ServiceSignalTarget target) { g_target.store(target); }

}  // namespace rs::service::detail
