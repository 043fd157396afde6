#include "platform/system/eventlog_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/system/eventlog.h"
#include "platform/system/file_io.h"

namespace rs::sys {
namespace {

bool same_file(const struct stat& st, dev_t dev, ino_t ino) { return st.st_dev == dev && st.st_ino == ino; }

}  // namespace

EventLogReader::EventLogReader(std::string log_file, From from)
    : path_(std::move(log_file)), older_(older_event_log_file(path_)) {
    const bool opened = open_current(from == From::oldest);
    if (from == From::now) {
        if (opened) ::lseek(fd_, 0, SEEK_END);
        return;
    }
    // Opened after the current file: when that moved aside meanwhile, the older file is the
    // one already open.
    struct stat older {};
    if (::stat(older_.c_str(), &older) == 0 && !(opened && same_file(older, dev_, ino_))) read_file(older_);
}

EventLogReader::~EventLogReader() {
    if (fd_ >= 0) ::close(fd_);
}

int EventLogReader::open_whole(const std::string& path) {
    const int fd = open_regular(path, O_RDONLY);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) <= kEventLogReadLimit) return fd;
    const int err = fd >= 0 ? EFBIG : errno;
    if (fd >= 0) ::close(fd);
    if (err != ENOENT && error_ == 0) {
        error_ = err;
        failed_file_ = path;
    }
    return -1;
}

bool EventLogReader::open_current(bool whole) {
    fd_ = whole ? open_whole(path_) : open_regular(path_, O_RDONLY);
    if (fd_ < 0) return false;
    struct stat st {};
    ::fstat(fd_, &st);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return true;
}

void EventLogReader::read_to_end(int fd) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
    std::size_t from = 0;
    for (std::size_t end; (end = pending_.find('\n', from)) != std::string::npos; from = end + 1) {
        lines_.push_back(pending_.substr(from, end - from));
    }
    pending_.erase(0, from);
}

void EventLogReader::read_file(const std::string& path) {
    const int fd = open_whole(path);
    if (fd < 0) return;
    read_to_end(fd);
    ::close(fd);
}

std::vector<std::string> EventLogReader::read_new() {
    // Each turn finishes a file that was moved aside; a reader that lags more than two moves
    // behind has lost the records between.
    for (int moves = 0; moves < 3; ++moves) {
        // A file that takes the moved one's place is new: read from its start.
        if (fd_ < 0 && !open_current(true)) break;
        read_to_end(fd_);
        struct stat named {};
        if (::stat(path_.c_str(), &named) != 0 || same_file(named, dev_, ino_)) break;
        // Moved aside: the records written before the move are in the open file, and a file
        // moved aside after it came between the two.
        read_to_end(fd_);
        struct stat older {};
        if (::stat(older_.c_str(), &older) == 0 && !same_file(older, dev_, ino_)) read_file(older_);
        ::close(fd_);
        fd_ = -1;
    }
    return std::exchange(lines_, {});
}

}  // namespace rs::sys
