// Time for the suite: local wall time, and a monotonic tick/sleep clock that tests can speed up.
//
// The default clock runs at the machine's clock scale: the number in the file
// $SystemRoot/clock_scale (default 1). With scale 60, Sleep(180000) lasts 3 real seconds and
// GetTickCount advances 60 ms per real millisecond. Unit tests install a ManualClock instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "platform/system/win32_types.h"

namespace rs::sys {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, monotonic, in machine time.
    virtual std::uint64_t tick_ms() = 0;
    // Sleeps for ms milliseconds of machine time.
    virtual void sleep_ms(std::uint64_t ms) = 0;
    // Seconds since the epoch (wall time), as time() gives it.
    virtual std::time_t wall_time() = 0;
    // The same in milliseconds, for a time of day that is scaled.
    virtual std::int64_t wall_time_ms() { return static_cast<std::int64_t>(wall_time()) * 1000; }
};

// The clock in use: the one installed by set_clock, else the scaled system clock.
Clock& clock();
// Installs a clock for this process (nullptr restores the system clock). Not owned.
void set_clock(Clock* c);
// True while a clock installed by set_clock is in use.
bool test_clock_installed();

// The clock scale of the current machine root (>= 0.001; 1 when the file is absent or bad).
double clock_scale();
// Writes the clock scale of the current machine root.
bool set_clock_scale(double scale);

// A clock for tests: time moves only by advance() and by sleeps (which return at once).
class ManualClock : public Clock {
public:
    explicit ManualClock(std::time_t wall_start = 1000000000, std::uint64_t tick_start = 0)
        : wall_ms_(static_cast<std::uint64_t>(wall_start) * 1000), tick_(tick_start) {}
    std::uint64_t tick_ms() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return tick_;
    }
    void sleep_ms(std::uint64_t ms) override { advance(ms); }
    std::time_t wall_time() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::time_t>(wall_ms_ / 1000);
    }
    std::int64_t wall_time_ms() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::int64_t>(wall_ms_);
    }
    void advance(std::uint64_t ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        tick_ += ms;
        wall_ms_ += ms;
    }
    void set_wall_time(std::time_t t) {
        std::lock_guard<std::mutex> lock(mutex_);
        wall_ms_ = static_cast<std::uint64_t>(t) * 1000;
    }

private:
    std::mutex mutex_;
    std::uint64_t wall_ms_;
    std::uint64_t tick_;
};

// Installs a clock for the lifetime of the guard (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { set_clock(&c); }
    ~ScopedClock() { set_clock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// One step of a polling wait that has max_ms of machine time left: a few real milliseconds
// on the system clock; on an installed test clock the time advances (and the thread yields).
void poll_sleep(std::uint64_t max_ms);

// A polling wait of up to ms milliseconds of machine time (INFINITE: no limit): asks `poll`
// before each step of poll_sleep and returns its answer once that is not WAIT_TIMEOUT
// (WAIT_OBJECT_0, WAIT_FAILED); WAIT_TIMEOUT when the time is up.
DWORD poll_wait(DWORD ms, const std::function<DWORD()>& poll);

// Waits up to ms milliseconds of machine time on cv, whose mutex `lock` holds, until `done`
// holds; answers done(). On an installed test clock the time advances by ms at once.
bool wait_on(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t ms,
             const std::function<bool()>& done);

// "YYYY-MM-DD HH:MM:SS" of a wall time, local.
std::string format_local_time(std::time_t t);

}  // namespace rs::sys

// Win32-shaped calls over rs::sys::clock().
DWORD GetTickCount();
void Sleep(DWORD ms);
