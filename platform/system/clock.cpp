/*
 * Supplies the process clock: a test clock installed by set_clock, or else a SystemClock whose
 * ticks and sleeps are scaled by the clock_scale file of the current machine root. Scales are
 * cached per root under g_scale_mutex, and set_clock_scale writes both the file and the cache.
 * poll_sleep, poll_wait and wait_on check the same atomic: with a test clock they advance it
 * directly, otherwise they divide machine milliseconds by the scale to get real time. GetTickCount
 * and Sleep forward to whichever clock is current.
 */
#include "platform/system/clock.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "platform/system/file_io.h"
#include "platform/system/machine_check.h"
#include "platform/system/machine_root.h"

namespace rs::sys {
namespace {

constexpr const char* kClockScaleFile = "clock_scale";

double read_scale_file(const std::string& root) {
    std::string text;
    // A number: anything larger is no scale, and is not read.
    read_bounded_file(root + "/" + kClockScaleFile, 4096, text);
    std::istringstream in(text);
    double scale = 1.0;
    // The negated comparison also rejects NaN: a non-number, anything below 0.001 or anything
    // above 1e6 falls back to 1.
    if (!(in >> scale) || !(scale >= 0.001) || scale > 1e6) return 1.0;
    return scale;
}

// The scale is read once per root and process: programs are started after a test sets it.
// Never destroyed, like the clock below: threads still running at exit keep asking.
std::mutex g_scale_mutex;
std::map<std::string, double>& scales() {
    static auto* m = new std::map<std::string, double>();
    return *m;
}

class SystemClock : public Clock {
public:
    std::uint64_t tick_ms() override {
        using namespace std::chrono;
        auto real = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        // With scale 60, 1000 real microseconds give 1000 * 60 / 1000 = 60 ms of machine time.
        return static_cast<std::uint64_t>(static_cast<double>(real) * clock_scale() / 1000.0);
    }
    void sleep_ms(std::uint64_t ms) override {
        // With scale 4, sleep_ms(1000) sleeps 1000 * 1000 / 4 = 250000 real microseconds.
        double real_us = static_cast<double>(ms) * 1000.0 / clock_scale();
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(real_us)));
    }
    std::time_t wall_time() override { return std::time(nullptr); }
    std::int64_t wall_time_ms() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

std::atomic<Clock*> g_clock{nullptr};

Clock& system_clock() {
    static auto* c = new SystemClock();
    return *c;
}

}  // namespace

Clock& clock() {
    Clock* c = g_clock.load();
    // The atomic load lets set_clock swap clocks while other threads read; the installed clock is
    // never deleted here.
    return c ? *c : system_clock();
}

void set_clock(Clock* c) { g_clock.store(c); }

bool test_clock_installed() { return g_clock.load() != nullptr; }

double clock_scale() {
    std::string root = machine_root();
    std::lock_guard<std::mutex> lock(g_scale_mutex);
    auto it = scales().find(root);
    if (it != scales().end()) return it->second;
    // The file is read while the mutex is held, so concurrent first callers for one root read it
    // only once.
    double scale = read_scale_file(root);
    scales()[root] = scale;
    return scale;
}

bool set_clock_scale(double scale) {
    // The range matches read_scale_file, so a written scale reads back unchanged; a root that
    // is_machine_root refuses is not written.
    if (!(scale >= 0.001) || scale > 1e6) return false;
    std::string root = machine_root();
    if (!is_machine_root(root)) return false;
    std::ostringstream out;
    out << scale << "\n";
    if (!write_regular(root + "/" + kClockScaleFile, O_CREAT | O_TRUNC, out.str())) return false;
    std::lock_guard<std::mutex> lock(g_scale_mutex);
    // The cache is updated so this process uses the new scale at once without reading the file
    // again.
    scales()[root] = scale;
    return true;
}

void poll_sleep(std::uint64_t max_ms) {
    constexpr std::uint64_t kStepMs = 5;
    // A test clock moves in larger steps so that long time-outs pass in a few polls.
    constexpr std::uint64_t kTestStepMs = 1000;
    Clock* injected = g_clock.load();
    if (injected) {
        injected->sleep_ms(std::min<std::uint64_t>(max_ms, kTestStepMs));
        // The short real sleep lets other threads run after the test clock has advanced.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return;
    }
    // A step is capped at 5 real ms: max_ms 600 at scale 60 gives 10, cut to 5. The added
    // microsecond keeps a step from being zero.
    double real_ms = std::min<double>(static_cast<double>(max_ms) / clock_scale(), kStepMs);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(real_ms * 1000.0) + 1));
}

DWORD poll_wait(DWORD ms, const std::function<DWORD()>& poll) {
    Clock& c = clock();
    const std::uint64_t start = c.tick_ms();
    for (;;) {
        const DWORD answer = poll();
        if (answer != WAIT_TIMEOUT) return answer;
        // With INFINITE, left stays 5, so each step is an ordinary poll step.
        std::uint64_t left = 5;
        if (ms != INFINITE) {
            std::uint64_t elapsed = c.tick_ms() - start;
            // With ms 100 and elapsed 98, left is 2, and poll_sleep(2) sleeps at most that much.
            if (elapsed >= ms) return WAIT_TIMEOUT;
            left = ms - elapsed;
        }
        poll_sleep(left);
    }
}

bool wait_on(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t ms,
             const std::function<bool()>& done) {
    Clock* injected = g_clock.load();
    if (injected) {
        // With a test clock there is no real wait on cv. done is checked, then the whole ms passes
        // with the lock released so other threads can take it, then done is checked once more.
        if (done()) return true;
        lock.unlock();
        injected->sleep_ms(ms);
        lock.lock();
        return done();
    }
    const double real_us = static_cast<double>(ms) * 1000.0 / clock_scale();
    return cv.wait_for(lock, std::chrono::microseconds(static_cast<std::int64_t>(real_us)), done);
}

std::string format_local_time(std::time_t t) {
    std::tm tm {};
    ::localtime_r(&t, &tm);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace rs::sys

DWORD GetTickCount() { return static_cast<DWORD>(rs::sys::clock().tick_ms()); }

void Sleep(DWORD ms) { rs::sys::clock().sleep_ms(ms); }
