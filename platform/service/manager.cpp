/*
 * Implements the manager side of the service API over the current machine root. Handles are heap
 * objects tracked in a set and checked on every call for liveness, kind, root and rights.
 * StartService takes the service's lock and stores START_PENDING. It then spawns the program
 * detached, with the lock descriptor and the arguments in its environment, and waits until the
 * dispatcher marks the record connected. Controls and queries go through current_status, which
 * asks the running dispatcher over its control socket and otherwise keeps the stored record. An
 * entry marked for delete is removed on a later look once no process holds its lock.
 */
#include "platform/service/manager.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/service/control_socket.h"
#include "platform/service/detached_spawn.h"
#include "platform/service/launch_env.h"
#include "platform/service/manager_events.h"
#include "platform/service/service_entry.h"
#include "platform/service/service_runtime.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"

// Read by service_environment to copy this process's environment into the child's.
extern char** environ;

namespace {

using namespace rs::service::detail;

// How long a service has to take its start and to answer a control, in milliseconds: the
// value ServicesPipeTimeout under SYSTEM\CurrentControlSet\Control, as on Windows, else 30 s.
constexpr const char* kControlKey = "SYSTEM\\CurrentControlSet\\Control";
constexpr DWORD kDefaultResponseMs = 30000;

// The value is read again on each call, so a changed ServicesPipeTimeout applies to the next start
// or control.
int service_response_ms() {
    rs::sys::RegKey key;
    DWORD ms = kDefaultResponseMs;
    if (key.open(HKEY_LOCAL_MACHINE, kControlKey, KEY_READ) == ERROR_SUCCESS) {
        ms = key.get_dword("ServicesPipeTimeout").value_or(kDefaultResponseMs);
    }
    // A stored 0 becomes 1 ms and anything above an hour becomes 3600000, so no wait is zero and
    // the cast to int cannot overflow.
    return static_cast<int>(std::clamp<DWORD>(ms, 1, 3600000));
}

// What a handle stands for: the manager or one service, on the root that was current when it was
// opened, with its rights already mapped from generic ones.
struct ScObject {
    bool manager = false;
    std::string root;
    std::string name;  // services only
    DWORD access = 0;
};

// Never destroyed: a handle kept in an object of static lifetime is closed at exit, perhaps
// after this file's statics would have gone.
std::mutex g_handles_mutex;
// The set of live handles: a pointer that is not in it is refused before it is ever dereferenced.
std::set<ScObject*>& open_handles() {
    static auto* handles = new std::set<ScObject*>();
    return *handles;
}

// The handle's value is the object's own address, and it stays live until CloseServiceHandle
// erases and deletes it.
SC_HANDLE make_sc_handle(ScObject object) {
    auto* raw = new ScObject(std::move(object));
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    open_handles().insert(raw);
    return reinterpret_cast<SC_HANDLE>(raw);
}

using rs::sys::fail;

// The object of a live handle of the wanted kind on the current machine root (a handle acts
// on the root it was opened on only), else null with ERROR_INVALID_HANDLE.
std::optional<ScObject> lookup(SC_HANDLE handle, bool manager) {
    auto* raw = reinterpret_cast<ScObject*>(handle);
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    // The kind check keeps service handles out of manager calls and the reverse. The root check
    // makes a handle fail once the machine root differs from the one it was opened on. The object
    // is returned as a copy taken under the mutex.
    if (raw == nullptr || open_handles().count(raw) == 0 || raw->manager != manager ||
        raw->root != absolute_machine_root()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    return *raw;
}

// Every bit of `right` must be held: query_service asks for SERVICE_QUERY_CONFIG |
// SERVICE_QUERY_STATUS, and a handle holding only one of them fails with ERROR_ACCESS_DENIED. A
// failed lookup keeps its own error.
std::optional<ScObject> lookup_with(SC_HANDLE handle, bool manager, DWORD right) {
    std::optional<ScObject> object = lookup(handle, manager);
    if (object && (object->access & right) != right) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    return object;
}

// Widens generic rights to manager rights and always adds SC_MANAGER_CONNECT; for example,
// GENERIC_READ yields ENUMERATE_SERVICE, QUERY_LOCK_STATUS and CONNECT, which is enough for
// enumerate_services.
DWORD manager_access(DWORD a) {
    if (a & GENERIC_ALL) a |= SC_MANAGER_ALL_ACCESS;
    if (a & GENERIC_READ) a |= SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
    if (a & GENERIC_WRITE) a |= SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
    if (a & GENERIC_EXECUTE) a |= SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
    return a | SC_MANAGER_CONNECT;
}

// The same widening for services, but nothing is added unconditionally: an access of 0 holds no
// rights, and bits given directly, such as DELETE, are kept as they are.
DWORD service_access(DWORD a) {
    if (a & GENERIC_ALL) a |= SERVICE_ALL_ACCESS;
    if (a & GENERIC_READ) {
        a |= SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
             SERVICE_ENUMERATE_DEPENDENTS;
    }
    if (a & GENERIC_WRITE) a |= SERVICE_CHANGE_CONFIG;
    if (a & GENERIC_EXECUTE) {
        a |= SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL;
    }
    return a;
}

// A handle on a service of the root, with the rights asked for (mapped like Windows does).
SC_HANDLE make_service_handle(const std::string& root, const std::string& name,
                              DWORD desired_access) {
    ScObject object;
    object.root = root;
    object.name = name;
    object.access = service_access(desired_access);
    return make_sc_handle(std::move(object));
}

// ControlService passes the caller's pointer straight through, so a null status just receives
// nothing.
void copy_status(const SERVICE_STATUS& from, LPSERVICE_STATUS to) {
    if (to != nullptr) *to = from;
}

// Removes the entry of a service marked for delete once no process runs it; true when the
// entry is gone.
bool reap_if_deleted(const std::string& root, const std::string& name) {
    ServiceEntry entry;
    // An entry that can no longer be read counts as gone, so callers treat it like one that has
    // just been removed.
    if (read_service_entry(name, &entry) != NO_ERROR) return true;
    if (!entry.delete_flag) return false;
    std::string dir = service_dir(root, name);
    ServiceLock lock;
    // Without its directory the service never ran here: nothing holds it.
    if (lock.acquire(dir) == ERROR_SERVICE_ALREADY_RUNNING) return false;
    delete_service_entry(name);
    remove_status_record(dir);
    return true;
}

// A service that has reported STOPPED may have looked for its delete mark before it was set;
// its process (and the watcher recording its end) then lets go of the lock shortly. Waits for
// that, a bounded time; true with `lock` taken.
bool wait_for_stopped_process(const std::string& dir, ServiceLock& lock) {
    constexpr auto kExitWait = std::chrono::seconds(10);
    const auto give_up = std::chrono::steady_clock::now() + kExitWait;
    for (;;) {
        // Any result other than ALREADY_RUNNING ends the wait, and held() reports whether the lock
        // was actually taken, since acquire can also fail in other ways.
        if (lock.acquire(dir) != ERROR_SERVICE_ALREADY_RUNNING) return lock.held();
        const std::optional<StatusRecord> record = read_status_record(dir);
        // Gives up at once when the holder has not reported STOPPED, leaving a running service
        // marked so that it goes when it stops. Otherwise it retries every 20 ms for up to 10 s.
        if (!record || record->status.dwCurrentState != SERVICE_STOPPED) return false;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A service whose entry cannot be read is treated as own-process, the only type CreateService
// accepts.
DWORD entry_type(const std::string& name) {
    ServiceEntry entry;
    return read_service_entry(name, &entry) == NO_ERROR ? entry.type : SERVICE_WIN32_OWN_PROCESS;
}

// The right ControlService demands: the system shutdown needs the same SERVICE_STOP right as a
// stop, and every control not listed here, which ControlService limits to the user range, needs
// SERVICE_USER_DEFINED_CONTROL.
DWORD control_right(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE: return SERVICE_INTERROGATE;
    default: return SERVICE_USER_DEFINED_CONTROL;
    }
}

std::vector<std::string> service_environment(const std::string& root, const std::string& name,
                                             int lock_fd, const std::string* encoded_args) {
    std::vector<std::string> env;
    // Any inherited SystemRoot or launch variable is dropped, so a stale value cannot sit beside
    // the ones appended below. An entry without '=' is kept whole, since its key is the entire
    // string.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (key == "SystemRoot" || key == kEnvServiceName || key == kEnvLockFd ||
            key == kEnvServiceArgs) {
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("SystemRoot=" + root);
    env.push_back(std::string(kEnvServiceName) + "=" + name);
    env.push_back(std::string(kEnvLockFd) + "=" + std::to_string(lock_fd));
    // The argument variable is set only when a value is passed, which StartService does only for
    // argc > 0.
    if (encoded_args != nullptr) env.push_back(std::string(kEnvServiceArgs) + "=" + *encoded_args);
    return env;
}

// How long a running service's dispatcher has to answer a status query before the stored
// record is taken instead.
constexpr int kQueryTimeoutMs = 1000;

// The status as the running service's dispatcher answers it, else as stored.
StatusRecord current_status(const std::string& name, const std::string& dir, DWORD type, bool* alive) {
    bool live = false;
    StatusRecord record = effective_status(name, dir, type, &live);
    if (alive != nullptr) *alive = live;
    // A running service whose record cannot be read (something else put in its place) is asked
    // as well: its dispatcher writes the record again as it answers, as it does one that names
    // another process.
    const std::optional<StatusRecord> stored = read_status_record(dir);
    // recordless means a live process whose status was readable although no record is stored; its
    // dispatcher is asked, and it writes the record again as it answers.
    const bool recordless = live && record.readable && !stored;
    if (live && (record.connected || recordless) && record.status.dwCurrentState != SERVICE_STOPPED) {
        ControlRequest query;
        ControlReply reply;
        if (send_control_request(dir, control_socket_name(), query, kQueryTimeoutMs, &reply) ==
            NO_ERROR) {
            const std::optional<StatusRecord> written = read_status_record(dir);
            if (recordless && written) record = *written;
            // The dispatcher's own status replaces the stored one. If the query fails or runs past
            // kQueryTimeoutMs, the stored record stands unchanged.
            record.status = reply.status;
            // A warning is recorded only when answering changed the stored pid to the one the live
            // process has, that is, when the record named another process before the query.
            if (stored && written && stored->pid != written->pid && written->pid == record.pid) {
                report_manager_event(EVENTLOG_WARNING_TYPE, kServiceRecordRewritten,
                                     "The status record of the " + name + " service named process " +
                                         std::to_string(stored->pid) + ", which does not run it; it names the service's process " +
                                         std::to_string(record.pid) + " again.");
            }
        }
    }
    return record;
}

// A STOPPED record with only its type and exit code set; every other field keeps StatusRecord's
// defaults.
StatusRecord stopped_record(DWORD type, DWORD win32_exit_code) {
    StatusRecord record;
    record.status.dwServiceType = type;
    record.status.dwCurrentState = SERVICE_STOPPED;
    record.status.dwWin32ExitCode = win32_exit_code;
    return record;
}

// Waits until the started process's dispatcher has taken the service.
DWORD wait_for_dispatcher(const std::string& dir, DWORD type, pid_t pid) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(service_response_ms());
    for (;;) {
        std::optional<StatusRecord> record = read_status_record(dir);
        // The dispatcher's first status write sets connected, so the record polled every 5 ms
        // shows when it has taken the service.
        if (record && record->connected) return NO_ERROR;
        // A process that ends without connecting is recorded as STOPPED with
        // ERROR_PROCESS_ABORTED, but only when the lock can be taken, so nothing that still holds
        // the service has its record replaced.
        if (!service_process_alive(dir)) {
            record = read_status_record(dir);
            if (record && record->connected) return NO_ERROR;  // it ran and ended already
            ServiceLock lock;
            if (lock.acquire(dir) == NO_ERROR) {
                write_status_record(dir, stopped_record(type, ERROR_PROCESS_ABORTED));
            }
            return ERROR_PROCESS_ABORTED;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A program that never takes its service is not left running unmanaged.
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 200 && service_process_alive(dir); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ServiceLock lock;
    if (lock.acquire(dir) == NO_ERROR) {
        write_status_record(dir, stopped_record(type, ERROR_SERVICE_REQUEST_TIMEOUT));
    }
    return ERROR_SERVICE_REQUEST_TIMEOUT;
}

// The lock for a start. A service that reported SERVICE_STOPPED may still be leaving (its
// process holds the lock until it ends): the start waits for it, as long as a start may take,
// instead of refusing as if it still ran.
DWORD acquire_for_start(ServiceLock& lock, const std::string& dir) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(service_response_ms());
    for (;;) {
        DWORD error = lock.acquire(dir);
        // A lock removed or replaced hides the running process: it is found by what it was started for.
        if (service_process_id(dir) != 0) {
            // Even a lock just taken is let go here, so the start fails without holding it while
            // another process of the service lives.
            lock.reset();
            error = ERROR_SERVICE_ALREADY_RUNNING;
        }
        if (error != ERROR_SERVICE_ALREADY_RUNNING) return error;
        // An unreadable record, a state other than STOPPED, or a passed deadline fails at once
        // with ERROR_SERVICE_ALREADY_RUNNING; only a holder that has reported STOPPED is waited
        // for, retrying every 5 ms.
        std::optional<StatusRecord> record = read_status_record(dir);
        if (!record || record->status.dwCurrentState != SERVICE_STOPPED ||
            std::chrono::steady_clock::now() >= deadline) {
            return error;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A null or empty display name falls back to the service name, and a null or empty account to
// LocalSystem. For example, creating "svc" with no display name stores "svc". image_path must be
// non-null, which CreateService has checked.
ServiceEntry entry_from_create(LPCSTR name, LPCSTR display_name, DWORD type, DWORD start_type,
                               DWORD error_control, LPCSTR image_path, LPCSTR account) {
    ServiceEntry entry;
    entry.name = name;
    entry.display_name = display_name != nullptr && *display_name != '\0' ? display_name : name;
    entry.type = type;
    entry.start_type = start_type;
    entry.error_control = error_control;
    entry.image_path = image_path;
    entry.account = account != nullptr && *account != '\0' ? account : "LocalSystem";
    return entry;
}

}  // namespace

// Only the local machine: any non-empty machine name fails with RPC_S_SERVER_UNAVAILABLE. A
// database other than SERVICES_ACTIVE_DATABASE fails with ERROR_INVALID_NAME, while a null one
// means the active database. The handle is bound to the root current at this call.
SC_HANDLE OpenSCManager(LPCSTR machine_name, LPCSTR database_name, DWORD desired_access) {
    if (machine_name != nullptr && *machine_name != '\0') {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    if (database_name != nullptr && std::strcmp(database_name, SERVICES_ACTIVE_DATABASE) != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    ScObject object;
    object.manager = true;
    object.root = absolute_machine_root();
    object.access = manager_access(desired_access);
    return make_sc_handle(std::move(object));
}

SC_HANDLE CreateService(SC_HANDLE manager, LPCSTR service_name, LPCSTR display_name,
                        DWORD desired_access, DWORD service_type, DWORD start_type,
                        DWORD error_control, LPCSTR binary_path_name, LPCSTR load_order_group,
                        LPDWORD tag_id, LPCSTR dependencies, LPCSTR service_start_name,
                        LPCSTR password) {
    (void)load_order_group;
    (void)dependencies;
    (void)password;
    std::optional<ScObject> m = lookup_with(manager, true, SC_MANAGER_CREATE_SERVICE);
    if (!m) return nullptr;
    if (service_name == nullptr || !valid_service_name(service_name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // Only services of their own process: every program of the suite is one.
    bool own_process = (service_type & ~SERVICE_INTERACTIVE_PROCESS) == SERVICE_WIN32_OWN_PROCESS;
    // The interactive bit is masked out of the type check, so OWN_PROCESS | INTERACTIVE_PROCESS
    // passes. start_type and error_control are DWORDs, so only an upper bound is needed.
    if (!own_process || start_type > SERVICE_DISABLED || error_control > SERVICE_ERROR_CRITICAL ||
        binary_path_name == nullptr || *binary_path_name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ServiceEntry existing;
    // A name still held by an entry marked for delete can be reused only once no process runs it;
    // while one does, creation fails with ERROR_SERVICE_MARKED_FOR_DELETE. An unmarked existing
    // entry is left to create_service_entry to refuse.
    if (read_service_entry(service_name, &existing) == NO_ERROR && existing.delete_flag &&
        !reap_if_deleted(m->root, service_name)) {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return nullptr;
    }
    DWORD error = create_service_entry(entry_from_create(service_name, display_name, service_type,
                                                         start_type, error_control,
                                                         binary_path_name, service_start_name));
    if (error != NO_ERROR) {
        SetLastError(error);
        return nullptr;
    }
    // A record left by an earlier service of that name does not belong to this one.
    remove_status_record(service_dir(m->root, service_name));
    // No load order group is kept, so the tag is always 0.
    if (tag_id != nullptr) *tag_id = 0;
    return make_service_handle(m->root, service_name, desired_access);
}

SC_HANDLE OpenService(SC_HANDLE manager, LPCSTR service_name, DWORD desired_access) {
    // Only a live manager handle is needed; no manager right is checked.
    std::optional<ScObject> m = lookup(manager, true);
    if (!m) return nullptr;
    if (service_name == nullptr || !valid_service_name(service_name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    ServiceEntry entry;
    DWORD error = read_service_entry(service_name, &entry);
    // An entry marked for delete whose process has ended is removed here and reported as
    // nonexistent. One still running can still be opened.
    if (error == NO_ERROR && entry.delete_flag && reap_if_deleted(m->root, service_name)) {
        error = ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (error != NO_ERROR) {
        SetLastError(error);
        return nullptr;
    }
    return make_service_handle(m->root, service_name, desired_access);
}

BOOL StartService(SC_HANDLE service, DWORD argc, LPCSTR* argv) {
    std::optional<ScObject> s = lookup_with(service, false, SERVICE_START);
    if (!s) return FALSE;
    std::vector<std::string> args;
    // Each of the argc arguments must be non-null; argc 0 accepts a null argv.
    for (DWORD i = 0; i < argc; ++i) {
        if (argv == nullptr || argv[i] == nullptr) return fail(ERROR_INVALID_PARAMETER);
        args.emplace_back(argv[i]);
    }
    std::optional<std::string> encoded_args = encode_service_args(args);
    // An argument containing the encoding's separator fails with ERROR_INVALID_PARAMETER before
    // anything is touched.
    if (!encoded_args) return fail(ERROR_INVALID_PARAMETER);

    ServiceEntry entry;
    DWORD error = read_service_entry(s->name, &entry);
    if (error != NO_ERROR) return fail(error);
    if (entry.delete_flag) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    std::string dir = service_dir(s->root, s->name);
    error = make_service_dir(s->root, dir);
    if (error != NO_ERROR) return fail(error);
    ServiceLock lock;
    // Waits for a process that has reported STOPPED but still holds the lock, for at most the
    // response time.
    error = acquire_for_start(lock, dir);
    if (error != NO_ERROR) return fail(error);
    // Again under the lock: a delete cannot slip in between.
    error = read_service_entry(s->name, &entry);
    if (error != NO_ERROR) return fail(error);
    if (entry.delete_flag) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (entry.start_type == SERVICE_DISABLED) return fail(ERROR_SERVICE_DISABLED);

    ImageCommand command = parse_image_path(entry.image_path);
    // An image path that yields no program is still recorded as a stopped start with
    // ERROR_FILE_NOT_FOUND, so later queries show why the service did not run.
    if (command.program.empty()) {
        write_status_record(dir, stopped_record(entry.type, ERROR_FILE_NOT_FOUND));
        return fail(ERROR_FILE_NOT_FOUND);
    }
    StatusRecord starting;
    starting.status.dwServiceType = entry.type;
    starting.status.dwCurrentState = SERVICE_START_PENDING;
    starting.status.dwWaitHint = kStartWaitHintMs;
    // START_PENDING is stored before the spawn, so queries during the launch see the start; the
    // dispatcher later replaces it with its own record marked connected.
    error = write_status_record(dir, starting);
    if (error != NO_ERROR) return fail(error);

    DetachedLaunch launch;
    launch.program = command.program;
    launch.argv.push_back(command.program);
    launch.argv.insert(launch.argv.end(), command.args.begin(), command.args.end());
    // Without start arguments the argument variable is left out, and the dispatcher hands its
    // service main only the service name.
    launch.env = service_environment(s->root, s->name, lock.fd(), argc > 0 ? &*encoded_args : nullptr);
    launch.cwd = s->root;
    // The lock descriptor survives the spawn and is named in the environment, so the dispatcher
    // can adopt it instead of taking the lock again.
    launch.inherit_fd = lock.fd();
    pid_t pid = 0;
    error = spawn_detached(launch, prepare_watch(s->root, dir, s->name), &pid);
    if (error != NO_ERROR) {
        write_status_record(dir, stopped_record(entry.type, error));
        return fail(error);
    }
    lock.reset();  // the service process holds it now
    // Returns only once the dispatcher has connected, the process has died, or it was killed at
    // the deadline.
    error = wait_for_dispatcher(dir, entry.type, pid);
    if (error != NO_ERROR) return fail(error);
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    std::optional<ScObject> s = lookup(service, false);
    if (!s) return FALSE;
    // Only STOP through SHUTDOWN and the user range are known; any other control fails before
    // rights are checked.
    bool known = (control >= SERVICE_CONTROL_STOP && control <= SERVICE_CONTROL_SHUTDOWN) ||
                 (control >= SERVICE_USER_CONTROL_FIRST && control <= SERVICE_USER_CONTROL_LAST);
    if (!known) return fail(ERROR_INVALID_PARAMETER);
    if ((s->access & control_right(control)) == 0) return fail(ERROR_ACCESS_DENIED);

    std::string dir = service_dir(s->root, s->name);
    bool alive = false;
    StatusRecord record = current_status(s->name, dir, entry_type(s->name), &alive);
    // A status that cannot be read fails as access denied. Past this point the caller's status is
    // filled even when the call fails.
    if (!record.readable) return fail(ERROR_ACCESS_DENIED);
    copy_status(record.status, status);
    // For a service that is not running, a pending delete is carried out, and the call fails with
    // the status just read.
    if (!alive || record.status.dwCurrentState == SERVICE_STOPPED) {
        reap_if_deleted(s->root, s->name);
        return fail(ERROR_SERVICE_NOT_ACTIVE);
    }
    ControlRequest request;
    request.query = false;
    request.control = control;
    ControlReply reply;
    DWORD error = send_control_request(dir, control_socket_name(), request,
                                       service_response_ms(), &reply);
    // When the request itself comes back ERROR_SERVICE_NOT_ACTIVE, status is refreshed from the
    // stored record before failing.
    if (error == ERROR_SERVICE_NOT_ACTIVE) {
        copy_status(effective_status(s->name, dir, record.status.dwServiceType, nullptr).status, status);
    }
    if (error != NO_ERROR) return fail(error);
    copy_status(reply.status, status);
    // A refusal by the dispatcher (check_control's error, or ERROR_SERVICE_CANNOT_ACCEPT_CTRL with
    // no handler registered) still hands back the service's current status.
    if (reply.error != NO_ERROR) return fail(reply.error);
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    std::optional<ScObject> s = lookup_with(service, false, SERVICE_QUERY_STATUS);
    if (!s) return FALSE;
    if (status == nullptr) return fail(ERROR_INVALID_PARAMETER);
    bool alive = false;
    StatusRecord record =
        current_status(s->name, service_dir(s->root, s->name), entry_type(s->name), &alive);
    if (!record.readable) return fail(ERROR_ACCESS_DENIED);
    // A service that is not running has its pending delete carried out, yet the status just read
    // is still returned.
    if (!alive) reap_if_deleted(s->root, s->name);
    *status = record.status;
    return TRUE;
}

BOOL DeleteService(SC_HANDLE service) {
    std::optional<ScObject> s = lookup_with(service, false, DELETE);
    if (!s) return FALSE;
    ServiceEntry entry;
    DWORD error = read_service_entry(s->name, &entry);
    if (error != NO_ERROR) return fail(error);
    if (entry.delete_flag) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    std::string dir = service_dir(s->root, s->name);
    ServiceLock lock;
    // A free lock means nothing runs the service, so the entry is removed at once without a mark.
    if (lock.acquire(dir) == ERROR_SERVICE_ALREADY_RUNNING) {
        // It runs: it goes when it stops (its dispatcher, or the next look at it, removes it).
        error = mark_service_for_delete(s->name);
        if (error != NO_ERROR) return fail(error);
        // A service that has already reported STOPPED is waited for and removed here. One still
        // running keeps its mark, and TRUE is returned at once.
        if (!wait_for_stopped_process(dir, lock)) return TRUE;
    }
    error = delete_service_entry(s->name);
    // Its dispatcher may have seen the mark and removed the entry itself meanwhile.
    if (error == ERROR_SERVICE_DOES_NOT_EXIST) error = NO_ERROR;
    if (error != NO_ERROR) return fail(error);
    remove_status_record(dir);
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    auto* raw = reinterpret_cast<ScObject*>(handle);
    {
        std::lock_guard<std::mutex> lock(g_handles_mutex);
        // Erasing under the mutex makes a second close of the same handle fail instead of deleting
        // it twice; lookups hold copies, so the delete outside the lock leaves them intact.
        if (raw == nullptr || open_handles().erase(raw) == 0) return fail(ERROR_INVALID_HANDLE);
    }
    delete raw;
    return TRUE;
}

namespace rs::service {

namespace {

void fill_info(const std::string& root, const ServiceEntry& entry, ServiceInfo* info) {
    info->name = entry.name;
    info->display_name = entry.display_name;
    info->image_path = entry.image_path;
    info->account = entry.account;
    info->start_type = entry.start_type;
    info->error_control = entry.error_control;
    info->marked_for_delete = entry.delete_flag;
    bool alive = false;
    StatusRecord record = current_status(entry.name, service_dir(root, entry.name), entry.type, &alive);
    info->status = record.status;
    info->status_readable = record.readable;
    // The pid is shown only for a live process. watcher_gone flags a live service whose watcher is
    // no longer running.
    info->pid = alive ? record.pid : 0;
    info->watcher_gone = alive && !service_watcher_alive(service_dir(root, entry.name));
}

}  // namespace

bool enumerate_services(SC_HANDLE manager, std::vector<ServiceInfo>& services) {
    std::optional<ScObject> m = lookup_with(manager, true, SC_MANAGER_ENUMERATE_SERVICE);
    if (!m) return false;
    // A failed handle check leaves services untouched; a failure to list names afterwards leaves
    // it empty.
    services.clear();
    std::vector<std::string> names;
    if (DWORD error = service_entry_names(&names); error != NO_ERROR) {
        SetLastError(error);
        return false;
    }
    for (const std::string& name : names) {
        ServiceEntry entry;
        if (read_service_entry(name, &entry) != NO_ERROR) continue;
        // Unreadable entries are skipped, and entries marked for delete whose process has ended
        // are removed and left out.
        if (entry.delete_flag && reap_if_deleted(m->root, name)) continue;
        ServiceInfo info;
        fill_info(m->root, entry, &info);
        services.push_back(std::move(info));
    }
    return true;
}

std::vector<ServiceProcess> running_service_processes() {
    const std::string root = absolute_machine_root();
    std::vector<ServiceProcess> processes;
    std::vector<std::string> names;
    service_entry_names(&names);  // for the names' letter case; none from a damaged registry
    std::error_code ec;
    // Lists by the service directories under the root rather than by entries, so a running service
    // whose entry is gone still appears under its directory's name. A missing directory yields no
    // iterations through ec.
    for (const auto& dir : std::filesystem::directory_iterator(std::filesystem::path(root) / "services", ec)) {
        if (!service_process_alive(dir.path().string())) continue;
        const DWORD pid = service_process_id(dir.path().string());
        if (pid == 0) continue;
        std::string name = dir.path().filename().string();
        for (const std::string& entry : names) {
            // A directory that matches an entry's service_dir takes the entry's spelling of the
            // name.
            if (service_dir(root, entry) == dir.path().string()) name = entry;
        }
        processes.push_back({name, pid});
    }
    std::sort(processes.begin(), processes.end(),
              [](const ServiceProcess& a, const ServiceProcess& b) { return a.name < b.name; });
    return processes;
}

bool any_service_held() {
    std::error_code ec;
    for (const auto& dir :
         std::filesystem::directory_iterator(std::filesystem::path(absolute_machine_root()) / "services", ec)) {
        // True at the first directory with a live service process; with no services directory, ec
        // ends the loop at once and the result is false.
        if (service_process_alive(dir.path().string())) return true;
    }
    return false;
}

DWORD deliver_system_shutdown(const ServiceProcess& process) {
    ControlRequest request;
    request.query = false;
    request.control = SERVICE_CONTROL_SHUTDOWN;
    ControlReply reply;
    // No handle or right is checked: the process is reached through the socket in its directory
    // under the current root, waiting up to the response time.
    const DWORD error = send_control_request(service_dir(absolute_machine_root(), process.name),
                                             control_socket_name(), request, service_response_ms(), &reply);
    // A failed request's error comes first; otherwise the dispatcher's answer, such as
    // check_control's refusal, is returned.
    return error != NO_ERROR ? error : reply.error;
}

bool query_service(SC_HANDLE service, ServiceInfo& info) {
    std::optional<ScObject> s =
        lookup_with(service, false, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    if (!s) return false;
    ServiceEntry entry;
    DWORD error = read_service_entry(s->name, &entry);
    if (error != NO_ERROR) {
        SetLastError(error);
        return false;
    }
    fill_info(s->root, entry, &info);
    return true;
}

std::string service_log_file(const std::string& root, const std::string& name) {
    // Needs no handle: the path follows from the root and the name alone.
    return output_log_file(service_dir(root, name));
}

}  // namespace rs::service
