/*
 * Tests the event log: ReportEvent appends one tab-separated line per record (time, source, type,
 * id in hex, category, message rendered from the message table), and the tests read it back
 * through EventLogReader or parse_event_record. They cover rendering, writers in several
 * processes, a reader holding a lock, a log directory that vanishes or changes letter case, a
 * record that does not fit on disk, torn lines, the size bound with its older file, a reader that
 * follows the log, and the cutting of record floods. The tests that write make a TempRoot first
 * and read only what they wrote.
 */
#include "platform/system/eventlog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/system/burst_cut.h"
#include "platform/system/clock.h"
#include "platform/system/eventlog_reader.h"
#include "platform/system/message_table.h"
#include "platform/system/registry.h"
#include "tests/platform/system/temp_root.h"
#include "tests/support/full_disk.h"

namespace {

// Every line of the log, those moved aside at its bound first.
std::vector<std::string> log_lines() {
    // A new reader on each call, so every call returns the whole log from its oldest record.
    return rs::sys::EventLogReader(rs::sys::event_log_file(), rs::sys::EventLogReader::From::oldest).read_new();
}

const rs::sys::MessageEntry kMessages[] = {
    {0xC000008C, "Raid Server Alert%n\r\nMessage  : %1%n\r\n\r\n"},
    {2301, "Drive %1 failed on adapter %2%n"},
};

}  // namespace

TEST(EventLog, RecordRenderedFromTheProgramsMessageTable) {
    rs::test::TempRoot root;
    rs::sys::add_message_table(kMessages);
    // A fixed clock, so the time column of every line equals format_local_time of the same value.
    rs::sys::ManualClock clock(1765700000);
    rs::sys::ScopedClock use(clock);
    // The message file path and the 7 given here are read back from the registry at the end of the
    // test.
    ASSERT_EQ(rs::sys::register_event_source_entry("RAID_SERVER", "/opt/raidserver", 7), ERROR_SUCCESS);
    HANDLE h = RegisterEventSource(nullptr, "RAID_SERVER");
    ASSERT_NE(h, nullptr);
    LPCSTR one[] = {"Socket creation failed"};
    ASSERT_TRUE(ReportEvent(h, EVENTLOG_ERROR_TYPE, 0, 0xC000008C, nullptr, 1, 0, one, nullptr));
    LPCSTR two[] = {"2:3", "0"};
    ASSERT_TRUE(ReportEvent(h, EVENTLOG_WARNING_TYPE, 1, 2301, nullptr, 2, 0, two, nullptr));
    LPCSTR unknown[] = {"line1\nline2"};
    // An id missing from the table: the message is the insert string alone, its newline shown as "
    // / ".
    ASSERT_TRUE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0x40001001, nullptr, 1, 0, unknown, nullptr));
    ASSERT_TRUE(DeregisterEventSource(h));
    // The handle was already released, so a second release fails.
    EXPECT_FALSE(DeregisterEventSource(h));

    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string when = rs::sys::format_local_time(1765700000);
    EXPECT_EQ(lines[0], when + "\tRAID_SERVER\tError\t0xC000008C\t0\tRaid Server Alert / Message  : Socket creation failed");
    EXPECT_EQ(lines[1], when + "\tRAID_SERVER\tWarning\t0x000008FD\t1\tDrive 2:3 failed on adapter 0");
    EXPECT_EQ(lines[2], when + "\tRAID_SERVER\tInformation\t0x40001001\t0\tline1 / line2");

    rs::sys::RegKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, std::string(rs::sys::kEventLogSourcesKey) + "\\RAID_SERVER"), ERROR_SUCCESS);
    EXPECT_EQ(key.get_string("EventMessageFile"), "/opt/raidserver");
    EXPECT_EQ(key.get_dword("TypesSupported"), 7u);
}

TEST(EventLog, RenderingRules) {
    struct Case {
        const char* text;
        std::vector<std::string> strings;
        const char* expected;
    };
    // %3 with no third string stays as written; "!s!" is dropped and %% becomes %; a run of %n
    // gives one " / " and trailing ones vanish; %t gives a space and %0 ends the text; %10 takes
    // the tenth string, not the first followed by "0".
    const Case cases[] = {
        {"%1 and %2 and %3", {"a", "b"}, "a and b and %3"},
        {"%1!s! done%%", {"x"}, "x done%"},
        {"a%n%nb%n", {}, "a / b"},
        {"%ttab%0ignored", {}, " tab"},
        {"%10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
    };
    for (const Case& c : cases) EXPECT_EQ(rs::sys::render_message(c.text, c.strings), c.expected) << c.text;
}

TEST(EventLog, ConcurrentWritersNeverInterleave) {
    rs::test::TempRoot root;
    constexpr int kProcs = 3, kRecords = 100;
    const std::string big(3000, 'x');
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            // In the forked child: each process writes under its own source name, src0 to src2.
            HANDLE h = RegisterEventSource(nullptr, ("src" + std::to_string(p)).c_str());
            LPCSTR s[] = {big.c_str()};
            // Ids of their own: the same record again and again would be a burst, and cut.
            for (int i = 0; i < kRecords; ++i) {
                ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, static_cast<DWORD>(i + 1), nullptr, 1, 0, s, nullptr);
            }
            // _exit ends the child without running the copy of the test program's exit handlers it
            // inherited.
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kProcs * kRecords));
    for (const auto& line : lines) {
        // The full 3000-byte message ends each line, so no other writer's bytes landed inside a
        // record.
        ASSERT_EQ(line.substr(line.size() - big.size()), big);
        // Time 19, "src0" 4, "Information" 11, "0x00000001" 10 and category "0" 1, each field
        // followed by a tab, then the message.
        ASSERT_EQ(line.size(), 19 + 1 + 4 + 1 + 11 + 1 + 10 + 1 + 1 + 1 + big.size());
    }
}

TEST(EventLog, AReadersLockOnTheLogHoldsUpNoWriter) {
    rs::test::TempRoot root;
    HANDLE h = RegisterEventSource(nullptr, "RAID_SERVER");
    ASSERT_NE(h, nullptr);
    LPCSTR first[] = {"first"};
    ASSERT_TRUE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, first, nullptr));
    // Anyone may read the log, and flock works on a read-only handle.
    const int reader = ::open(rs::sys::event_log_file().c_str(), O_RDONLY);
    // The reader holds an exclusive lock on the log itself for the whole write.
    ASSERT_EQ(::flock(reader, LOCK_EX), 0);
    auto writer = std::async(std::launch::async, [h] {
        LPCSTR second[] = {"second"};
        return ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, second, nullptr);
    });
    // One that waited for the lock would wait for ever: the limit is a guard only.
    const bool wrote = writer.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    ::close(reader);
    EXPECT_TRUE(wrote) << "the writer waited for the reader's lock";
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(log_lines().size(), 2u);
    DeregisterEventSource(h);

    struct stat st {};
    // The lock file beside the log exists after writing and is readable by its owner alone.
    ASSERT_EQ(::stat((rs::sys::event_log_file() + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The log's directory is made when it is missing, whether it never existed or was removed
// while a program kept running (the writer does not look for it before every line).
TEST(EventLog, TheLogDirectoryIsMadeWhenMissing) {
    rs::test::TempRoot root;
    const std::string dir = root.path() + "/System32/winevt";
    auto report = [](const char* text) {
        HANDLE h = RegisterEventSource(nullptr, "RAID_SERVER");
        LPCSTR strings[] = {text};
        const BOOL ok = ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(h);
        return ok;
    };
    struct stat st {};
    // The check needs the directory to be absent before the first report.
    ASSERT_NE(::stat(dir.c_str(), &st), 0) << "a fresh root has no log directory yet";
    ASSERT_TRUE(report("first"));
    // Removes the directory, and "first" with it, between two reports of the same program.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    ASSERT_TRUE(report("second"));
    ASSERT_TRUE(report("third"));
    const auto lines = log_lines();
    // Only the records written after the removal are left.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("second"), std::string::npos);
    EXPECT_NE(lines[1].find("third"), std::string::npos);

    // Made again by someone else in other letter case: the writer follows that spelling
    // instead of making a second directory in its own.
    ASSERT_EQ(std::system(("rm -rf '" + root.path() + "/System32' && mkdir -p '" + root.path() +
                           "/SYSTEM32/WinEvt'")
                              .c_str()),
              0);
    ASSERT_TRUE(report("fourth"));
    // No directory in the writer's own spelling was made beside the existing one.
    EXPECT_NE(::stat((root.path() + "/System32").c_str(), &st), 0);
    std::ifstream moved(root.path() + "/SYSTEM32/WinEvt/Application.log");
    std::string line;
    ASSERT_TRUE(std::getline(moved, line));
    EXPECT_NE(line.find("fourth"), std::string::npos);
}

TEST(EventLog, ARecordThatDoesNotFitIsNotWrittenAtAll) {
    rs::test::TempRoot root;
    HANDLE h = RegisterEventSource(nullptr, "ROLL_KEEPER");
    ASSERT_NE(h, nullptr);
    LPCSTR before[] = {"before"};
    ASSERT_TRUE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0x40000098, nullptr, 1, 0, before, nullptr));
    const auto size = std::filesystem::file_size(rs::sys::event_log_file());
    {
        // Room for half of the next record, as on a disk that fills up in the middle of it.
        rs::test::FileSizeLimit limit(size + 30);
        LPCSTR lost[] = {"that does not fit"};
        // The write fails as a whole, with FALSE.
        EXPECT_FALSE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0x40000098, nullptr, 1, 0, lost, nullptr));
    }
    LPCSTR after[] = {"after"};
    ASSERT_TRUE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0x40000098, nullptr, 1, 0, after, nullptr));
    DeregisterEventSource(h);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        const auto record = rs::sys::parse_event_record(line);
        ASSERT_TRUE(record) << line;
        // Five tabs mean six fields, so no torn piece of the lost record is joined to the line.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << "no torn record before it: " << line;
    }
    // The record after the failure is written whole and read back.
    EXPECT_EQ(rs::sys::parse_event_record(lines[1])->message, "after");
}

TEST(EventLog, ReadersTakeWholeRecordsOnly) {
    const std::string whole = "2026-12-15 18:45:09\tROLL_KEEPER\tInformation\t0x40000098\t1\tRegistered";
    struct Case {
        std::string line;
        bool record;  // the line yields `whole`'s record
    };
    const Case cases[] = {
        {whole, true},
        // Torn records (a write of old cut short) that the next record ran into.
        {"2026-12-15 18:45:08\tROLL_KEEPER\tInformation\t0x400" + whole, true},
        {"2026-12-15 18:45:08\tROLL_KEEPER\tInformation\t0x40000098\t1\tRegis" + whole, true},
        {"2026-12-15 18:45:08\tROLL_KEE" + whole, true},
        // Lines that hold no whole record.
        {"2026-12-15 18:45:08\tROLL_KEEPER\tInformation\t0x400", false},
        {"2026-12-15 18:45:09\tROLL_KEEPER\tInformal\t0x40000098\t1\tRegistered", false},
        {"2026-12-15 18:45:09\tROLL_KEEPER\tInformation\t0x4000009\t1\tRegistered", false},
        {"2026-12-15 18:45:09\tROLL_KEEPER\tInformation\t0x40000098\t\tRegistered", false},
        {"2026-12-15 18:45\tROLL_KEEPER\tInformation\t0x40000098\t1\tRegistered", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto record = rs::sys::parse_event_record(c.line);
        ASSERT_EQ(record.has_value(), c.record) << c.line;
        if (!record) continue;
        EXPECT_EQ(record->time, "2026-12-15 18:45:09");
        EXPECT_EQ(record->source, "ROLL_KEEPER");
        EXPECT_EQ(record->type, "Information");
        EXPECT_EQ(record->id, "0x40000098");
        EXPECT_EQ(record->category, "1");
        EXPECT_EQ(record->message, "Registered");
    }
}

namespace {

// A message of about 300 bytes that carries its number.
std::string numbered(int n) { return "record " + std::to_string(n) + " " + std::string(280, 'x'); }

int number_of(const std::string& line) {
    const auto record = rs::sys::parse_event_record(line);
    // -1 for a line that is not a record or whose message is not one from numbered().
    if (!record || record->message.rfind("record ", 0) != 0) return -1;
    // Skips "record " (7 bytes); stoi stops at the space after the number.
    return std::stoi(record->message.substr(7));
}

}  // namespace

TEST(EventLog, StaysWithinItsBoundAndKeepsTheNewestRecordsWhole) {
    rs::test::TempRoot root;
    HANDLE h = RegisterEventSource(nullptr, "ROLL_KEEPER");
    ASSERT_NE(h, nullptr);
    // Enough for the log to reach its bound four times.
    const int count = static_cast<int>(4 * rs::sys::kEventLogBoundBytes / 300);
    for (int n = 0; n < count; ++n) {
        const std::string text = numbered(n);
        LPCSTR one[] = {text.c_str()};
        ASSERT_TRUE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0x40000098, nullptr, 1, 0, one, nullptr));
    }
    DeregisterEventSource(h);
    const std::string log = rs::sys::event_log_file();
    const std::string older = rs::sys::older_event_log_file(log);
    // Both the log and the file moved aside at its bound stay within the bound.
    EXPECT_LE(std::filesystem::file_size(log), rs::sys::kEventLogBoundBytes);
    EXPECT_LE(std::filesystem::file_size(older), rs::sys::kEventLogBoundBytes);

    // Read across the cut: whole records, in order, without a gap, up to the newest.
    rs::sys::EventLogReader reader(log, rs::sys::EventLogReader::From::oldest);
    const std::vector<std::string> lines = reader.read_new();
    // More than a bound's worth of records at 400 bytes each, so the read spans both files.
    ASSERT_GT(lines.size(), rs::sys::kEventLogBoundBytes / 400);
    int expected = number_of(lines.front());
    // The first record read is not record 0, so the oldest were dropped.
    ASSERT_GT(expected, 0) << "the oldest records gave way";
    for (const std::string& line : lines) ASSERT_EQ(number_of(line), expected++) << line;
    // The numbers run without a gap up to count - 1, the last record written.
    EXPECT_EQ(expected, count);
    // A second read finds nothing new.
    EXPECT_TRUE(reader.read_new().empty());
}

TEST(EventLog, AFollowingReaderReadsOnAcrossTheMoves) {
    rs::test::TempRoot root;
    const std::string log = rs::sys::event_log_file();
    HANDLE h = RegisterEventSource(nullptr, "ROLL_KEEPER");
    ASSERT_NE(h, nullptr);
    LPCSTR before[] = {"before the reader"};
    ASSERT_TRUE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0x40000098, nullptr, 1, 0, before, nullptr));
    // Starts at the log's present end, so "before the reader" is never returned.
    rs::sys::EventLogReader reader(log, rs::sys::EventLogReader::From::now);

    const int count = static_cast<int>(3 * rs::sys::kEventLogBoundBytes / 300);
    auto writer = std::async(std::launch::async, [&] {
        for (int n = 0; n < count; ++n) {
            const std::string text = numbered(n);
            LPCSTR one[] = {text.c_str()};
            if (!ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0x40000098, nullptr, 1, 0, one, nullptr)) return false;
        }
        return true;
    });
    std::vector<int> seen;
    const auto take = [&] {
        for (const std::string& line : reader.read_new()) seen.push_back(number_of(line));
    };
    while (writer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) take();
    ASSERT_TRUE(writer.get());
    take();
    DeregisterEventSource(h);
    // Every record exactly once and in order, none lost or repeated across the moves.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) ASSERT_EQ(seen[n], n);
}

// The event log cuts a flood of one kind of record from many addresses as Log.dat does: its
// share is written, and once the window has passed one note says how many were left out and
// from how many addresses.
TEST(EventLog, OneKindOfRecordFromManyAddressesIsCutAsOne) {
    rs::test::TempRoot root;
    rs::sys::ManualClock clock(1765700000);
    rs::sys::ScopedClock use(clock);
    HANDLE h = RegisterEventSource(nullptr, "RAID_SERVER");
    ASSERT_NE(h, nullptr);
    const auto report = [&](const std::string& text) {
        LPCSTR strings[] = {text.c_str()};
        ASSERT_TRUE(ReportEvent(h, EVENTLOG_ERROR_TYPE, 0, 0xC0001001, nullptr, 1, 0, strings, nullptr));
    };
    constexpr int kAddresses = 100;
    // A hundred records of one kind, differing only in their address.
    for (int host = 1; host <= kAddresses; ++host) report("Connection from 127.0.3." + std::to_string(host) + " refused");
    // Another kind, with its own share, so it is written during the flood.
    report("Socket creation failed");
    // Advancing by the window ends the flood's window, so the next report brings its note.
    clock.advance(rs::sys::kBurstWindowMs);
    report("Socket creation failed");
    DeregisterEventSource(h);

    const auto lines = log_lines();
    // The kept share of the flood, the first "Socket creation failed", the note, and the second
    // one.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(rs::sys::kKindRecordsKept + 3));
    for (std::size_t i = 0; i < static_cast<std::size_t>(rs::sys::kKindRecordsKept); ++i) {
        EXPECT_NE(lines[i].find("Connection from 127.0.3." + std::to_string(i + 1) + " refused"), std::string::npos);
    }
    // Each address was reported once, so the count left out equals the number of addresses left
    // out.
    const int left_out = kAddresses - rs::sys::kKindRecordsKept;
    // The note goes before the record whose arrival ended the window.
    const std::string& note = lines[static_cast<std::size_t>(rs::sys::kKindRecordsKept) + 1];
    EXPECT_NE(note.find(
                  "Connection from 127.0.3.1 refused (" + std::to_string(left_out) + " similar records from " +
                  std::to_string(left_out) + " addresses were left out)"),
              std::string::npos)
        << note;
}
