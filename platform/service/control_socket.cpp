/*
 * Carries one text-line request and one text-line reply per connection over a Unix stream socket
 * between a controller and a running service. The service binds with listen_control_socket. For
 * each connection it then calls accept_control_connection, which checks the peer and parses the
 * request, and afterwards answer_control_connection, which writes the reply and closes the
 * descriptor. send_control_request is the controller side and maps each failure to a Win32 service
 * error. Both ends share the format and parse functions, which alone define the line format.
 */
#include "platform/service/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "platform/system/last_error.h"

namespace rs::service::detail {

std::string format_request(const ControlRequest& request) {
    // A query carries no code, so request.control is not written and parse_request gives it the
    // default 0.
    if (request.query) return "query\n";
    return "control " + std::to_string(request.control) + "\n";
}

std::optional<ControlRequest> parse_request(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    ControlRequest request;
    if (verb == "query") return request;
    unsigned long control = 0;
    // Rejects any other verb, a missing or non-numeric code, and codes above 32 bits rather than
    // truncating them. For example, "control 4294967296" yields nullopt. Text after the number is
    // ignored.
    if (verb != "control" || !(in >> control) || control > 0xFFFFFFFFul) return std::nullopt;
    request.query = false;
    request.control = static_cast<DWORD>(control);
    return request;
}

std::string format_reply(const ControlReply& reply) {
    const SERVICE_STATUS& s = reply.status;
    std::ostringstream out;
    // The seven status fields must appear in SERVICE_STATUS member order, because parse_reply
    // rebuilds the struct positionally from v[1] to v[7].
    out << "status " << reply.error << " " << s.dwServiceType << " " << s.dwCurrentState << " "
        << s.dwControlsAccepted << " " << s.dwWin32ExitCode << " "
        << s.dwServiceSpecificExitCode << " " << s.dwCheckPoint << " " << s.dwWaitHint << "\n";
    return out.str();
}

std::optional<ControlReply> parse_reply(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    unsigned long v[8] = {};
    in >> verb;
    // All eight numbers are read before the verb is checked. A line with fewer numbers, a
    // non-number, or a value over 32 bits yields nullopt.
    for (unsigned long& x : v) {
        if (!(in >> x) || x > 0xFFFFFFFFul) return std::nullopt;
    }
    if (verb != "status") return std::nullopt;
    ControlReply reply;
    reply.error = static_cast<DWORD>(v[0]);
    reply.status = SERVICE_STATUS{static_cast<DWORD>(v[1]), static_cast<DWORD>(v[2]),
                                  static_cast<DWORD>(v[3]), static_cast<DWORD>(v[4]),
                                  static_cast<DWORD>(v[5]), static_cast<DWORD>(v[6]),
                                  static_cast<DWORD>(v[7])};
    return reply;
}

namespace {

// Binds or connects to dir/name. A path too long for sockaddr_un goes through the
// directory's descriptor ("/proc/self/fd/N/name").
int with_socket_address(const std::string& dir, const std::string& name,
                        int (*op)(int, const sockaddr*, socklen_t), int fd) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = dir + "/" + name;
    int dir_fd = -1;
    // The >= leaves room for the NUL copied below. With Linux's 108-byte sun_path, a path of 108
    // characters or more takes the /proc route.
    if (path.size() >= sizeof(addr.sun_path)) {
        dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0) return -1;
        // The directory descriptor must stay open until op runs, because this /proc path is
        // resolved through it. It is closed only afterwards.
        path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + name;
        if (path.size() >= sizeof(addr.sun_path)) {
            ::close(dir_fd);
            errno = ENAMETOOLONG;
            return -1;
        }
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int rc = op(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    // close may change errno, and callers convert errno into a Win32 error, so the errno of bind
    // or connect is restored.
    int err = errno;
    if (dir_fd >= 0) ::close(dir_fd);
    errno = err;
    return rc;
}

int connect_retrying(int fd, const sockaddr* addr, socklen_t len) {
    int rc;
    do {
        rc = ::connect(fd, addr, len);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

int bind_socket(int fd, const sockaddr* addr, socklen_t len) { return ::bind(fd, addr, len); }

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at 0 because poll treats a negative timeout as waiting forever. A passed deadline
    // makes poll return at once.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

enum class ReadEnd { Line, Closed, TimedOut };

// Reads one line (at most 256 bytes) within the deadline.
ReadEnd read_line(int fd, Clock::time_point deadline, std::string* line) {
    line->clear();
    char c = 0;
    // Reads one byte per recv so nothing past the newline is consumed. The newline is never
    // stored, and 256 bytes without one end as Closed.
    while (line->size() < 256) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return ReadEnd::TimedOut;
        if (ready < 0) return ReadEnd::Closed;
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ReadEnd::Closed;
        if (c == '\n') return ReadEnd::Line;
        line->push_back(c);
    }
    return ReadEnd::Closed;
}

bool send_all(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a vanished peer into a failed send that returns false, instead of a
        // SIGPIPE.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool peer_allowed(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid() || cred.uid == 0;
}

}  // namespace

int listen_control_socket(const std::string& dir, const std::string& name, DWORD* error) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = rs::sys::win32_error_from_errno(errno);
        return -1;
    }
    // The caller holds the service lock, so a socket file left here is stale.
    ::unlink((dir + "/" + name).c_str());
    if (with_socket_address(dir, name, bind_socket, fd) != 0 || ::listen(fd, 16) != 0) {
        *error = rs::sys::win32_error_from_errno(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int accept_control_connection(int listen_fd, int timeout_ms, ControlRequest* request) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // Out of descriptors or memory: the connection stays queued; do not spin on it.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            ::usleep(50000);
        }
        return -1;
    }
    if (!peer_allowed(fd)) {
        ::close(fd);
        return -1;
    }
    std::string line;
    std::optional<ControlRequest> parsed;
    if (read_line(fd, Clock::now() + std::chrono::milliseconds(timeout_ms), &line) ==
        ReadEnd::Line) {
        parsed = parse_request(line);
    }
    // An unreadable, timed-out or malformed request is still answered, with
    // ERROR_INVALID_PARAMETER and an all-zero status. That call closes fd, so -1 is returned.
    if (!parsed) {
        ControlReply refused;
        refused.error = ERROR_INVALID_PARAMETER;
        answer_control_connection(fd, refused);
        return -1;
    }
    *request = *parsed;
    return fd;
}

void answer_control_connection(int fd, const ControlReply& reply) {
    send_all(fd, format_reply(reply));
    ::close(fd);
}

DWORD send_control_request(const std::string& dir, const std::string& name,
                           const ControlRequest& request, int timeout_ms, ControlReply* reply) {
    // The deadline starts before connecting, so any time spent connecting and sending comes out of
    // the wait for the reply.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return rs::sys::win32_error_from_errno(errno);
    if (with_socket_address(dir, name, connect_retrying, fd) != 0) {
        ::close(fd);
        // Every connect failure, including a missing socket file, is reported as nothing
        // listening.
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
    if (!send_all(fd, format_request(request))) {
        ::close(fd);
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
    std::string line;
    ReadEnd end = read_line(fd, deadline, &line);
    ::close(fd);
    if (end == ReadEnd::TimedOut) return ERROR_SERVICE_REQUEST_TIMEOUT;
    // A connection closed without a reply: the process went away while handling it.
    std::optional<ControlReply> parsed =
        end == ReadEnd::Line ? parse_reply(line) : std::nullopt;
    if (!parsed) return ERROR_SERVICE_NOT_ACTIVE;
    *reply = *parsed;
    return NO_ERROR;
}

}  // namespace rs::service::detail
