#include "platform/service/dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/service/console_ctrl.h"
#include "platform/service/control_socket.h"
#include "platform/service/launch_env.h"
#include "platform/service/manager_events.h"
#include "platform/service/service_entry.h"
#include "platform/service/service_runtime.h"
#include "platform/service/signal_relay.h"
#include "platform/system/descriptor_limit.h"
#include "platform/system/last_error.h"

namespace {

using namespace rs::service::detail;

constexpr int kRequestReadTimeoutMs = 2000;

struct QueuedControl {
    DWORD control = 0;
    int reply_fd = -1;  // the manager's connection, or -1 for a signal
    bool forced = false;  // a signalled stop that goes past the stop-pending state
    int signo = 0;        // the signal that asked for it, 0 for a control
};

// The one service of this process while its dispatcher runs.
struct ServiceProcess {
    std::mutex mutex;
    std::condition_variable changed;
    bool claimed = false;  // a dispatcher runs or is being set up
    bool active = false;   // the service runs: handlers register, statuses are taken
    std::uintptr_t generation = 0;
    std::string name;
    std::string dir;
    SERVICE_STATUS status{};
    LPHANDLER_FUNCTION handler = nullptr;
    std::deque<QueuedControl> queue;
    int stop_signal = 0;  // a signal that asked for a stop not yet handed to the service, or 0
    bool stop_delivered = false;
    bool main_returned = false;
    std::string stop_asked_by;  // the stops and system shutdowns handed to the service, in turn
    bool recording_stop = false;  // the record of the stop is being written
};

// Never destroyed: service threads may still report while the process exits.
ServiceProcess& process() {
    static ServiceProcess* p = new ServiceProcess;
    return *p;
}

SERVICE_STATUS_HANDLE handle_of(std::uintptr_t generation) {
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(generation);
}

DWORD store_status_locked(ServiceProcess& p, bool live) {
    StatusRecord record;
    record.status = p.status;
    record.pid = live ? static_cast<DWORD>(::getpid()) : 0;
    record.connected = true;
    return write_status_record(p.dir, record);
}

bool on_service_signal(int signo) {
    ServiceProcess& p = process();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.active) return false;
    if (signo == SIGPWR) {
        p.queue.push_back({SERVICE_CONTROL_SHUTDOWN, -1, false, signo});
    } else {
        p.stop_signal = signo;
    }
    p.changed.notify_all();
    return true;
}

// What asked the service to stop, for the record of its stop: "signal 15 (SIGTERM)", the stop
// control or the system shutdown, after those before it.
void add_stop_cause(ServiceProcess& p, const QueuedControl& item) {
    std::string cause;
    if (item.signo != 0) {
        cause = "signal " + std::to_string(item.signo);
        if (const char* name = ::sigabbrev_np(item.signo)) cause += std::string(" (SIG") + name + ")";
    } else {
        cause = item.control == SERVICE_CONTROL_STOP ? "the stop control" : "the system shutdown";
    }
    if (p.stop_asked_by.find(cause) != std::string::npos) return;
    if (!p.stop_asked_by.empty()) p.stop_asked_by += ", then by ";
    p.stop_asked_by += cause;
}

// Records that the service has stopped, as the Windows service control manager records every
// service that enters the stopped state, with what asked for the stop.
void record_stopped(const std::string& name, const std::string& asked_by) {
    std::string text = "The " + name + " service entered the stopped state.";
    if (!asked_by.empty()) text += " It was asked to stop by " + asked_by + ".";
    report_manager_event(EVENTLOG_INFORMATION_TYPE, kServiceEnteredState, text);
}

DWORD call_handler(ServiceProcess& p, DWORD control) {
    LPHANDLER_FUNCTION handler;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        handler = p.handler;
    }
    if (handler != nullptr) {
        handler(control);
        return NO_ERROR;
    }
    return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
}

// Runs one control on the dispatcher's thread and answers its sender.
void run_control(ServiceProcess& p, const QueuedControl& item) {
    DWORD error;
    DWORD accepted;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        error = item.forced ? NO_ERROR
                            : rs::service::check_control(p.status.dwCurrentState,
                                                         p.status.dwControlsAccepted, item.control);
        accepted = p.status.dwControlsAccepted;
        if (error == NO_ERROR && item.control == SERVICE_CONTROL_STOP) p.stop_delivered = true;
        if (error == NO_ERROR &&
            (item.control == SERVICE_CONTROL_STOP || item.control == SERVICE_CONTROL_SHUTDOWN)) {
            add_stop_cause(p, item);
        }
    }
    if (error == NO_ERROR) {
        if (item.control == SERVICE_CONTROL_SHUTDOWN) {
            // The system shutdown: the console handlers hear of it whatever the service takes.
            rs::service::dispatch_console_event(CTRL_SHUTDOWN_EVENT);
            if (accepted & SERVICE_ACCEPT_SHUTDOWN) {
                error = call_handler(p, item.control);
            }
        } else {
            error = call_handler(p, item.control);
        }
    }
    if (item.reply_fd < 0) return;
    ControlReply reply;
    reply.error = error;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        reply.status = p.status;
    }
    answer_control_connection(item.reply_fd, reply);
}

void accept_loop(ServiceProcess& p, int listen_fd, int wake_fd) {
    for (;;) {
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        ControlRequest request;
        int fd = accept_control_connection(listen_fd, kRequestReadTimeoutMs, &request);
        if (fd < 0) continue;
        std::unique_lock<std::mutex> lock(p.mutex);
        if (request.query || !p.active) {
            ControlReply reply;
            reply.status = p.status;
            // A record that cannot be read (something else put in its place), or that names
            // another process, is written again.
            if (p.status.dwCurrentState != SERVICE_STOPPED) {
                const std::optional<StatusRecord> stored = read_status_record(p.dir);
                if (!stored || (p.active && stored->pid != static_cast<DWORD>(::getpid()))) store_status_locked(p, true);
            }
            if (!request.query) reply.error = ERROR_SERVICE_NOT_ACTIVE;
            lock.unlock();
            answer_control_connection(fd, reply);
            continue;
        }
        p.queue.push_back({request.control, fd});
        p.changed.notify_all();
    }
}

// The next thing for the dispatcher's thread to do; false when the service has ended.
bool next_control(ServiceProcess& p, QueuedControl* item) {
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        if (p.status.dwCurrentState == SERVICE_STOPPED && p.main_returned && !p.recording_stop) return false;
        if (!p.queue.empty()) {
            *item = p.queue.front();
            p.queue.pop_front();
            return true;
        }
        if (p.stop_signal != 0) {
            // A stop by signal waits until the service takes stops (not while it starts). A
            // service left stop-pending by the system shutdown gets it at once: the signal is
            // how the system ends it.
            DWORD error = rs::service::check_control(
                p.status.dwCurrentState, p.status.dwControlsAccepted, SERVICE_CONTROL_STOP);
            bool forced = p.status.dwCurrentState == SERVICE_STOP_PENDING && !p.stop_delivered;
            if (error == NO_ERROR || forced) {
                *item = QueuedControl{SERVICE_CONTROL_STOP, -1, forced, p.stop_signal};
                p.stop_signal = 0;
                return true;
            }
            if (error == ERROR_SERVICE_NOT_ACTIVE) p.stop_signal = 0;
        }
        p.changed.wait(lock);
    }
}

// What the manager handed the process; false when it was not started by the manager.
bool take_launch_environment(std::string* name, int* lock_fd, std::vector<std::string>* args) {
    bool from_manager = false;
    if (const char* value = std::getenv(kEnvServiceName); value != nullptr && *value != '\0') {
        *name = value;
        from_manager = true;
    }
    if (const char* value = std::getenv(kEnvLockFd); value != nullptr && *value != '\0') {
        *lock_fd = std::atoi(value);
    }
    if (const char* value = std::getenv(kEnvServiceArgs); value != nullptr) {
        *args = decode_service_args(value);
    }
    ::unsetenv(kEnvServiceName);
    ::unsetenv(kEnvLockFd);
    ::unsetenv(kEnvServiceArgs);
    return from_manager;
}

using rs::sys::fail;

}  // namespace

BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* service_table) {
    if (service_table == nullptr || service_table[0].lpServiceName == nullptr ||
        service_table[0].lpServiceProc == nullptr || service_table[1].lpServiceName != nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // Started by the manager, the process serves the entry it was started for.
    std::string name = service_table[0].lpServiceName;
    int inherited_lock = -1;
    std::vector<std::string> start_args;
    // A program started by hand has no manager to connect to: it ends, as on Windows, instead
    // of running the service in the terminal and taking its place from the manager.
    if (!take_launch_environment(&name, &inherited_lock, &start_args)) {
        return fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    }
    if (!valid_service_name(name)) return fail(ERROR_INVALID_NAME);

    ServiceProcess& p = process();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.claimed) return fail(ERROR_SERVICE_ALREADY_RUNNING);
        p.claimed = true;
    }
    auto release_claim = [&p](DWORD error) {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.claimed = false;
        return fail(error);
    };

    const std::string root = absolute_machine_root();
    std::string dir = service_dir(root, name);
    if (make_service_dir(root, dir) != NO_ERROR) {
        return release_claim(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    }
    ServiceLock service_lock;
    if (inherited_lock < 0 || !service_lock.adopt(inherited_lock, dir)) {
        DWORD error = service_lock.acquire(dir);
        if (error != NO_ERROR) {
            return release_claim(error == ERROR_SERVICE_ALREADY_RUNNING
                                     ? error
                                     : ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        }
    }
    DWORD socket_error = NO_ERROR;
    int listen_fd = listen_control_socket(dir, control_socket_name(), &socket_error);
    int wake[2] = {-1, -1};
    if (listen_fd < 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        if (listen_fd >= 0) ::close(listen_fd);
        return release_claim(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    }

    {
        std::lock_guard<std::mutex> lock(p.mutex);
        ++p.generation;
        p.name = name;
        p.dir = dir;
        p.status = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0,
                                  kStartWaitHintMs};
        p.handler = nullptr;
        p.queue.clear();
        p.stop_signal = 0;
        p.stop_delivered = false;
        p.main_returned = false;
        p.stop_asked_by.clear();
        p.recording_stop = false;
        if (store_status_locked(p, true) != NO_ERROR) {
            p.claimed = false;
            ::close(listen_fd);
            ::close(wake[0]);
            ::close(wake[1]);
            return fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        }
        p.active = true;
    }
    rs::service::detail::ignore_stray_signals();
    // A service serves as many clients as the system lets the process have descriptors.
    rs::sys::raise_descriptor_limit();
    rs::service::detail::install_signal_relay();
    rs::service::detail::set_service_signal_target(on_service_signal);

    std::thread acceptor(accept_loop, std::ref(p), listen_fd, wake[0]);

    // The service main gets the service name first, then the start arguments.
    std::vector<std::string> args;
    args.push_back(name);
    args.insert(args.end(), start_args.begin(), start_args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    LPSERVICE_MAIN_FUNCTION service_main = service_table[0].lpServiceProc;
    std::thread main_thread([&p, service_main, &argv, &args] {
        service_main(static_cast<DWORD>(args.size()), argv.data());
        std::lock_guard<std::mutex> lock(p.mutex);
        p.main_returned = true;
        p.changed.notify_all();
    });

    QueuedControl item;
    while (next_control(p, &item)) run_control(p, item);

    std::deque<QueuedControl> unanswered;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.active = false;
        unanswered.swap(p.queue);
        store_status_locked(p, false);
    }
    rs::service::detail::set_service_signal_target(nullptr);
    char byte = 0;
    ssize_t ignored = ::write(wake[1], &byte, 1);
    (void)ignored;
    acceptor.join();
    ::close(listen_fd);
    ::close(wake[0]);
    ::close(wake[1]);
    ::unlink((dir + "/" + control_socket_name()).c_str());
    for (const QueuedControl& left : unanswered) {
        if (left.reply_fd < 0) continue;
        ControlReply reply;
        reply.error = ERROR_SERVICE_NOT_ACTIVE;
        reply.status = p.status;
        answer_control_connection(left.reply_fd, reply);
    }
    main_thread.join();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.claimed = false;
    }

    // A service deleted while it ran leaves with its entry.
    ServiceEntry entry;
    if (read_service_entry(name, &entry) == NO_ERROR && entry.delete_flag) {
        delete_service_entry(name);
        remove_status_record(dir);
    }
    return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCSTR service_name,
                                                 LPHANDLER_FUNCTION handler) {
    (void)service_name;
    ServiceProcess& p = process();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.active) {
        SetLastError(ERROR_SERVICE_NOT_IN_EXE);
        return nullptr;
    }
    p.handler = handler;
    return handle_of(p.generation);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
    if (status == nullptr) return fail(ERROR_INVALID_PARAMETER);
    ServiceProcess& p = process();
    std::string name;
    std::string asked_by;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.active || handle == nullptr || handle != handle_of(p.generation)) return fail(ERROR_INVALID_HANDLE);
        if (status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED) {
            return fail(ERROR_INVALID_DATA);
        }
        if (p.status.dwCurrentState == SERVICE_STOPPED) {
            // The handle stays valid until the service main returns, and the stop is recorded
            // once: its control handler and its main may each report STOPPED as the service
            // ends. A report still on its way (a handler that acted on a late stop) would take
            // it back out of STOPPED, and the dispatcher would never return.
            if (status->dwCurrentState == SERVICE_STOPPED) return TRUE;
            return fail(ERROR_INVALID_HANDLE);
        }
        p.status = *status;
        p.changed.notify_all();
        DWORD error = store_status_locked(p, true);
        if (error != NO_ERROR) return fail(error);
        if (status->dwCurrentState != SERVICE_STOPPED) return TRUE;
        name = p.name;
        asked_by = p.stop_asked_by;
        p.recording_stop = true;
    }
    record_stopped(name, asked_by);
    std::lock_guard<std::mutex> lock(p.mutex);
    p.recording_stop = false;
    p.changed.notify_all();
    return TRUE;
}

namespace rs::service {

void say_how_to_start(const char* service_name, DWORD error) {
    if (error != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return;
    std::printf("%s runs as a service of the machine: start it with raidsuite svc start %s\n", service_name,
                service_name);
    std::fflush(stdout);
}

}  // namespace rs::service
