// raidserver on a machine whose disk fills up, as a real program over loopback: view-only
// consoles keep working, full access (which needs its machine-wide mark made on the disk) is
// refused with the reason recorded where there was still room, and once space returns the
// logs hold whole records only.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "adapter/trc.h"
#include "platform/system/eventlog.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/full_disk.h"

namespace srvtest {
namespace {

constexpr char kWhy[] = "Full access refused: no space left on the disk for RAID_ALL_ACCESS";

// True when `text` is Log.dat records and nothing else.
bool WholeRecords(const std::string& text) {
  static const std::regex kRecord(
      R"(\*[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\n@[ewicd0]\$[^&\n]*&\n)");
  auto begin = text.cbegin();
  std::smatch match;
  while (begin != text.cend() &&
         std::regex_search(begin, text.cend(), match, kRecord, std::regex_constants::match_continuous)) {
    begin = match[0].second;
  }
  return begin == text.cend();
}

int ViewOnlyLogin(const TestMachine& machine) {
  Client viewer(machine.address());
  const Reply open = viewer.Open("FULLDISK", TRC_ACCESS_VIEW_ONLY);
  if (open.status != TRC_ST_OK) return static_cast<int>(open.status);
  return static_cast<int>(viewer.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word())).status);
}

int FullAccessLogin(const TestMachine& machine) {
  Client admin(machine.address());
  const Reply open = admin.Open("FULLDISK", TRC_ACCESS_FULL);
  if (open.status != TRC_ST_OK) return static_cast<int>(open.status);
  const int checked = static_cast<int>(admin.CheckPassword("secret").status);
  admin.Call(TRC_CLOSE_SESSION, 0);
  return checked;
}

TEST(RaidserverFullDisk, RecordsStayWholeAndFullAccessSaysWhyItIsRefused) {
  rs::test::SmallDisk disk(4 << 20);
  if (!disk.available()) GTEST_SKIP() << "no disk of the test's own: " << disk.why();
  rs::test::TempFilesBelow below(disk.path());
  TestMachine machine("FULLDISK", rs::test::test_address("raidserver.FULLDISK"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  ASSERT_EQ(FullAccessLogin(machine), TRC_ST_OK);

  ASSERT_TRUE(disk.Fill());
  // Log.dat's last page takes records until it is full; the record that would cross into a
  // page the disk no longer has is not written at all.
  for (int i = 0; i < 80; ++i) ASSERT_EQ(ViewOnlyLogin(machine), TRC_ST_OK) << i;
  EXPECT_EQ(FullAccessLogin(machine), TRC_ST_FAILED);

  disk.Free();
  EXPECT_EQ(ViewOnlyLogin(machine), TRC_ST_OK);
  EXPECT_EQ(FullAccessLogin(machine), TRC_ST_OK);
  machine.Stop();

  const std::string log_dat = machine.ReadSharedFile("Log.dat");
  EXPECT_TRUE(WholeRecords(log_dat)) << log_dat;
  std::ifstream lines(machine.root() + "/System32/winevt/Application.log");
  bool why_in_event_log = false;
  for (std::string line; std::getline(lines, line);) {
    const std::optional<rs::sys::EventRecord> record = rs::sys::parse_event_record(line);
    ASSERT_TRUE(record && std::count(line.begin(), line.end(), '\t') == 5) << "not a whole record: " << line;
    why_in_event_log = why_in_event_log || line.find(kWhy) != std::string::npos;
  }
  EXPECT_TRUE(why_in_event_log || log_dat.find(kWhy) != std::string::npos)
      << "the reason full access was refused is recorded";
  EXPECT_NE(log_dat.rfind("Connected from "), std::string::npos);
}

}  // namespace
}  // namespace srvtest
