// Reads the lines of an Application log in the order they were written, across the moves that
// keep it within its bound (eventlog.h): the records moved aside to Application.log.old come
// before those of Application.log, and a reader that follows the log finishes the file that
// was moved before it goes on in the new one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace rs::sys {

// A log file read from its start is read only within this bound, far above the bound its
// writers keep (kEventLogBoundBytes): a larger one is refused unread.
inline constexpr std::size_t kEventLogReadLimit = 16u << 20;

class EventLogReader {
public:
    enum class From { oldest, now };

    // The log file of a machine root (event_log_file()); `oldest` starts at the oldest record
    // kept, `now` after the last one written so far.
    EventLogReader(std::string log_file, From from);
    ~EventLogReader();
    EventLogReader(const EventLogReader&) = delete;
    EventLogReader& operator=(const EventLogReader&) = delete;

    // The lines written since the last call (since the start at the first), oldest first,
    // without their line ends. A line still being written waits for a later call.
    std::vector<std::string> read_new();

    // Why a log file that is there could not be read (a FIFO, a directory, a loop of links,
    // a file past kEventLogReadLimit): the errno of the first such failure, for
    // open_error_text; 0 when none failed.
    int error() const { return error_; }
    const std::string& failed_file() const { return failed_file_; }

private:
    // Opens Application.log; `whole` refuses one past the bound, as it is to be read from
    // its start.
    bool open_current(bool whole);
    // Opens a log file to be read from its start; -1 (the failure kept) when it cannot be.
    int open_whole(const std::string& path);
    void read_to_end(int fd);
    void read_file(const std::string& path);

    std::string path_;
    std::string older_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int error_ = 0;
    std::string failed_file_;
    std::string pending_;  // read, not yet a whole line
    std::vector<std::string> lines_;
};

}  // namespace rs::sys
