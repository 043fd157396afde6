// Log.dat records and raidserver's events in process: the record form and kind letters, which
// reports reach the event log, whole records while many threads append and consoles read and
// empty the file or the disk fills up, reads that skip records left torn, and no Log.dat
// without a machine root.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "adapter/trc.h"
#include "platform/system/machine_root.h"
#include "raidserver/server_log.h"
#include "raidserver/transport_cmds.h"
#include "tests/raidserver/plugin_test_root.h"
#include "tests/support/full_disk.h"
#include "tests/support/waits.h"

namespace srvtest {
namespace {

// "*" + ctime's 24 characters and line end, "@", the letter, "$", the text, "&" and a line end.
const std::regex kRecord(R"(\*[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\n@([ewicd0])\$([^&\n]*)&\n)");

std::vector<std::pair<std::string, std::string>> Records(const std::string& text, bool* whole) {
  std::vector<std::pair<std::string, std::string>> records;
  auto begin = text.cbegin();
  std::smatch match;
  while (begin != text.cend() &&
         std::regex_search(begin, text.cend(), match, kRecord, std::regex_constants::match_continuous)) {
    records.emplace_back(match[1], match[2]);
    begin = match[0].second;
  }
  *whole = begin == text.cend();
  return records;
}

TEST(RaidserverLogDat, RecordsLettersAndEvents) {
  TempRoot root;
  AddServerMessageTable();
  struct Case {
    std::uint32_t id;
    int report;        // 1: PrintAndLogMessage; -1: AppendLogDat alone; 0: PrintAndLogMessage, flag 0
    const char* letter;
    const char* event_type;  // null: no event
  };
  const Case cases[] = {
      {RS_EVENT_ERROR, 1, "e", "Error"},
      {RS_EVENT_WARNING, 1, "w", "Warning"},
      {RS_EVENT_INFORMATION, 1, "i", "Information"},
      {RS_EVENT_CONNECTED, -1, "c", nullptr},
      {RS_EVENT_DISCONNECTED, -1, "d", nullptr},
      {0x12345678, -1, "0", nullptr},
      {RS_EVENT_ERROR, 0, nullptr, nullptr},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string text = "report " + std::to_string(i);
    if (cases[i].report < 0) {
      AppendLogDat(cases[i].id, text);
    } else {
      PrintAndLogMessage(cases[i].id, text, cases[i].report);
    }
  }
  bool whole = false;
  const auto records = Records(rs::test::read_file(LogDatPath()), &whole);
  EXPECT_TRUE(whole);
  const auto events = ServerEvents(root.path());
  std::size_t record = 0, event = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string text = "report " + std::to_string(i);
    if (cases[i].letter != nullptr) {
      ASSERT_LT(record, records.size());
      EXPECT_EQ(records[record].first, cases[i].letter);
      EXPECT_EQ(records[record].second, text);
      ++record;
    }
    if (cases[i].event_type != nullptr) {
      ASSERT_LT(event, events.size());
      EXPECT_EQ(events[event].type, cases[i].event_type);
      EXPECT_EQ(events[event].text, text);
      ++event;
    }
  }
  EXPECT_EQ(record, records.size());
  EXPECT_EQ(event, events.size());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].id, "0xC000008C");
}

TEST(RaidserverLogDat, RecordsStayWholeWhileReadAndEmptied) {
  TempRoot root;
  constexpr int kWriters = 6;
  constexpr int kRecordsEach = 40;
  // Longer than a stdio buffer, so a record written in pieces would show.
  const std::string long_text(9000, 'x');
  std::atomic<bool> done{false};
  std::atomic<int> torn_reads{0};
  std::thread reader([&] {
    std::vector<std::uint8_t> data(TRC_MAX_FRAME_DATA);
    int round = 0;
    while (!done) {
      std::uint32_t datasz = 0;
      const int status = ReadLogDat(TRC_MAX_FRAME_DATA, &datasz, data.data());
      // A whole file read must hold whole records (a truncated tail may start anywhere).
      if (status == TRC_ST_OK) {
        bool whole = false;
        Records(std::string(data.begin(), data.begin() + datasz), &whole);
        if (!whole) ++torn_reads;
      }
      if (++round % 7 == 0) {
        std::uint32_t cleared = 0;
        ClearLogDat(&cleared);
      }
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kRecordsEach; ++i) {
        // Numbered: the same record again and again would be a burst, and cut.
        AppendLogDat(RS_EVENT_CONNECTED, "writer " + std::to_string(w) + " " + std::to_string(i) + " " + long_text);
      }
    });
  }
  for (auto& t : writers) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(torn_reads, 0);

  // Without the reader, every record of the writers arrives whole, Log.dat moving aside once
  // among them.
  std::uint32_t cleared = 0;
  ASSERT_EQ(ClearLogDat(&cleared), TRC_ST_OK);
  constexpr int kPastTheBound = 20;
  static_assert(kWriters * kPastTheBound * 9000 > kLogDatBoundBytes);
  writers.clear();
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kPastTheBound; ++i) {
        AppendLogDat(RS_EVENT_DISCONNECTED, "writer " + std::to_string(w) + " " + std::to_string(i) + " " + long_text);
      }
    });
  }
  for (auto& t : writers) t.join();
  bool older_whole = false, whole = false;
  const auto older = Records(rs::test::read_file(OlderLogDatPath()), &older_whole);
  const auto records = Records(rs::test::read_file(LogDatPath()), &whole);
  EXPECT_TRUE(older_whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(older.size() + records.size(), static_cast<std::size_t>(kWriters * kPastTheBound));
}

TEST(RaidserverLogDat, StaysWithinItsBoundKeepingOneOlderGenerationWhole) {
  TempRoot root;
  // Records of one length (ctime's text is fixed), numbered; n fill Log.dat to its bound.
  const auto text = [](int i) {
    const std::string number = std::to_string(i);
    return std::string(1000 - number.size(), 'r') + number;
  };
  AppendLogDat(RS_EVENT_CONNECTED, text(0));
  const std::uint64_t record_size = std::filesystem::file_size(LogDatPath());
  const int per_file = static_cast<int>(kLogDatBoundBytes / record_size);
  const int written = 2 * per_file + 3;
  for (int i = 1; i < written; ++i) AppendLogDat(RS_EVENT_CONNECTED, text(i));

  // The second generation replaced the first in Log.dat.old; Log.dat holds what came after,
  // and no record was lost or cut at either move.
  bool older_whole = false, current_whole = false;
  const auto older = Records(rs::test::read_file(OlderLogDatPath()), &older_whole);
  const auto current = Records(rs::test::read_file(LogDatPath()), &current_whole);
  EXPECT_TRUE(older_whole);
  EXPECT_TRUE(current_whole);
  ASSERT_EQ(older.size(), static_cast<std::size_t>(per_file));
  ASSERT_EQ(current.size(), 3u);
  EXPECT_EQ(older.front().second, text(per_file));
  EXPECT_EQ(current.front().second, text(2 * per_file));
  EXPECT_EQ(current.back().second, text(written - 1));
  EXPECT_LE(std::filesystem::file_size(OlderLogDatPath()), kLogDatBoundBytes);
}

TEST(RaidserverLogDat, ARecordThatDoesNotFitIsNotWrittenAtAll) {
  TempRoot root;
  AppendLogDat(RS_EVENT_CONNECTED, "before");
  const auto size = std::filesystem::file_size(LogDatPath());
  {
    // Room for half of the next record, as on a disk that fills up in the middle of it.
    rs::test::FileSizeLimit limit(size + 30);
    AppendLogDat(RS_EVENT_CONNECTED, "that does not fit");
  }
  AppendLogDat(RS_EVENT_CONNECTED, "after");
  bool whole = false;
  const auto records = Records(rs::test::read_file(LogDatPath()), &whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(records, (std::vector<std::pair<std::string, std::string>>{{"c", "before"}, {"c", "after"}}));
}

TEST(RaidserverLogDat, ReadsSkipRecordsLeftTorn) {
  TempRoot root;
  const std::string first = "*Tue Dec 15 18:45:07 2026\n@c$Connected from 127.0.0.1&\n";
  const std::string torn = "*Tue Dec 15 18:45:08 2026\n@c$Connec";
  const std::string second = "*Tue Dec 15 18:45:09 2026\n@d$Disconnected from 127.0.0.1&\n";
  struct Case {
    std::string log;
    std::uint32_t maxdata;
    std::string read;
  };
  const Case cases[] = {
      {first + torn + second, TRC_MAX_FRAME_DATA, first + second},
      {first + second + torn, TRC_MAX_FRAME_DATA, first + second},
      {torn + first, TRC_MAX_FRAME_DATA, first},
      // A tail read: the piece of a record where it cut in stays, the torn record goes.
      {first + torn + second, static_cast<std::uint32_t>(20 + torn.size() + second.size()),
       first.substr(first.size() - 20) + second},
  };
  std::vector<std::uint8_t> data(TRC_MAX_FRAME_DATA);
  for (const Case& c : cases) {
    std::ofstream(LogDatPath(), std::ios::binary | std::ios::trunc) << c.log;
    std::uint32_t datasz = 0;
    ReadLogDat(c.maxdata, &datasz, data.data());
    EXPECT_EQ(std::string(data.begin(), data.begin() + datasz), c.read) << c.log;
  }
}

TEST(RaidserverLogDat, NothingWrittenWithoutSystemRoot) {
  TempRoot root;
  const std::string log = LogDatPath();
  const std::string default_log =
      std::string(rs::sys::kDefaultMachineRoot) + "/System32/drivers/etc/Log.dat";
  std::error_code ec;
  const auto default_size_before = std::filesystem::file_size(default_log, ec);
  ::unsetenv("SystemRoot");
  AppendLogDat(RS_EVENT_ERROR, "nowhere to go");
  ::setenv("SystemRoot", root.path().c_str(), 1);
  EXPECT_FALSE(std::filesystem::exists(log));
  std::error_code ec_after;
  EXPECT_EQ(std::filesystem::file_size(default_log, ec_after), default_size_before);
}

}  // namespace
}  // namespace srvtest
