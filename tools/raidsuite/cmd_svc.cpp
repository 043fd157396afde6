// raidsuite svc: the services of the machine root, through its service control manager.
#include <netinet/in.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cachedev/service_shell.h"
#include "platform/service/manager.h"
#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/eventlog_reader.h"
#include "platform/system/last_error.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "platform/system/process.h"
#include "platform/system/process_listener.h"
#include "platform/system/registry.h"
#include "registration/core/registration_events.h"
#include "tools/raidsuite/command.h"
#include "tools/raidsuite/event_log_fault.h"
#include "tools/raidsuite/machine_ports.h"
#include "tools/raidsuite/svc_install.h"

namespace fs = std::filesystem;

namespace {

using rs::service::ScHandle;
using rs::service::ServiceInfo;
using rs::tool::Args;

constexpr const char* kName = "svc";
const std::string kUsageText = std::string(
    "usage: raidsuite svc list\n"
    "       raidsuite svc query NAME\n"
    "       raidsuite svc start NAME [ARGUMENT...]\n"
    "       raidsuite svc stop|pause|continue NAME\n"
    "       raidsuite svc control NAME CODE\n"
    "       raidsuite svc boot|shutdown\n") + rs::tool::kSvcInstallUsage + std::string(
    "\n"
    "list      every service of the machine: name, state, start type, process id, display name\n"
    "query     one service: its entry and the status it reported last\n"
    "start     starts the service (its output goes to the log file that query shows) and waits\n"
    "          until it runs; the arguments reach its service main\n"
    "stop      sends the stop control and waits until the service has stopped\n"
    "pause, continue  send the control and show the state the service answers\n"
    "control   sends a control code: the service's own codes 128-255 (raidwatch: 129 aborts its\n"
    "          check consistencies), or 1 stop, 2 pause, 3 continue, 4 interrogate, 5 shutdown\n"
    "boot      starts every automatic-start service that is not running, as a machine does at\n"
    "          boot (what a systemd unit for the suite calls): ROLL_KEEPER first, until it listens\n"
    "          on its port, since RAID_SERVER registers with it as it starts; RAID_SERVER until it\n"
    "          listens on its own. A service that an earlier shutdown left stop-pending is ended\n"
    "          first, as a power cycle ends it; a server that runs without listening on its port\n"
    "          (it was taken when the server started) is started again. A RAID_SERVER that could\n"
    "          not register as it started is said in one line. It ends with 0 only when every\n"
    "          server of the machine listens (with no service installed it says so and ends with 1)\n"
    "shutdown  the machine's shutdown (what a systemd unit's stop calls): the system shutdown to\n"
    "          every running service (control 5; Cachedevice flushes every adapter), then a stop\n"
    "          to each service still running, ROLL_KEEPER last; then, as at a power-off, every\n"
    "          service process left is ended (SIGTERM, SIGKILL after a wait); it returns once every\n"
    "          service process has ended, with one line for each service it ended: the state it\n"
    "          ended in. It ends with 1 when Cachedevice is installed but was not\n"
    "          running (no cache was flushed), or when the registry cannot be read (each service\n"
    "          process still gets the system shutdown and is ended)\n") + rs::tool::kSvcInstallHelp +
    "\n"
    "Exit codes: 0 done, 1 a service call failed (its Win32 error is shown), 2 bad arguments.";

// How long a pending state may last without progress: the service's wait hint (machine time),
// at least this long in real time, so a busy machine or a fast clock scale is not misread.
constexpr long kLeastWaitMs = 10000;
// How long (real time) svc boot watches a service without a port after its start: one that
// cannot serve (the monitor without adapters) ends within it.
constexpr long kSettleMs = 1000;

const char* state_name(DWORD state) {
    switch (state) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
    default: return "UNKNOWN";
    }
}

// A user without the administrator's rights may not look into the services' directories.
constexpr const char* kUnreadableState = "UNREADABLE";
constexpr const char* kUnreadableNote = "the state cannot be read by this user; an administrator sees it";

// A service process whose watcher was killed: nothing keeps its output, and its end is known
// only when someone looks at the service.
constexpr const char* kUnwatchedMark = " (its watcher has gone)";
// A service's event records that cannot be written are lost: said beside it, with the file.
constexpr const char* kRecordsLostMark = " (event records lost)";
constexpr const char* kRecordsLostNote = "move it aside: the services write a new one";
constexpr const char* kUnwatchedNote =
    "A service whose watcher has gone keeps no output.log, and its end is recorded at the next look at it "
    "(svc list, query, boot, shutdown); stopped and started again, it is watched again.";

// A server that runs without listening on its port serves nobody, whatever state it reports.
constexpr const char* kNotListeningNote = "A server not listening on its port serves nobody:";

// The port the service serves on, or 0 for a service without one.
std::uint16_t service_port(const std::string& name) {
    for (const rs::tool::ServicePort& s : rs::tool::kServicePorts) {
        if (::strcasecmp(s.service, name.c_str()) == 0) return s.port;
    }
    return 0;
}

std::string machine_address_text() {
    const auto address = rs::sys::machine_address();
    return address ? rs::sys::format_ipv4(*address) : "all addresses";
}

// Whether the machine's services can listen at its address on this host.
bool machine_address_available() {
    const auto address = rs::sys::machine_address();
    return !address || rs::tool::is_host_address(*address);
}

// Why a service does not listen on its port, as the machine's address and the port answer a
// bind now (the service met the same: 10049 or 10048 in its Error record); empty when neither.
std::string why_not_listening(std::uint16_t port) {
    in_addr address{};
    address.s_addr = htonl(INADDR_ANY);
    switch (rs::tool::bind_result(rs::sys::machine_address().value_or(address), port)) {
    case EADDRNOTAVAIL: return ": the address is not one of this host's (error 10049, address not available)";
    case EADDRINUSE: return ": another program or machine listens there (error 10048, address in use)";
    default: return "";
    }
}

// Whether the process started less than kLeastWaitMs ago: a server opens its port only after
// it reported RUNNING (raidserver registers first), and svc boot waits that long for it.
bool still_starting(DWORD pid) {
    const std::uint64_t started = rs::sys::process_start_ticks(static_cast<int>(pid));
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    const double age_ms = uptime * 1000.0 - static_cast<double>(started) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return started != 0 && age_ms < static_cast<double>(kLeastWaitMs);
}

// " (not listening on its port N)" for a running or paused server whose process does not
// listen on its port now, " (starting: not listening on its port N yet)" while it has not had
// its start; "" otherwise.
std::string not_listening_mark(const ServiceInfo& info) {
    const std::uint16_t port = service_port(info.name);
    const DWORD state = info.status.dwCurrentState;
    if (port == 0 || info.pid == 0 || !info.status_readable || (state != SERVICE_RUNNING && state != SERVICE_PAUSED))
        return "";
    if (rs::sys::process_listens(static_cast<int>(info.pid), port)) return "";
    // Nothing in its way (its address is the host's, its port free): it has not opened it yet.
    if (still_starting(info.pid) && machine_address_available() && why_not_listening(port).empty()) {
        return " (starting: not listening on its port " + std::to_string(port) + " yet)";
    }
    return " (not listening on its port " + std::to_string(port) + ")";
}

// Whether the mark says the server does not listen after its start (a note names why).
bool deaf_mark(const std::string& mark) { return !mark.empty() && mark.find("starting") == std::string::npos; }

const char* state_text(const ServiceInfo& info) {
    return info.status_readable ? state_name(info.status.dwCurrentState) : kUnreadableState;
}

const char* start_name(DWORD start) {
    switch (start) {
    case SERVICE_BOOT_START: return "BOOT_START";
    case SERVICE_SYSTEM_START: return "SYSTEM_START";
    case SERVICE_AUTO_START: return "AUTO_START";
    case SERVICE_DEMAND_START: return "DEMAND_START";
    case SERVICE_DISABLED: return "DISABLED";
    default: return "UNKNOWN";
    }
}

std::string error_text(DWORD error) {
    const char* text = nullptr;
    switch (error) {
    case ERROR_FILE_NOT_FOUND: text = "the service's program was not found"; break;
    case ERROR_ACCESS_DENIED: text = "access denied"; break;
    case ERROR_INVALID_PARAMETER: text = "invalid control or parameter"; break;
    case ERROR_INVALID_NAME: text = "invalid service name"; break;
    case ERROR_CALL_NOT_IMPLEMENTED: text = "the service does not handle that control"; break;
    case ERROR_INVALID_SERVICE_CONTROL: text = "the service does not accept that control"; break;
    case ERROR_SERVICE_REQUEST_TIMEOUT: text = "the service did not respond in time"; break;
    case ERROR_SERVICE_ALREADY_RUNNING: text = "the service is already running"; break;
    case ERROR_SERVICE_DISABLED: text = "the service is disabled"; break;
    case ERROR_SERVICE_DOES_NOT_EXIST: text = "no such service"; break;
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL: text = "the service cannot accept controls now"; break;
    case ERROR_SERVICE_NOT_ACTIVE: text = "the service is not running"; break;
    case ERROR_PROCESS_ABORTED: text = "the service process ended without stopping the service"; break;
    case ERROR_SERVICE_MARKED_FOR_DELETE: text = "the service is marked for delete"; break;
    case ERROR_SERVICE_NEVER_STARTED: text = "the service has never been started"; break;
    case ERROR_REGISTRY_CORRUPT: return rs::tool::registry_failure(ERROR_REGISTRY_CORRUPT);
    case ERROR_REGISTRY_IO_FAILED: text = "the machine's registry cannot be read or written"; break;
    default: break;
    }
    std::string out = text != nullptr ? text : "service call failed";
    return out + " (error " + std::to_string(error) + ")";
}

int call_failed(const std::string& what, const std::string& name) {
    DWORD error = GetLastError();
    return rs::tool::failure(kName, what + " " + name + ": " + error_text(error));
}

bool open_manager(ScHandle& scm) {
    scm.reset(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!scm) {
        rs::tool::failure(kName, "cannot open the service control manager: " + error_text(GetLastError()));
        return false;
    }
    return true;
}

bool open_service(const ScHandle& scm, const std::string& name, ScHandle& svc) {
    svc.reset(OpenService(scm.get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!svc) {
        call_failed("open", name);
        return false;
    }
    return true;
}

std::string hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%X", v);
    return buf;
}

void print_status_line(const std::string& name, const SERVICE_STATUS& s) {
    std::cout << name << ": " << state_name(s.dwCurrentState);
    if (s.dwCurrentState == SERVICE_STOPPED && s.dwWin32ExitCode != NO_ERROR) {
        std::cout << " (exit code " << s.dwWin32ExitCode;
        if (s.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR) {
            std::cout << ", service code " << s.dwServiceSpecificExitCode;
        }
        std::cout << ")";
    }
    std::cout << "\n";
}

// Waits until the service is in `target`, as long as its check points or state keep moving
// within its wait hints (machine time). Stops early when a start ends in SERVICE_STOPPED.
bool wait_for_state(SC_HANDLE svc, DWORD target, SERVICE_STATUS& s) {
    using Clock = std::chrono::steady_clock;
    auto window = [&s] {
        long hint = static_cast<long>(s.dwWaitHint / rs::sys::clock_scale());
        return std::chrono::milliseconds(std::max(hint, kLeastWaitMs));
    };
    if (!QueryServiceStatus(svc, &s)) return false;
    auto deadline = Clock::now() + window();
    while (s.dwCurrentState != target) {
        if (target == SERVICE_RUNNING && s.dwCurrentState == SERVICE_STOPPED) return false;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SERVICE_STATUS next{};
        if (!QueryServiceStatus(svc, &next)) return false;
        const bool progressed = next.dwCheckPoint != s.dwCheckPoint || next.dwCurrentState != s.dwCurrentState;
        s = next;
        if (progressed) deadline = Clock::now() + window();
    }
    return true;
}

// The note's line for a server that runs without listening on its port: the cause found now,
// and what helps.
std::string not_listening_line(const std::string& name, std::uint16_t port) {
    const std::string at = name + " at " + machine_address_text() + " port " + std::to_string(port);
    const std::string why = why_not_listening(port);
    if (!machine_address_available()) {
        return at + why + "; svc boot cannot help: raidsuite svc shutdown, then raidsuite machine init " +
               rs::sys::machine_root() + " --address A.B.C.D with one of the host's addresses";
    }
    const std::string events = "(raidsuite events --source " + name + ")";
    if (!why.empty()) return at + why + "; svc boot starts it again once the port is free " + events;
    return at + ": the port was taken when it started and is free now; svc boot starts it again " + events;
}

bool list_services(const ScHandle& scm, std::vector<ServiceInfo>& services) {
    if (rs::service::enumerate_services(scm.get(), services)) return true;
    rs::tool::failure(kName, "cannot list the services: " + error_text(GetLastError()));
    return false;
}

int list(const ScHandle& scm) {
    std::vector<ServiceInfo> services;
    if (!list_services(scm, services)) return 1;
    std::printf("%-20s %-16s %-13s %8s  %s\n", "NAME", "STATE", "START", "PID", "DISPLAY NAME");
    bool unreadable = false;
    bool unwatched = false;
    std::vector<std::string> deaf;
    const std::optional<std::string> records_lost = rs::tool::event_log_fault();
    for (const ServiceInfo& i : services) {
        std::string pid = i.pid != 0 ? std::to_string(i.pid) : "-";
        const std::string not_listening = not_listening_mark(i);
        std::printf("%-20s %-16s %-13s %8s  %s%s%s%s%s\n", i.name.c_str(), state_text(i),
                    start_name(i.start_type), pid.c_str(), i.display_name.c_str(),
                    i.marked_for_delete ? " (marked for delete)" : "", i.watcher_gone ? kUnwatchedMark : "",
                    not_listening.c_str(), records_lost && i.pid != 0 ? kRecordsLostMark : "");
        unreadable = unreadable || !i.status_readable;
        unwatched = unwatched || i.watcher_gone;
        if (deaf_mark(not_listening)) deaf.push_back(not_listening_line(i.name, service_port(i.name)));
    }
    if (unreadable) std::printf("%s: %s\n", kUnreadableState, kUnreadableNote);
    if (unwatched) std::printf("%s\n", kUnwatchedNote);
    if (records_lost) std::printf("Event records lost: %s; %s\n", records_lost->c_str(), kRecordsLostNote);
    if (!deaf.empty()) std::printf("%s\n", kNotListeningNote);
    for (const std::string& line : deaf) std::printf("  %s\n", line.c_str());
    return 0;
}

// The service's output log, made at its first start by the manager; none before. A log that
// cannot be looked at (no rights to the service's directory) is named all the same.
std::string log_file_text(const std::string& name) {
    const std::string path = rs::service::service_log_file(rs::sys::machine_root(), name);
    std::error_code unknown;
    const bool missing = !std::filesystem::exists(path, unknown) && !unknown;
    return missing ? "(none: the manager has not started the service yet)" : path;
}

int query(const ScHandle& scm, const std::string& name) {
    ScHandle svc;
    if (!open_service(scm, name, svc)) return 1;
    ServiceInfo i;
    if (!rs::service::query_service(svc.get(), i)) return call_failed("query", name);
    const SERVICE_STATUS& s = i.status;
    std::cout << "SERVICE_NAME: " << i.name << "\n"
              << "DISPLAY_NAME: " << i.display_name << "\n"
              << "        TYPE               : " << hex(s.dwServiceType) << "\n"
              << "        STATE              : "
              << (i.status_readable ? std::to_string(s.dwCurrentState) + "  " + state_name(s.dwCurrentState)
                                    : std::string(kUnreadableState) + "  (" + kUnreadableNote + ")")
              << (i.marked_for_delete ? "  (marked for delete)" : "") << (i.watcher_gone ? kUnwatchedMark : "")
              << not_listening_mark(i) << "\n"
              << "        CONTROLS_ACCEPTED  : " << hex(s.dwControlsAccepted) << "\n"
              << "        WIN32_EXIT_CODE    : " << s.dwWin32ExitCode << "\n"
              << "        SERVICE_EXIT_CODE  : " << s.dwServiceSpecificExitCode << "\n"
              << "        CHECKPOINT         : " << hex(s.dwCheckPoint) << "\n"
              << "        WAIT_HINT          : " << hex(s.dwWaitHint) << "\n"
              << "        PID                : " << i.pid << "\n"
              << "        START_TYPE         : " << i.start_type << "  " << start_name(i.start_type) << "\n"
              << "        ERROR_CONTROL      : " << i.error_control << "\n"
              << "        BINARY_PATH_NAME   : " << i.image_path << "\n"
              << "        SERVICE_START_NAME : " << i.account << "\n"
              << "        LOG_FILE           : " << log_file_text(i.name) << "\n";
    return 0;
}

// What a start that found no program says: the program the image path names is missing, and
// for one of the suite's programs in the machine's System32 (a link to the build, which moved
// or was removed) that machine init links them again.
std::string missing_program(SC_HANDLE svc) {
    ServiceInfo info;
    if (!rs::service::query_service(svc, info)) return error_text(ERROR_FILE_NOT_FOUND);
    const std::string& path = info.image_path;
    const std::string image = !path.empty() && path[0] == '"' ? path.substr(1, path.find('"', 1) - 1)
                                                              : path.substr(0, path.find_first_of(" \t"));
    const fs::path program = rs::sys::map_path(rs::sys::executable_name(image));
    std::error_code ec;
    if (fs::exists(program, ec)) {
        return "the service's program " + program.string() + " could not be run: a file it needs was not found (error 2)";
    }
    std::string text = "the service's program " + program.string() + " is missing (error 2)";
    if (fs::is_symlink(program, ec)) text += ": it links to " + fs::read_symlink(program, ec).string() + ", which is gone";
    const fs::path system32 = rs::sys::map_path(rs::sys::machine_root() + "/System32");
    if (program.parent_path() == system32) {
        text += "; raidsuite machine init " + rs::sys::machine_root() + " links the suite's programs into " +
                system32.string() + " again";
    }
    return text;
}

// Starts one service and waits until it runs; 0 or 1 (the failure printed). *launched tells
// whether its process was started at all.
int start_one(const ScHandle& scm, const std::string& name, const Args& service_args, bool* launched = nullptr) {
    if (launched != nullptr) *launched = false;
    ScHandle svc;
    if (!open_service(scm, name, svc)) return 1;
    std::vector<LPCSTR> argv;
    for (const std::string& a : service_args) argv.push_back(a.c_str());
    if (!StartService(svc.get(), static_cast<DWORD>(argv.size()), argv.empty() ? nullptr : argv.data())) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            return rs::tool::failure(kName, "start " + name + ": " + missing_program(svc.get()));
        }
        return call_failed("start", name);
    }
    if (launched != nullptr) *launched = true;
    SERVICE_STATUS s{};
    bool running = wait_for_state(svc.get(), SERVICE_RUNNING, s);
    print_status_line(name, s);
    if (!running) return rs::tool::failure(kName, "start " + name + ": the service did not reach RUNNING");
    return 0;
}

// Sends a control (a stop waits until the service has stopped) and, with show_state, prints the
// state the service answers; 0, or 1 with the failure printed.
int send_control(const ScHandle& scm, const std::string& name, DWORD code, const std::string& what,
                 bool show_state = true) {
    ScHandle svc;
    if (!open_service(scm, name, svc)) return 1;
    SERVICE_STATUS s{};
    if (!ControlService(svc.get(), code, &s)) return call_failed(what, name);
    const bool stopped = code != SERVICE_CONTROL_STOP || wait_for_state(svc.get(), SERVICE_STOPPED, s);
    if (show_state) print_status_line(name, s);
    if (!stopped) return rs::tool::failure(kName, "stop " + name + ": the service did not reach STOPPED");
    return 0;
}

// Prints the state each service is in now.
void print_states(const ScHandle& scm, const std::vector<ServiceInfo>& services) {
    for (const ServiceInfo& i : services) {
        ScHandle svc;
        SERVICE_STATUS s{};
        if (open_service(scm, i.name, svc) && QueryServiceStatus(svc.get(), &s)) print_status_line(i.name, s);
    }
}

bool is_registration_service(const ServiceInfo& i) {
    return ::strcasecmp(i.name.c_str(), rs::tool::kRegistrationService) == 0;
}

// Waits (up to kLeastWaitMs) until the started service's own process listens on its port: a
// service that reports RUNNING while another program holds its address and port serves nobody.
bool listens_on_its_port(const ScHandle& scm, const std::string& name, std::uint16_t port) {
    ScHandle svc;
    if (!open_service(scm, name, svc)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLeastWaitMs);
    do {
        ServiceInfo info;
        if (!rs::service::query_service(svc.get(), info) || info.pid == 0) return false;
        if (rs::sys::process_listens(static_cast<int>(info.pid), port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Where the frame of a registration program's message ends and its words begin.
constexpr const char* kMessageFrameEnd = "Message  : ";

// Whether the event source is the service's own: its name, or its name and a suffix (the
// monitor Sentrel writes as Sentrel.Log).
bool is_source_of(const std::string& source, const std::string& name) {
    return ::strncasecmp(source.c_str(), name.c_str(), name.size()) == 0 &&
           (source.size() == name.size() || source[name.size()] == '.');
}

// Why a service that was started has ended already: the message of the last Error record its
// source wrote since `since` stood at the log's end (for the RAID server, with roll_call's
// words of its failed registration). nullopt while its process runs.
std::optional<std::string> reason_it_ended(const ScHandle& scm, const std::string& name,
                                           rs::sys::EventLogReader& since) {
    ScHandle svc;
    ServiceInfo info;
    if (!open_service(scm, name, svc) || !rs::service::query_service(svc.get(), info) || info.pid != 0)
        return std::nullopt;
    std::string reason = "it reported no error";
    // The RAID server's failed registration: roll_call's first Error record says why.
    std::string unregistered;
    const bool registers = ::strcasecmp(name.c_str(), kServerServiceName) == 0;
    for (const std::string& line : since.read_new()) {
        const std::optional<rs::sys::EventRecord> record = rs::sys::parse_event_record(line);
        if (!record || record->type != "Error") continue;
        if (is_source_of(record->source, name)) reason = record->message;
        if (registers && unregistered.empty() &&
            ::strcasecmp(record->source.c_str(), registration::kRollCallSource) == 0) {
            // roll_call's words without the frame of its message.
            const std::size_t words = record->message.find(kMessageFrameEnd);
            unregistered = words == std::string::npos ? record->message
                                                      : record->message.substr(words + std::strlen(kMessageFrameEnd));
        }
    }
    return unregistered.empty() ? reason : reason + " (" + unregistered + ")";
}

// Prints why a started service has ended already; false (nothing printed) while it runs.
bool said_why_it_ended(const ScHandle& scm, const std::string& name, rs::sys::EventLogReader& since) {
    const auto reason = reason_it_ended(scm, name, since);
    if (reason) rs::tool::failure(kName, name + " ended as it started: " + *reason + " (raidsuite events)");
    return reason.has_value();
}

// A service process as the shutdown knows it: the same pid with the same start is the same
// process, so one that ended is never taken for a newer one with its pid.
struct Watched {
    std::string name;
    pid_t pid = 0;
    std::uint64_t start = 0;
};

Watched watched(const std::string& name, DWORD pid) {
    return {name, static_cast<pid_t>(pid), rs::sys::process_start_ticks(static_cast<int>(pid))};
}

bool has_ended(const Watched& w) { return w.start == 0 || rs::sys::process_start_ticks(w.pid) != w.start; }

// Waits (up to kLeastWaitMs) until `done` answers true; false when it still does not then.
template <typename Done>
bool wait_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLeastWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits (up to kLeastWaitMs) until every watched process has ended.
bool wait_ended(const std::vector<Watched>& processes) {
    return wait_until([&] { return std::all_of(processes.begin(), processes.end(), has_ended); });
}

void signal_left(const std::vector<Watched>& processes, int signo) {
    for (const Watched& w : processes) {
        if (!has_ended(w)) ::kill(w.pid, signo);
    }
}

// Waits (up to kLeastWaitMs) until no process holds a service of the machine any more: the
// watcher of a process that has gone lets go once it has recorded the end.
bool wait_released() {
    return wait_until([] { return !rs::service::any_service_held(); });
}

// Ends the processes as a power-off ends them: SIGTERM, which also ends a service the shutdown
// left stop-pending, and SIGKILL for what has not ended after kLeastWaitMs; true when all ended.
bool power_off(const std::vector<Watched>& processes) {
    signal_left(processes, SIGTERM);
    if (wait_ended(processes)) return true;
    signal_left(processes, SIGKILL);
    return wait_ended(processes);
}

// Ends the service processes as a power-off does; false when one could not be ended.
bool end_processes(const std::vector<ServiceInfo>& left) {
    std::vector<Watched> processes;
    for (const ServiceInfo& i : left) processes.push_back(watched(i.name, i.pid));
    const bool gone = power_off(processes);
    if (!gone) rs::tool::failure(kName, "a service process could not be ended");
    return gone;
}

// Whether the service's own process listens on its port (waiting as listens_on_its_port does).
// At an address that is not this host's no service ever listens: no wait for it.
bool serves_on_its_port(const ScHandle& scm, const std::string& name, std::uint16_t port) {
    return machine_address_available() && listens_on_its_port(scm, name, port);
}

// Reports a server that does not listen on its port, with why; 1.
int not_listening(const std::string& name, std::uint16_t port) {
    return rs::tool::failure(kName, name + " does not listen on its port " + std::to_string(port) + " at " +
                                        machine_address_text() + why_not_listening(port) +
                                        " (raidsuite events --source " + name + ")");
}

// Says in one line when the RAID server just started could not register (roll_call's Error
// record, its only other word of it): it serves on, unlisted until a renewal reaches the
// registration server.
void say_registration_failure(const std::string& name, rs::sys::EventLogReader& since) {
    if (::strcasecmp(name.c_str(), kServerServiceName) != 0) return;
    std::string failure;
    for (const std::string& line : since.read_new()) {
        const std::optional<rs::sys::EventRecord> record = rs::sys::parse_event_record(line);
        if (!record || ::strcasecmp(record->source.c_str(), registration::kRollCallSource) != 0 ||
            record->type != "Error")
            continue;
        // The text roll_call reported, without the frame of its message.
        const std::size_t at = record->message.find(registration::kRegistrationFailedText);
        if (at != std::string::npos) failure = record->message.substr(at);
    }
    if (!failure.empty()) {
        std::cout << name << " runs unregistered: " << failure << " (raidsuite events --source "
                  << registration::kRollCallSource << ")\n";
    }
}

// Boots one automatic-start service: starts it, unless it runs, and waits until a server
// listens on its port; 0, or 1 with the failure printed.
int boot_one(const ScHandle& scm, const ServiceInfo& i) {
    const std::uint16_t port = service_port(i.name);
    if (i.pid != 0) {
        // A server that runs without its socket (its port was taken when it started) serves
        // nobody: it is started again, now that the port may be free.
        const DWORD state = i.status.dwCurrentState;
        if (port == 0 || serves_on_its_port(scm, i.name, port)) {
            std::cout << i.name << ": already " << state_name(state) << "\n";
            return 0;
        }
        if (!machine_address_available() || (state != SERVICE_RUNNING && state != SERVICE_PAUSED)) {
            return not_listening(i.name, port);
        }
        std::cout << i.name << ": " << state_name(state) << " without listening on its port " << port
                  << ": started again\n";
        if (send_control(scm, i.name, SERVICE_CONTROL_STOP, "stop") != 0) return 1;
    }
    rs::sys::EventLogReader log_seen(rs::sys::event_log_file(), rs::sys::EventLogReader::From::now);
    bool launched = false;
    if (start_one(scm, i.name, {}, &launched) != 0) {
        // A service that ends before it reports RUNNING logged why, as one that ends after; one
        // that never ran has said why already.
        if (launched) said_why_it_ended(scm, i.name, log_seen);
        return 1;
    }
    if (port == 0 || serves_on_its_port(scm, i.name, port)) {
        say_registration_failure(i.name, log_seen);
        return 0;
    }
    if (!said_why_it_ended(scm, i.name, log_seen)) not_listening(i.name, port);
    return 1;
}

constexpr const char* kNoServiceInstalled = "no service is installed (raidsuite svc install)";

int boot(const ScHandle& scm) {
    std::vector<ServiceInfo> services;
    if (!list_services(scm, services)) return 1;
    if (services.empty()) return rs::tool::failure(kName, kNoServiceInstalled);
    int result = 0;
    // A service that a shutdown left stop-pending (Cachedevice after its flush) still holds its
    // place: a power cycle would have ended it.
    std::vector<ServiceInfo> left;
    for (const ServiceInfo& i : services) {
        if (i.pid != 0 && i.status.dwCurrentState == SERVICE_STOP_PENDING) left.push_back(i);
    }
    if (!left.empty()) {
        if (!end_processes(left)) result = 1;
        print_states(scm, left);
        if (!list_services(scm, services)) return 1;
    }
    // The registration server first, and listening: RAID_SERVER registers as it starts, and a
    // registration that finds no server is lost without a word until the next one, minutes on.
    std::stable_partition(services.begin(), services.end(), is_registration_service);
    // A service without a port that ends soon after it reported RUNNING (the monitor finding
    // no adapter) is shown as ended, with why, not left as RUNNING.
    std::vector<std::pair<std::string, std::unique_ptr<rs::sys::EventLogReader>>> portless;
    auto last_start = std::chrono::steady_clock::now();
    for (const ServiceInfo& i : services) {
        if (i.start_type != SERVICE_AUTO_START || i.marked_for_delete) continue;
        auto since = std::make_unique<rs::sys::EventLogReader>(rs::sys::event_log_file(),
                                                                rs::sys::EventLogReader::From::now);
        if (boot_one(scm, i) != 0) {
            result = 1;
        } else if (i.pid == 0 && service_port(i.name) == 0) {
            portless.emplace_back(i.name, std::move(since));
            last_start = std::chrono::steady_clock::now();
        }
    }
    if (!portless.empty()) std::this_thread::sleep_until(last_start + std::chrono::milliseconds(kSettleMs));
    for (auto& [name, since] : portless) {
        if (const auto reason = reason_it_ended(scm, name, *since)) {
            rs::tool::failure(kName, name + " ended after it started: " + *reason + " (raidsuite events)");
            result = 1;
        }
    }
    if (const auto lost = rs::tool::event_log_fault()) {
        std::vector<ServiceInfo> now;
        if (list_services(scm, now)) {
            for (const ServiceInfo& i : now) {
                if (i.pid != 0) std::cout << i.name << ": event records lost: " << *lost << "; " << kRecordsLostNote << "\n";
            }
        }
    }
    return result;
}

// A shutdown that cannot read the service entries still ends the machine's service processes,
// as the power going would; their directories tell which they are. Unless the shutdown gave
// it already, each gets the system shutdown first (Cachedevice flushes the adapters' caches
// there), as at any shutdown.
int power_off_unlisted(const std::vector<Watched>& processes, bool give_system_shutdown) {
    if (processes.empty()) return 1;
    std::vector<DWORD> refused(processes.size(), NO_ERROR);
    if (give_system_shutdown) {
        std::cout << "Each service process gets the system shutdown, then ends as at a power-off:\n";
        for (std::size_t k = 0; k < processes.size(); ++k) {
            refused[k] = rs::service::deliver_system_shutdown({processes[k].name, static_cast<DWORD>(processes[k].pid)});
        }
    } else {
        std::cout << "The service processes end as at a power-off:\n";
    }
    const bool gone = power_off(processes) && wait_released();
    bool cache_not_flushed = false;
    for (std::size_t k = 0; k < processes.size(); ++k) {
        const Watched& w = processes[k];
        std::cout << w.name << " (process " << w.pid << "): " << (has_ended(w) ? "ended" : "still running");
        if (refused[k] != NO_ERROR) std::cout << " without the system shutdown: " << error_text(refused[k]);
        std::cout << "\n";
        cache_not_flushed =
            cache_not_flushed || (refused[k] != NO_ERROR && ::strcasecmp(w.name.c_str(), kCachedevServiceName) == 0);
    }
    if (!gone) rs::tool::failure(kName, "a service process could not be ended");
    if (cache_not_flushed) {
        rs::tool::failure(kName, std::string(kCachedevServiceName) +
                                     " did not get the system shutdown, so no adapter cache was flushed");
    }
    return 1;
}

int shutdown(const ScHandle& scm) {
    // Every process that runs a service now: the shutdown returns once they have all ended.
    std::vector<Watched> running;
    for (const rs::service::ServiceProcess& p : rs::service::running_service_processes()) {
        running.push_back(watched(p.name, p.pid));
    }
    std::vector<ServiceInfo> services;
    if (!list_services(scm, services)) return power_off_unlisted(running, true);
    if (running.empty() && std::none_of(services.begin(), services.end(), [](const ServiceInfo& i) { return i.pid != 0; })) {
        std::cout << (services.empty() ? kNoServiceInstalled : "already shut down") << "\n";
        return 0;
    }
    int result = 0;
    // Each service the shutdown ends is told once, in the state it ended in.
    std::vector<ServiceInfo> ended;
    std::copy_if(services.begin(), services.end(), std::back_inserter(ended),
                 [](const ServiceInfo& i) { return i.pid != 0; });
    // The cache flush happens in the Cachedevice service at the system shutdown: installed but
    // not running while the machine runs (its process killed, say), it flushes nothing.
    bool cache_not_flushed = false;
    for (const ServiceInfo& i : services) {
        if (::strcasecmp(i.name.c_str(), kCachedevServiceName) == 0 && i.pid == 0 && !running.empty()) {
            cache_not_flushed = true;
        }
    }
    // The system shutdown first, to every service process: its console handlers hear of it and
    // a service that takes the control gets it. Cachedevice flushes the adapters' caches there
    // and stays stop-pending, as it would until the power goes.
    for (const ServiceInfo& i : services) {
        if (i.pid == 0 || i.status.dwCurrentState == SERVICE_STOPPED) continue;
        if (send_control(scm, i.name, SERVICE_CONTROL_SHUTDOWN, "shutdown", false) != 0) result = 1;
    }
    // Then the others in turn, the registration server last: RAID_SERVER unregisters as it stops.
    if (!list_services(scm, services)) return power_off_unlisted(running, false);
    std::stable_partition(services.begin(), services.end(),
                          [](const ServiceInfo& i) { return !is_registration_service(i); });
    for (const ServiceInfo& i : services) {
        const DWORD state = i.status.dwCurrentState;
        if (i.pid == 0 || (state != SERVICE_RUNNING && state != SERVICE_PAUSED)) continue;
        if (send_control(scm, i.name, SERVICE_CONTROL_STOP, "stop", false) != 0) result = 1;
    }
    // The power-off: whatever still runs ends now.
    if (!list_services(scm, services)) return power_off_unlisted(running, false);
    std::vector<ServiceInfo> left;
    for (const ServiceInfo& i : services) {
        if (i.pid != 0) left.push_back(i);
    }
    if (!left.empty() && !end_processes(left)) result = 1;
    // A stopped service's process may still be on its way out; the machine is off once it ended.
    if ((!wait_ended(running) && !power_off(running)) || !wait_released()) {
        result = rs::tool::failure(kName, "a service process could not be ended");
    }
    print_states(scm, ended);
    if (cache_not_flushed) {
        result = rs::tool::failure(kName, std::string(kCachedevServiceName) +
                                              " was not running, so no adapter cache was flushed");
    }
    return result;
}

bool parse_code(const std::string& text, DWORD& code) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long v = std::stoul(text);
    if (v < 1 || v > 255) return false;
    code = static_cast<DWORD>(v);
    return true;
}

int run(const Args& args) {
    if (args.empty()) return rs::tool::usage_error(kName, "a subcommand is needed");
    const std::string& verb = args[0];
    if (verb == "install") return rs::tool::run_svc_install(Args(args.begin() + 1, args.end()));
    bool needs_name = verb != "list" && verb != "boot" && verb != "shutdown";
    size_t expected = verb == "control" ? 3 : needs_name ? 2 : 1;
    if (needs_name && verb != "query" && verb != "start" && verb != "stop" &&
        verb != "pause" && verb != "continue" && verb != "control") {
        return rs::tool::usage_error(kName, "unknown subcommand '" + verb + "'");
    }
    if (args.size() < expected) return rs::tool::usage_error(kName, verb + " needs " +
                                                             (verb == "control" ? "a service name and a code" : "a service name"));
    if (args.size() > expected && verb != "start") {
        return rs::tool::usage_error(kName, "too many arguments for " + verb);
    }
    DWORD code = 0;
    if (verb == "control" && !parse_code(args[2], code)) {
        return rs::tool::usage_error(kName, "control code must be a number from 1 to 255, not '" + args[2] + "'");
    }

    ScHandle scm;
    if (!open_manager(scm)) return 1;
    if (verb == "list") return list(scm);
    if (verb == "boot") return boot(scm);
    if (verb == "shutdown") return shutdown(scm);
    const std::string& name = args[1];
    if (verb == "query") return query(scm, name);
    if (verb == "start") return start_one(scm, name, Args(args.begin() + 2, args.end()));
    if (verb == "stop") return send_control(scm, name, SERVICE_CONTROL_STOP, "stop");
    if (verb == "pause") return send_control(scm, name, SERVICE_CONTROL_PAUSE, "pause");
    if (verb == "continue") return send_control(scm, name, SERVICE_CONTROL_CONTINUE, "continue");
    return send_control(scm, name, code, "control " + args[2] + " for");
}

const rs::tool::Registrar registrar({kName, "list, start, stop and control the machine's services",
                                     kUsageText.c_str(), run});

}  // namespace
