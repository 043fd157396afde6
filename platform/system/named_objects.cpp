#include "platform/system/named_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/file_change_watch.h"
#include "platform/system/file_io.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"

namespace rs::sys {
namespace {

enum class Kind { Semaphore, Event };

// Count and maximum of a semaphore; manual-reset flag and state of an event.
struct SyncState {
    Kind kind = Kind::Semaphore;
    LONG a = 0;
    LONG b = 0;
};

const char* kind_word(Kind k) { return k == Kind::Semaphore ? "semaphore" : "event"; }

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

std::string objects_dir() { return machine_root() + "/BaseNamedObjects"; }

// File-name form of an object name; "Global\" and "Local\" name the same namespace here.
std::string file_stem(std::string name) {
    for (const char* prefix : {"Global\\", "Local\\"}) {
        size_t n = std::strlen(prefix);
        if (name.compare(0, n, prefix) == 0) name.erase(0, n);
    }
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

bool read_state(int fd, SyncState& s) {
    char buf[128] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return false;
    char word[32] = {};
    long a = 0, b = 0;
    if (std::sscanf(buf, "%31s %ld %ld", word, &a, &b) != 3) return false;
    if (std::strcmp(word, "semaphore") == 0) {
        s.kind = Kind::Semaphore;
    } else if (std::strcmp(word, "event") == 0) {
        s.kind = Kind::Event;
    } else {
        return false;
    }
    s.a = static_cast<LONG>(a);
    s.b = static_cast<LONG>(b);
    return true;
}

bool write_state(int fd, const SyncState& s) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, "%s %ld %ld\n", kind_word(s.kind), static_cast<long>(s.a),
                          static_cast<long>(s.b));
    if (::ftruncate(fd, 0) != 0) return false;
    const ssize_t written = ::pwrite(fd, buf, static_cast<size_t>(n), 0);
    if (written >= 0 && written != n) errno = EIO;
    return written == n;
}

// Asks `take` at the start and after each change of the watched file until it answers other
// than WAIT_TIMEOUT, or until ms milliseconds of machine time (INFINITE: no limit) have passed.
DWORD wait_for_changes(DWORD ms, FileChangeWatch& watch, const std::function<DWORD()>& take) {
    Clock& c = clock();
    const std::uint64_t start = c.tick_ms();
    for (;;) {
        const DWORD answer = take();
        if (answer != WAIT_TIMEOUT) return answer;
        int real_ms = -1;
        if (ms != INFINITE) {
            const std::uint64_t elapsed = c.tick_ms() - start;
            if (elapsed >= ms) return WAIT_TIMEOUT;
            // Rounded up, so that the time is up when the sleep ends.
            const double left = std::ceil(static_cast<double>(ms - elapsed) / clock_scale());
            real_ms = static_cast<int>(std::min(left, static_cast<double>(INT_MAX)));
        }
        watch.wait(real_ms);
    }
}

// A semaphore or event. Named ones keep their state in a file that every holder locks for
// each change; unnamed ones keep it in memory.
class SyncObject : public KernelObject {
public:
    // Runs f on the state under the object's lock; f returns whether it changed the state.
    // Returns false (with the last error set) when the state cannot be read or written.
    template <typename F>
    bool with_state(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!named_) {
            if (f(memory_)) changed_.notify_all();
            return true;
        }
        if (flock_retry(state_fd_.get(), LOCK_EX) != 0) {
            SetLastError(win32_error_from_errno(errno));
            return false;
        }
        SyncState s;
        bool ok = read_state(state_fd_.get(), s);
        if (ok && f(s)) ok = write_state(state_fd_.get(), s);
        flock_retry(state_fd_.get(), LOCK_UN);
        if (!ok) SetLastError(ERROR_GEN_FAILURE);
        return ok;
    }

    DWORD wait(DWORD ms) override {
        if (!named_ && !test_clock_installed()) return wait_in_memory(ms);
        const auto take = [this] {
            bool taken = false;
            if (!with_state([&](SyncState& s) {
                    const SyncState before = s;
                    taken = take_signal(s);
                    return s.a != before.a || s.b != before.b;
                })) {
                return WAIT_FAILED;
            }
            return taken ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        };
        // Another process may change a named object's file at any time: the waiter sleeps until
        // the file changes. A test clock moves only with the waits, which then poll.
        if (named_ && ms != 0 && !test_clock_installed()) {
            FileChangeWatch watch(state_fd_.get());
            if (watch.ok()) return wait_for_changes(ms, watch, take);
        }
        return poll_wait(ms, take);
    }

    ~SyncObject() override { release_hold(); }

    Kind kind = Kind::Semaphore;
    bool named_ = false;
    SyncState memory_;
    std::string dir_;
    std::string stem_;
    Fd hold_fd_;   // shared flock while this handle is open
    Fd state_fd_;  // locked exclusively for each change

private:
    // Takes the signal for one waiter (a semaphore's unit; an auto-reset event is reset);
    // false while there is none.
    static bool take_signal(SyncState& s) {
        if (s.kind == Kind::Semaphore) {
            if (s.a <= 0) return false;
            --s.a;
            return true;
        }
        if (!s.b) return false;
        if (!s.a) s.b = 0;
        return true;
    }

    // An unnamed object changes only in this process: the waiter sleeps until it is told.
    DWORD wait_in_memory(DWORD ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto take = [this] { return take_signal(memory_); };
        if (ms == INFINITE) {
            changed_.wait(lock, take);
            return WAIT_OBJECT_0;
        }
        return wait_on(changed_, lock, ms, take) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }

    // Closes the hold; the last holder removes the object's files.
    void release_hold() {
        if (!named_ || !hold_fd_.ok()) return;
        Fd guard(open_lock_file(dir_ + "/.guard"));
        if (guard.ok()) flock_retry(guard.get(), LOCK_EX);
        hold_fd_.reset();
        state_fd_.reset();
        std::string obj = dir_ + "/" + stem_ + ".obj";
        Fd probe(open_regular(obj, O_RDWR));
        if (guard.ok() && probe.ok() && ::flock(probe.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(obj.c_str());
            ::unlink((dir_ + "/" + stem_ + ".state").c_str());
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;  // an unnamed object's state changed
};

// Creates or opens a named object under the root's guard lock. create=false only opens.
HANDLE create_or_open(Kind kind, const char* name, bool create, const SyncState& initial) {
    auto object = std::make_unique<SyncObject>();
    object->kind = kind;
    if (!name || !*name) {
        if (!create) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        object->memory_ = initial;
        SetLastError(ERROR_SUCCESS);
        return make_handle(std::move(object));
    }
    object->named_ = true;
    object->dir_ = objects_dir();
    object->stem_ = file_stem(name);
    if (!make_machine_dirs(machine_root_path(), object->dir_)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // Owner-only, as the objects' files: nobody else may hold or stall them.
    ::chmod(object->dir_.c_str(), 0700);
    Fd guard(open_lock_file(object->dir_ + "/.guard"));
    if (!guard.ok() || flock_retry(guard.get(), LOCK_EX) != 0) {
        SetLastError(win32_error_from_errno(errno));
        return nullptr;
    }
    const std::string base = object->dir_ + "/" + object->stem_;
    Fd hold(open_lock_file(base + ".obj"));
    Fd state(open_lock_file(base + ".state"));
    if (!hold.ok() || !state.ok()) {
        SetLastError(win32_error_from_errno(errno));
        return nullptr;
    }
    const bool nobody_holds = ::flock(hold.get(), LOCK_EX | LOCK_NB) == 0;
    if (nobody_holds) {
        if (!create) {
            ::unlink((base + ".obj").c_str());
            ::unlink((base + ".state").c_str());
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        if (!write_state(state.get(), initial)) {
            SetLastError(win32_error_from_errno(errno));
            return nullptr;
        }
    } else {
        SyncState existing;
        if (!read_state(state.get(), existing) || existing.kind != kind) {
            // A name held by an object of the other kind.
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    // Converting to shared is safe under the guard: nobody else can probe meanwhile.
    if (flock_retry(hold.get(), LOCK_SH) != 0) {
        SetLastError(win32_error_from_errno(errno));
        return nullptr;
    }
    object->hold_fd_ = std::move(hold);
    object->state_fd_ = std::move(state);
    HANDLE h = make_handle(std::move(object));
    SetLastError(nobody_holds ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return h;
}

SyncObject* sync_of(HANDLE h, Kind kind) {
    auto* o = handle_as<SyncObject>(h);
    if (!o || o->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return o;
}

}  // namespace
}  // namespace rs::sys

using rs::sys::Kind;
using rs::sys::SyncState;

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCSTR name) {
    if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return rs::sys::create_or_open(Kind::Semaphore, name, true,
                                   SyncState{Kind::Semaphore, initial_count, maximum_count});
}

HANDLE OpenSemaphore(DWORD, BOOL, LPCSTR name) {
    return rs::sys::create_or_open(Kind::Semaphore, name, false, SyncState{});
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
    return rs::sys::create_or_open(Kind::Event, name, true,
                                   SyncState{Kind::Event, manual_reset ? 1 : 0, initial_state ? 1 : 0});
}

namespace {
BOOL set_event_state(HANDLE event, LONG signalled) {
    auto* o = rs::sys::sync_of(event, Kind::Event);
    if (!o) return FALSE;
    return o->with_state([&](SyncState& s) {
        s.b = signalled;
        return true;
    }) ? TRUE : FALSE;
}
}  // namespace

BOOL SetEvent(HANDLE event) { return set_event_state(event, 1); }

BOOL ResetEvent(HANDLE event) { return set_event_state(event, 0); }
