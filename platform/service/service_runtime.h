// (internal) The run-time state of one service under the machine root, shared by the
// dispatcher of the service's process and by the manager's calls in other processes:
//   $SystemRoot/services/<name in lower case>/lock     held (an OFD lock) by the running process
//   $SystemRoot/services/<name in lower case>/watcher  held by the process's watcher while it lives
//   $SystemRoot/services/<name in lower case>/status   the last reported status, readable text
//   $SystemRoot/services/<name in lower case>/control  the control socket
//   $SystemRoot/services/<name in lower case>/output.log  output of a process the manager started,
//       bounded as Log.dat is: at kOutputLogBoundBytes its lines move to output.log.old
// A record that says the service runs while nobody holds the lock and no process runs the
// service (the one it names, or one found started for it) belongs to a process that died: it
// reads as SERVICE_STOPPED with ERROR_PROCESS_ABORTED. The watcher records such an end and
// turns the record so itself; a record still left running belongs to a process that ended
// after its watcher had gone, and the first look at it records that end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/service/service_types.h"

namespace rs::service::detail {

// The wait hint of a service that has been started but has not reported yet (as Windows
// shows it), so that a starter polling with the hints waits before it gives up.
constexpr DWORD kStartWaitHintMs = 2000;

// The machine root as an absolute path: a started service runs in it, its own directory.
std::string absolute_machine_root();

// 1 to 256 characters, no '/', '\\' or control characters, not "." or "..".
bool valid_service_name(const std::string& name);

std::string service_dir(const std::string& root, const std::string& name);
std::string lock_file(const std::string& dir);
std::string watcher_lock_file(const std::string& dir);
std::string status_file(const std::string& dir);
std::string control_socket_name();  // the socket's name inside the directory
std::string output_log_file(const std::string& dir);
std::string older_output_log_file(const std::string& dir);
// output.log grows no larger than this: the line that would pass it first moves the file's
// lines to output.log.old, replacing the older ones there.
constexpr std::uint64_t kOutputLogBoundBytes = 1 << 20;

// Creates the service's directory below a machine root (owner-only access); 0 or the Win32
// error (ERROR_PATH_NOT_FOUND when the root is no machine).
DWORD make_service_dir(const std::string& root, const std::string& dir);

// The lock that marks a live service process. It belongs to the open file, so a process
// started with the descriptor inherited keeps it after its starter closed its copy.
class ServiceLock {
public:
    ServiceLock() = default;
    ~ServiceLock() { reset(); }
    ServiceLock(const ServiceLock&) = delete;
    ServiceLock& operator=(const ServiceLock&) = delete;

    // Takes the lock without waiting: 0, ERROR_SERVICE_ALREADY_RUNNING when another open file
    // holds it, or the file's Win32 error.
    DWORD acquire(const std::string& dir);
    // Takes over an inherited descriptor when it is the locked lock file of dir.
    bool adopt(int fd, const std::string& dir);
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void reset();

private:
    int fd_ = -1;
};

// Whether some open file holds the service's lock (its process lives); unknown to a user who
// may not look into the service's directory (its owner's only).
enum class Liveness { alive, dead, unknown };
// A lock removed or replaced by another file hides nothing: the process its status record names
// counts as alive while it runs the service.
Liveness service_liveness(const std::string& dir);
// The process that runs the service, whatever holds or stands at its lock (a lock removed or
// replaced by a different file holds nothing): the one its status record names when that
// process was started for this service of this machine root, else, when the record names
// another process (edited, or a pid taken again), the process found that was; 0 when the
// record names none (not started, or starting) or none runs it.
DWORD service_process_id(const std::string& dir);
// True while some open file holds the service's lock.
bool service_process_alive(const std::string& dir);
// True while the service process's watcher lives (it holds its own lock).
bool service_watcher_alive(const std::string& dir);

struct StatusRecord {
    SERVICE_STATUS status{};
    DWORD pid = 0;           // the service process, 0 when none
    bool connected = false;  // its dispatcher has taken the service
    bool readable = true;    // false: this user may not read the service's state
};

// Writes the record atomically (temporary file and rename); 0 or the Win32 error.
DWORD write_status_record(const std::string& dir, const StatusRecord& record);
std::optional<StatusRecord> read_status_record(const std::string& dir);
// The record a status file's text holds; false when it holds none. Allocates nothing, so a
// process forked from a threaded one may call it.
bool parse_status_record(const char* text, std::size_t size, StatusRecord* record);
void remove_status_record(const std::string& dir);

// The status as the manager reports it: the record, with a died process turned into
// SERVICE_STOPPED / ERROR_PROCESS_ABORTED (written back while the lock is free, its end
// recorded as its watcher would have), or a never
// started service (no record) as SERVICE_STOPPED / ERROR_SERVICE_NEVER_STARTED; a record
// marked unreadable when this user may not look at the service's state.
// *alive tells whether a process holds the service. `name` names it in the record of an end.
StatusRecord effective_status(const std::string& name, const std::string& dir, DWORD service_type, bool* alive);

}  // namespace rs::service::detail
