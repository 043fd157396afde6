// (internal) The watcher of a service process that the manager starts: the service's parent,
// in a session of its own, between the starter and the service. It writes what the service
// prints (through a pipe) to output.log, bounded as Log.dat is, and when the service process
// ends without having reported SERVICE_STOPPED it records that in the Application event log
// with the signal that ended it or its exit code, and turns the service's status record to
// SERVICE_STOPPED (ERROR_PROCESS_ABORTED) as the manager would. It holds the service's lock
// until then, so the service reads as running, and no new start takes its place, before its end
// is recorded; and a lock of its own while it lives, so the manager can tell a service whose
// watcher has gone (killed) from one that is watched.
#pragma once

#include <sys/types.h>

#include <string>

namespace rs::service::detail {

// Everything the watcher writes, worked out before the fork: after it, in a child of a
// starter that may have threads, only system calls are safe.
struct ServiceWatch {
    std::string service;
    std::string status_file;
    std::string status_draft;  // the status record written here first, then renamed over it
    std::string watcher_lock;
    std::string output_log;
    std::string older_output_log;
    std::string event_log;
    std::string older_event_log;
    std::string event_log_lock;
    std::string record_fields;  // the record's fields between its time and its message
    long utc_offset = 0;        // seconds east of UTC when the service started
};

ServiceWatch prepare_watch(const std::string& root, const std::string& dir, const std::string& name);

// Takes the watcher's own lock (service_runtime.h): the descriptor that holds it, or -1.
int hold_watcher_lock(const ServiceWatch& watch);

// The watcher's work, until the service has ended and nothing writes to its output any more.
// Both locks go once the service's end is recorded: the service is then over.
[[noreturn]] void watch_service(const ServiceWatch& watch, pid_t service, int output_fd, int lock_fd,
                                int watcher_lock_fd);

}  // namespace rs::service::detail
