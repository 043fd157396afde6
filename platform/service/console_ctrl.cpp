#include "platform/service/console_ctrl.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/service/signal_relay.h"
#include "platform/system/last_error.h"

namespace {

// Never destroyed: a signal may arrive while the process exits.
struct ConsoleHandlers {
    std::mutex mutex;
    std::vector<PHANDLER_ROUTINE> list;  // in the order they were added
    bool ignore_ctrl_c = false;
};

ConsoleHandlers& handlers() {
    static ConsoleHandlers* h = new ConsoleHandlers;
    return *h;
}

DWORD console_event_of(int signo) {
    switch (signo) {
    case SIGINT: return CTRL_C_EVENT;
    case SIGQUIT: return CTRL_BREAK_EVENT;
    case SIGPWR: return CTRL_SHUTDOWN_EVENT;
    default: return CTRL_CLOSE_EVENT;  // SIGHUP, SIGTERM
    }
}

[[noreturn]] void end_by_signal(int signo) {
    // Ended as Windows ends it on a console event: no core file (SIGQUIT would leave one).
    struct rlimit no_core {};
    setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signo, &dfl, nullptr);
    raise(signo);
    _exit(128 + signo);  // for a signal whose default action does not end the process
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    rs::service::detail::install_signal_relay();
    ConsoleHandlers& h = handlers();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (handler == nullptr) {
        h.ignore_ctrl_c = add != FALSE;
        return TRUE;
    }
    if (add) {
        h.list.push_back(handler);
        return TRUE;
    }
    auto it = std::find(h.list.rbegin(), h.list.rend(), handler);
    if (it == h.list.rend()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    h.list.erase(std::next(it).base());
    return TRUE;
}

namespace rs::service {

bool dispatch_console_event(DWORD ctrl_type) {
    std::vector<PHANDLER_ROUTINE> list;
    {
        std::lock_guard<std::mutex> lock(handlers().mutex);
        list = handlers().list;
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)(ctrl_type)) return true;
    }
    return false;
}

namespace detail {

void handle_console_signal(int signo) {
    DWORD event = console_event_of(signo);
    if (event == CTRL_C_EVENT) {
        std::lock_guard<std::mutex> lock(handlers().mutex);
        if (handlers().ignore_ctrl_c) return;
    }
    bool handled = dispatch_console_event(event);
    // Close and shutdown end the process once the handlers have run, whatever they answer.
    if (!handled || event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        end_by_signal(signo);
    }
}

}  // namespace detail
}  // namespace rs::service
