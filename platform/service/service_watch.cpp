#include "platform/service/service_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/service/manager_events.h"
#include "platform/service/service_runtime.h"
#include "platform/system/eventlog.h"
#include "platform/system/file_io.h"

namespace rs::service::detail {
namespace {

// A line the service has begun and not ended is written once its output rests this long.
constexpr int kIdleFlushMs = 500;

// A text built in place, without allocating.
class Text {
public:
    void add(const char* s) {
        while (*s != '\0' && size_ < sizeof buf_) buf_[size_++] = *s++;
    }
    void add(const std::string& s) { add(s.c_str()); }
    void add_number(std::int64_t n, int width = 0) {
        char digits[24];
        int count = 0;
        if (n < 0) add("-");
        std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
        do {
            digits[count++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        while (count < width) digits[count++] = '0';
        while (count > 0 && size_ < sizeof buf_) buf_[size_++] = digits[--count];
    }
    const char* data() const { return buf_; }
    std::size_t size() const { return size_; }

private:
    char buf_[2048];
    std::size_t size_ = 0;
};

// "YYYY-MM-DD HH:MM:SS" of a local time in seconds since the epoch, as the event log writes
// times, worked out by the civil calendar (the C library's time zone calls take a lock).
void add_time(Text& text, std::int64_t local) {
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    days += 719468;  // from 0000-03-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    text.add_number(year, 4);
    text.add("-");
    text.add_number(month, 2);
    text.add("-");
    text.add_number(day, 2);
    text.add(" ");
    text.add_number(seconds / 3600, 2);
    text.add(":");
    text.add_number(seconds / 60 % 60, 2);
    text.add(":");
    text.add_number(seconds % 60, 2);
}

// The watcher's one output buffer: a thread's stack in the starter may be small.
char g_output[65536];

// The service's output into output.log, line by line, so the bound moves whole lines.
class OutputRelay {
public:
    // Makes output.log, so that it is there for a service that prints nothing, and ends a line
    // that an earlier run of the service left unended: this run's output starts a line of its own.
    OutputRelay(const ServiceWatch& watch, int fd) : watch_(watch), fd_(fd) {
        const int log = rs::sys::open_regular(watch_.output_log, O_RDWR | O_APPEND | O_CREAT, 0640);
        if (log < 0) return;
        char last = '\n';
        const off_t size = ::lseek(log, 0, SEEK_END);
        if (size > 0 && ::pread(log, &last, 1, size - 1) == 1 && last != '\n') rs::sys::append_whole(log, "\n", 1);
        ::close(log);
    }

    // Takes what the pipe holds now; false once every writer has closed it.
    bool take() {
        for (;;) {
            const ssize_t got = ::read(fd_, buf_ + have_, sizeof g_output - have_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return true;  // nothing more for now
            if (got == 0) return false;
            have_ += static_cast<std::size_t>(got);
            std::size_t start = 0;
            for (std::size_t i = 0; i < have_; ++i) {
                if (buf_[i] != '\n') continue;
                write(buf_ + start, i + 1 - start);
                start = i + 1;
            }
            ::memmove(buf_, buf_ + start, have_ - start);
            have_ -= start;
            if (have_ == sizeof g_output) flush();
        }
    }

    // Writes a line the service has begun, as far as it goes.
    void flush() {
        if (have_ > 0) write(buf_, have_);
        have_ = 0;
    }

private:
    void write(const char* data, std::size_t size) {
        // The rest of a line goes where its start went.
        const std::uint64_t bound = mid_line_ ? UINT64_MAX : kOutputLogBoundBytes;
        rs::sys::append_bounded(watch_.output_log.c_str(), watch_.older_output_log.c_str(), bound, 0640, data, size);
        mid_line_ = data[size - 1] != '\n';
    }

    const ServiceWatch& watch_;
    int fd_;
    char* const buf_ = g_output;
    std::size_t have_ = 0;
    bool mid_line_ = false;
};

// Turns the status record to what the manager reads of a process that died: SERVICE_STOPPED
// with ERROR_PROCESS_ABORTED, so that a look at it finds its end recorded already. Whether its
// dispatcher had taken the service stays as it was (a starter tells a start that failed by it).
void write_died_status(const ServiceWatch& watch, const StatusRecord& last) {
    Text record;
    record.add("pid 0\nconnected ");
    record.add_number(last.connected ? 1 : 0);
    record.add("\ntype ");
    record.add_number(last.status.dwServiceType);
    record.add("\nstate ");
    record.add_number(SERVICE_STOPPED);
    record.add("\ncontrols_accepted 0\nwin32_exit_code ");
    record.add_number(ERROR_PROCESS_ABORTED);
    record.add("\nservice_specific_exit_code 0\ncheck_point 0\nwait_hint 0\n");
    const int fd = rs::sys::open_regular(watch.status_draft, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const bool whole = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    ::close(fd);
    if (!whole || ::rename(watch.status_draft.c_str(), watch.status_file.c_str()) != 0) {
        ::unlink(watch.status_draft.c_str());
    }
}

// Records the end of a service process that did not report SERVICE_STOPPED.
void record_end(const ServiceWatch& watch, int wstatus) {
    char status[4096];
    ssize_t got = -1;
    const int fd = rs::sys::open_regular(watch.status_file, O_RDONLY);
    if (fd >= 0) {
        got = ::read(fd, status, sizeof status);
        ::close(fd);
    }
    StatusRecord record;
    record.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    if (got > 0 && parse_status_record(status, static_cast<std::size_t>(got), &record) &&
        record.status.dwCurrentState == SERVICE_STOPPED) {
        return;
    }
    Text line;
    add_time(line, static_cast<std::int64_t>(std::time(nullptr)) + watch.utc_offset);
    line.add(watch.record_fields);
    line.add("The ");
    line.add(watch.service);
    line.add(" service terminated unexpectedly. ");
    if (WIFSIGNALED(wstatus)) {
        line.add("It was ended by signal ");
        line.add_number(WTERMSIG(wstatus));
        if (const char* name = ::sigabbrev_np(WTERMSIG(wstatus))) {
            line.add(" (SIG");
            line.add(name);
            line.add(")");
        }
        line.add(".\n");
    } else {
        line.add("It ended with exit code ");
        line.add_number(WEXITSTATUS(wstatus));
        line.add(".\n");
    }
    const int turn = rs::sys::open_lock_file(watch.event_log_lock);
    if (turn >= 0) rs::sys::flock_retry(turn, LOCK_EX);
    rs::sys::append_bounded(watch.event_log.c_str(), watch.older_event_log.c_str(), rs::sys::kEventLogBoundBytes,
                            0644, line.data(), line.size());
    if (turn >= 0) ::close(turn);
    write_died_status(watch, record);
}

}  // namespace

ServiceWatch prepare_watch(const std::string& root, const std::string& dir, const std::string& name) {
    ServiceWatch watch;
    watch.service = name;
    watch.status_file = status_file(dir);
    watch.status_draft = watch.status_file + ".watcher";
    watch.watcher_lock = watcher_lock_file(dir);
    watch.output_log = output_log_file(dir);
    watch.older_output_log = older_output_log_file(dir);
    watch.event_log = rs::sys::event_log_file(root);
    watch.older_event_log = rs::sys::older_event_log_file(watch.event_log);
    watch.event_log_lock = rs::sys::event_log_lock_file(watch.event_log);
    watch.record_fields =
        rs::sys::event_record_fields(kManagerEventSource, EVENTLOG_ERROR_TYPE, 0, kServiceTerminatedUnexpectedly);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    watch.utc_offset = local.tm_gmtoff;
    return watch;
}

int hold_watcher_lock(const ServiceWatch& watch) {
    const int fd = rs::sys::open_regular(watch.watcher_lock, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return -1;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void watch_service(const ServiceWatch& watch, pid_t service, int output_fd, int lock_fd, int watcher_lock_fd) {
    ::fcntl(output_fd, F_SETFL, O_NONBLOCK);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, service, 0));
    OutputRelay relay(watch, output_fd);
    bool output_open = true;
    bool ended = false;
    while (output_open || !ended) {
        pollfd fds[2];
        nfds_t count = 0;
        if (output_open) fds[count++] = {output_fd, POLLIN, 0};
        if (!ended && pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
        // Without a process descriptor the end is looked for every 50 ms.
        const int ready = ::poll(fds, count, ended || pidfd >= 0 ? kIdleFlushMs : 50);
        if (output_open) output_open = relay.take();
        if (ready == 0) relay.flush();
        int wstatus = 0;
        if (!ended && ::waitpid(service, &wstatus, WNOHANG) == service) {
            ended = true;
            if (output_open) output_open = relay.take();
            relay.flush();
            record_end(watch, wstatus);
            // The service's lock goes last: until now it reads as running.
            if (watcher_lock_fd >= 0) ::close(watcher_lock_fd);
            if (lock_fd >= 0) ::close(lock_fd);
        }
    }
    relay.flush();
    ::_exit(0);
}

}  // namespace rs::service::detail
