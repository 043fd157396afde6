/*
 * Checks named semaphores and events, which live as files below the selected root's
 * BaseNamedObjects directory, so forked processes see them. An object lasts while a handle to it
 * is open, and a killed holder's handle ends with it; each root has its own objects, registry and
 * event log; waits are timed on a replaced clock or the system one.
 */
#include "platform/system/named_objects.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/registry.h"
#include "platform/system/last_error.h"
#include "tests/platform/system/temp_root.h"

using rs::sys::UniqueHandle;

namespace {

// Runs f in a child process; returns its exit code.
template <typename F>
int in_child(F f) {
    // The child leaves through _exit, so it runs none of the test process's exit handlers; a child
    // ended by a signal counts as -1.
    pid_t pid = fork();
    if (pid == 0) _exit(f());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The open happens in a forked child, which returns 1 when the name opens there.
bool exists_elsewhere(const char* name) {
    return in_child([&] {
               HANDLE h = OpenSemaphore(SEMAPHORE_ALL_ACCESS, TRUE, name);
               return h ? 1 : 0;
           }) == 1;
}

}  // namespace

TEST(NamedObjects, SemaphoreExistsWhileAnyHandleIsOpen) {
    rs::test::TempRoot root;
    UniqueHandle first(CreateSemaphore(nullptr, 0, 1, "RAIDSERV"));
    ASSERT_TRUE(first);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    UniqueHandle second(CreateSemaphore(nullptr, 0, 1, "RAIDSERV"));
    ASSERT_TRUE(second);
    // CreateSemaphore on an existing name still returns a handle and tells the two cases apart
    // only through GetLastError.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(exists_elsewhere("RAIDSERV"));
    first.reset();
    // Closing the first handle leaves the second, so the name lives on; only closing both removes
    // it.
    EXPECT_TRUE(exists_elsewhere("RAIDSERV"));
    second.reset();
    EXPECT_FALSE(exists_elsewhere("RAIDSERV"));
    EXPECT_EQ(OpenSemaphore(SEMAPHORE_ALL_ACCESS, TRUE, "RAIDSERV"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Names are case-sensitive, as on Windows.
    UniqueHandle lower(CreateSemaphore(nullptr, 0, 1, "raidserv"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// The child creates the semaphore, reports through the pipe and pauses; the parent drops its own
// handle and kills the child, after which a create must make a new object.
TEST(NamedObjects, KilledHolderFreesTheSemaphore) {
    rs::test::TempRoot root;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        HANDLE h = CreateSemaphore(nullptr, 0, 1, "ROLLKEEP");
        char c = h ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    UniqueHandle h(CreateSemaphore(nullptr, 0, 1, "ROLLKEEP"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Without this reset the parent's own handle would keep the name alive past the kill.
    h.reset();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    UniqueHandle again(CreateSemaphore(nullptr, 0, 1, "ROLLKEEP"));
    ASSERT_TRUE(again);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    close(ready[0]);
    close(ready[1]);
}

TEST(NamedObjects, TwoRootsShareNothing) {
    rs::test::TempRoot a;
    rs::test::TempRoot b;
    // select() switches which root the calls below use; the same name made in b after a is new
    // there.
    a.select();
    UniqueHandle in_a(CreateSemaphore(nullptr, 0, 1, "RAID_ALL_ACCESS"));
    b.select();
    UniqueHandle in_b(CreateSemaphore(nullptr, 0, 1, "RAID_ALL_ACCESS"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Nor registry nor event log.
    rs::sys::RegKey key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\OnlyInB"), ERROR_SUCCESS);
    HANDLE log = RegisterEventSource(nullptr, "Sentrel.Log");
    LPCSTR text[] = {"b"};
    ASSERT_TRUE(ReportEvent(log, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, text, nullptr));
    DeregisterEventSource(log);
    a.select();
    rs::sys::RegKey in_a_key;
    EXPECT_EQ(in_a_key.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\OnlyInB"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // Root a's event log must be missing or empty, as the event went to b.
    EXPECT_FALSE(std::filesystem::exists(rs::sys::event_log_file()) && std::filesystem::file_size(rs::sys::event_log_file()) > 0);
}

TEST(NamedObjects, EventSetFromAnotherProcessWakesTheWaiter) {
    rs::test::TempRoot root;
    UniqueHandle flush(CreateEvent(nullptr, TRUE, FALSE, "Flush"));
    ASSERT_TRUE(flush);
    EXPECT_EQ(WaitForSingleObject(flush.get(), 0), WAIT_TIMEOUT);
    pid_t setter = fork();
    if (setter == 0) {
        // The child waits 20 ms so the parent is most likely already blocked in the endless wait
        // when the set arrives.
        usleep(20000);
        HANDLE h = CreateEvent(nullptr, TRUE, FALSE, "Flush");
        // Exit code 0 only if the child found the parent's event and set it.
        _exit(h && GetLastError() == ERROR_ALREADY_EXISTS && SetEvent(h) ? 0 : 1);
    }
    EXPECT_EQ(WaitForSingleObject(flush.get(), INFINITE), WAIT_OBJECT_0);
    int status = 0;
    waitpid(setter, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Manual reset: stays signalled until reset.
    EXPECT_EQ(WaitForSingleObject(flush.get(), 0), WAIT_OBJECT_0);
    ResetEvent(flush.get());
    EXPECT_EQ(WaitForSingleObject(flush.get(), 0), WAIT_TIMEOUT);
    // A second creator finds it; a semaphore of the same name is refused.
    UniqueHandle again(CreateEvent(nullptr, FALSE, FALSE, "Flush"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // A name already used by an event cannot become a semaphore; the refusal reports
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(CreateSemaphore(nullptr, 0, 1, "Flush"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(NamedObjects, SemaphoreCountsAndTimeoutsOnATestClock) {
    rs::test::TempRoot root;
    rs::sys::ManualClock clock;
    // ScopedClock puts the manual clock in place for this scope, so the timed wait below is
    // measured on it and must move it forward by the full 180000 ms.
    rs::sys::ScopedClock use(clock);
    UniqueHandle sem(CreateSemaphore(nullptr, 1, 2, "Counted"));
    // The initial count is 1, so the first wait takes it at once and the next finds nothing.
    EXPECT_EQ(WaitForSingleObject(sem.get(), 0), WAIT_OBJECT_0);
    const auto start = clock.tick_ms();
    EXPECT_EQ(WaitForSingleObject(sem.get(), 180000), WAIT_TIMEOUT);
    EXPECT_GE(clock.tick_ms() - start, 180000u);
    // An unnamed auto-reset event wakes one wait.
    UniqueHandle ev(CreateEvent(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(ev.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev.get(), 0), WAIT_TIMEOUT);
    // A null handle fails the wait, and closing a value that is no handle returns FALSE.
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
}

// Unnamed objects on the system clock: endless waits end when another thread gives the
// signal, one waiter per set of an auto-reset event, every waiter for a set of a
// manual-reset event; a wait with nothing given times out. (A lost wake-up hangs the test.)
TEST(NamedObjects, UnnamedObjectsWakeTheirWaitersOnTheSystemClock) {
    rs::test::TempRoot root;
    UniqueHandle idle(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(idle.get(), 20), WAIT_TIMEOUT);

    constexpr int kWaiters = 3;
    UniqueHandle automatic(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    UniqueHandle manual(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    struct Case {
        const char* what;
        HANDLE object;
        int woken_per_give;
        std::function<void()> give;
    };
    const Case cases[] = {
        {"auto-reset event", automatic.get(), 1, [&] { SetEvent(automatic.get()); }},
        {"manual-reset event", manual.get(), kWaiters, [&] { SetEvent(manual.get()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < kWaiters; ++i) {
            waiters.emplace_back([&] {
                if (WaitForSingleObject(c.object, INFINITE) == WAIT_OBJECT_0) ++woken;
            });
        }
        // Gives until every waiter is counted: the auto-reset event is set three times (given 0,
        // 1, 2, as 3 × 1 is not below 3), the manual-reset event once (1 × 3 is not below 3).
        for (int given = 0; given * c.woken_per_give < kWaiters; ++given) {
            c.give();
            // The next give only once this one is taken: two sets of an auto-reset event
            // before a waiter takes the first are one signal.
            while (woken.load() < (given + 1) * c.woken_per_give) std::this_thread::yield();
        }
        for (std::thread& t : waiters) t.join();
        EXPECT_EQ(woken.load(), kWaiters);
        // Nothing is left over for a later wait but the manual-reset event's state.
        EXPECT_EQ(WaitForSingleObject(c.object, 0), c.woken_per_give == 1 ? WAIT_TIMEOUT : WAIT_OBJECT_0);
    }
}

TEST(NamedObjects, TheirFilesAreOwnerOnly) {
    rs::test::TempRoot root;
    UniqueHandle flush(CreateEvent(nullptr, TRUE, FALSE, "Flush"));
    ASSERT_TRUE(flush);
    const std::string dir = root.path() + "/BaseNamedObjects";
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The objects' directory allows only its owner, and so does each file in it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 3);  // the guard, the object and its state
}
