// (internal) Turns the signals that end a process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPWR)
// into calls on a thread of their own: to the running service's dispatcher while one runs,
// else to the console control handlers.
#pragma once

namespace rs::service::detail {

// The dispatcher's receiver; it returns false when no service runs any more.
using ServiceSignalTarget = bool (*)(int signo);

// Has the signals a service has no use for (rs::sys::is_stray_signal) ignored, so that none
// of them ends it without a trace. Only system calls: a forked child may call it before exec.
void ignore_stray_signals();

// Catches the signals from now on (once per process; later calls do nothing).
void install_signal_relay();
// nullptr hands the signals back to the console control handlers.
void set_service_signal_target(ServiceSignalTarget target);

// The console side of a signal (platform/service/console_ctrl.cpp): runs the handlers of its
// console event and ends the process by the signal when Windows would end it.
void handle_console_signal(int signo);

}  // namespace rs::service::detail
