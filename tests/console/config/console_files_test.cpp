// The console's files: the configuration file (exactly 17476 bytes), RAID.LOG and the
// configuration report RAID.CON against golden files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "console/config/config_file.h"
#include "console/config/config_report.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/config/console_files_fixture.h"

namespace configtest {
namespace {

// The previous image is the one that gets saved. It holds six 500,000-block disks at 0:0–0:5 and
// one at 1:15, a three-drive RAID 5 and a RAID 1 across both channels. Drive 0:4 is a dedicated
// hot spare, and 0:5 belongs to no logical drive.
class ConfigFileTest : public ConsoleFilesTest {
 protected:
  ConfigFileTest() {
    reset_engine_globals();
    // Two channels make 1:15 a valid drive, and the channel 4 case below falls outside them.
    ChannelCount = 2;
    ConfigImage& image = model.previous();
    for (int t = 0; t < 6; ++t) AddDisk(image, {0, t}, 500'000);
    AddDisk(image, {1, 15}, 500'000);
    AddLd(image, 5, {{{0, 0}, {0, 1}, {0, 2}}}, 100'000);
    AddLd(image, 1, {{{0, 3}, {1, 15}}}, 100'000);
    // 0:4 is in no logical drive, so AddLd left it READY. Adding it again here turns it into a hot
    // spare with dedicated_ld 1.
    AddDisk(image, {0, 4}, 500'000, DEV_STATE_HOT_SPARE, 1);
    path = (directory / "saved.cfg").string();
  }
  ~ConfigFileTest() override { reset_engine_globals(); }
  // Opening truncates the file, so each case starts from exactly the given bytes.
  void WriteBytes(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  AdapterModel model;
  std::string path;
};

TEST_F(ConfigFileTest, SavedLogicalDrivesLoadBackWithTheirMembersOnly) {
  // Saving over 40,000 bytes must shrink the file to CONFIG_FILE_SIZE, which shows the save
  // truncates.
  WriteBytes(std::string(40'000, 'x'));  // a longer file of another kind
  ASSERT_EQ(save_config_file(model, path), CONFIG_FILE_OK);
  EXPECT_EQ(std::filesystem::file_size(path), CONFIG_FILE_SIZE);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // This extra one-drive RAID 0 must be gone after the load, which shows the load replaces current
  // instead of merging into it.
  AddLd(model.current(), 0, {{{0, 5}}}, 5);  // what the load replaces
  ASSERT_EQ(load_config_file(model.current(), path), CONFIG_FILE_OK);
  const ConfigImage& loaded = model.current();
  ASSERT_EQ(loaded.ld_count, 2);
  // The records must match byte for byte, including stripe, arms and span starts.
  EXPECT_EQ(std::memcmp(loaded.ld, model.previous().ld, 2 * sizeof(LdRecord)), 0);
  EXPECT_EQ(device_of(loaded, 1, 15).size_blocks, 500'000u);
  EXPECT_EQ(device_of(loaded, 1, 15).state, DEV_STATE_ONLINE);
  EXPECT_EQ(device_of(loaded, 0, 4).size_blocks, 0u) << "a hot spare is not saved";
  EXPECT_EQ(device_of(loaded, 0, 4).state, 0);
  EXPECT_EQ(device_of(loaded, 0, 5).state, 0) << "nor an unused drive";
}

TEST_F(ConfigFileTest, AnAdapterWithoutLogicalDrivesSavesAnEmptyFile) {
  model.previous().ld_count = 0;
  ASSERT_EQ(save_config_file(model, path), CONFIG_FILE_OK);
  // With no logical drives, the whole file is CONFIG_FILE_SIZE zero bytes.
  EXPECT_EQ(Read(path), std::string(CONFIG_FILE_SIZE, '\0'));
  ASSERT_EQ(load_config_file(model.current(), path), CONFIG_FILE_OK);
  EXPECT_EQ(model.current().ld_count, 0);
  EXPECT_EQ(device_of(model.current(), 0, 0).state, 0) << "the image is empty, devices included";
}

TEST_F(ConfigFileTest, WrongLengthsAndContentsAreRefusedAndChangeNothing) {
  ASSERT_EQ(save_config_file(model, path), CONFIG_FILE_OK);
  const std::string good = Read(path);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each copy corrupts one field of a valid file. Byte 0 holds the logical drive count, and the
  // other offsets follow the comments beside them.
  std::string count41 = good, spans9 = good, arms33 = good, channel4 = good;
  count41[0] = 41;
  spans9[4 + 8] = 9;             // logical drive 0, arm 0's span count
  arms33[4 + 5] = 33;            // logical drive 0, drives per span
  channel4[4 + 8 + 1] = 0x04;    // arm 0, span 0: channel 4
  const Case cases[] = {
      {"one byte short", good.substr(0, CONFIG_FILE_SIZE - 1)},
      {"one byte long", good + '\0'},
      {"41 logical drives", count41},
      {"nine spans", spans9},
      {"33 drives per span", arms33},
      {"a channel the adapter cannot have", channel4},
      // The last logical drive has no drives per span and arm 0 claims 255 spans.
      {"spans without drives", Read(RAIDSUITE_SOURCE_DIR "/tests/console/config/hostile/arms0_spans255.cfg")},
  };
  for (const Case& c : cases) {
    WriteBytes(c.bytes);
    // A drive is added to current before each load, so current differs from anything a load would
    // produce. Any partial load then shows in the memcmp below.
    AddLd(model.current(), 0, {{{0, 5}}}, 5);
    // Keeps a full copy of the image so every byte can be compared after the refused load.
    const auto before = std::make_unique<ConfigImage>(model.current());
    EXPECT_EQ(load_config_file(model.current(), path), CONFIG_FILE_NOT_A_CONFIGURATION) << c.name;
    EXPECT_EQ(std::memcmp(&model.current(), before.get(), sizeof(ConfigImage)), 0) << c.name;
  }
  // A missing file, or a path whose directory does not exist, gives CONFIG_FILE_CANNOT_OPEN rather
  // than CONFIG_FILE_NOT_A_CONFIGURATION.
  EXPECT_EQ(load_config_file(model.current(), (directory / "missing.cfg").string()), CONFIG_FILE_CANNOT_OPEN);
  EXPECT_EQ(save_config_file(model, (directory / "no-such-dir" / "x.cfg").string()), CONFIG_FILE_CANNOT_OPEN);
}

// What is not a regular file is refused without waiting (a FIFO that nobody writes, a device
// that never ends), and a file of another length without being read (a sparse file of 1.5 GB);
// the refusal names what stands there.
TEST_F(ConfigFileTest, AnythingButARegularFileOfTheLengthIsRefusedWithoutReadingIt) {
  const std::string fifo = (directory / "fifo.cfg").string();
  // Opening a FIFO that nobody writes blocks, so a loader that opened this file would hang the
  // test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (directory / "huge.cfg").string();
  std::ofstream(huge, std::ios::binary).close();
  // resize_file extends the empty file to 1.5 GB without writing data. Only a check of the size
  // can refuse it quickly.
  std::filesystem::resize_file(huge, 1'500'000'000);
  const std::string short_file = (directory / "short.cfg").string();
  std::ofstream(short_file) << "short";
  // Each file is paired with the reason the load must report through its third argument. An empty
  // reason marks a regular file that is refused for its contents.
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "it is not a regular file (a FIFO or a device)"},
      {directory.string(), "it is a directory"},
      {"/dev/zero", "it is not a regular file (a FIFO or a device)"},
      {huge, "it is too large"},
      {short_file, ""},  // the contents are at fault, not the kind
  };
  for (const auto& [file, fault] : cases) {
    AddLd(model.current(), 0, {{{0, 5}}}, 5);
    const auto before = std::make_unique<ConfigImage>(model.current());
    // Starting from "unset" proves the reason is written on every refusal, including the empty one
    // for short.cfg.
    std::string found = "unset";
    EXPECT_EQ(load_config_file(model.current(), file, &found), CONFIG_FILE_NOT_A_CONFIGURATION) << file;
    EXPECT_EQ(found, fault) << file;
    EXPECT_EQ(std::memcmp(&model.current(), before.get(), sizeof(ConfigImage)), 0) << file;
  }
}

class ActivityLogTest : public ConsoleFilesTest {};

TEST_F(ActivityLogTest, StampedAndPlainLinesInCrLfAndTheNewLinesState) {
  ASSERT_TRUE(services.loaded());
  EXPECT_EQ(raid_log(LOG_ID_INFORMATION, "Rebuild started"), 0);
  // One write sets the state to 1. A second raid_log_ex before any reset leaves 2.
  EXPECT_EQ(LogNewLinesState, 1);
  EXPECT_EQ(raid_log_ex(LOG_ID_INFORMATION, "\tcontinued", 0), 0);
  EXPECT_EQ(LogNewLinesState, 2) << "a second write before the check leaves 2";
  // A 300-character entry must appear whole, not cut.
  const std::string line(300, 'L');
  EXPECT_EQ(raid_log_ex(LOG_ID_INFORMATION, line, 0), 0);
  // raid_log appends two spaces and a ctime-style stamp (weekday, month, space-padded day, time,
  // year). raid_log_ex with 0 writes the text alone, and every line ends in CR LF.
  const std::regex expected(
      "Rebuild started  [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r\n"
      "\tcontinued\r\n" + line + "\r\n");
  EXPECT_TRUE(std::regex_match(Log(), expected)) << Log();
  std::filesystem::remove(console_log_path());
  // A directory where the log should be makes the open fail, and raid_log then returns 1 instead
  // of 0.
  std::filesystem::create_directory(console_log_path());  // cannot be opened as a file
  EXPECT_EQ(raid_log(LOG_ID_INFORMATION, "lost"), 1);
}

TEST_F(ActivityLogTest, MergedReportKeepsItsLinesBetweenSeparators) {
  // Without a RAID.CON report, the merge does not even create the log.
  merge_console_log();
  EXPECT_FALSE(std::filesystem::exists(console_log_path())) << "no RAID.CON, nothing written";
  std::ofstream(console_report_path(), std::ios::binary) << "";
  merge_console_log();
  const std::string separator = services.LanguageString(401);
  // The merge writes a separator, the report's bytes unchanged, a second separator and CR LF. An
  // empty report therefore gives two separators back to back.
  EXPECT_EQ(Log(), separator + separator + "\r\n") << "an empty report still gives both separators";
  const std::string long_line(400, 'c');
  std::ofstream(console_report_path(), std::ios::binary) << "\r\n" << long_line << "\r\n";
  // The second merge appends after the first, and the report's 400-character line passes through
  // whole.
  merge_console_log();
  // The entry after the report starts a line of its own.
  raid_log_ex(LOG_ID_INFORMATION, "next", 0);
  EXPECT_EQ(Log(), separator + separator + "\r\n" + separator + "\r\n" + long_line + "\r\n" + separator + "\r\n" +
                       "next\r\n");
  EXPECT_EQ(LogNewLinesState, 2);
}

class ConfigReportTest : public ConsoleFilesTest {
 protected:
  ConfigReportTest() { reset_engine_globals(); }
  // Writes RAID.CON for the image and compares it byte for byte with the golden file. The empty
  // check stops a missing golden file from matching an empty report.
  void ExpectGolden(const ConfigImage& image, const std::string& golden) {
    ASSERT_TRUE(services.loaded());
    ASSERT_TRUE(write_config_report(image));
    const std::string expected = Read(RAIDSUITE_SOURCE_DIR "/tests/console/config/golden/" + golden);
    ASSERT_FALSE(expected.empty()) << golden;
    EXPECT_EQ(Read(console_report_path()), expected) << golden;
  }
};

TEST_F(ConfigReportTest, ReportsMatchTheirGoldenFiles) {
  auto image = FreshImage();
  // The fresh image is reported first, before any disk is added.
  ExpectGolden(*image, "empty.con");
  // Only channel 0 gets disks. The channel 1 drives used by the third logical drive are never
  // added by AddDisk.
  for (int t = 0; t < 8; ++t) AddDisk(*image, {0, t}, 4'000'000);
  // RAID 1 of two drives, one span of 1,000,000 blocks: 976 MB / 2 x 1 = 488 MB.
  LdRecord& mirror = AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 1'000'000, 0, 1);
  // The write policy bit shares the stripe byte with stripe code 1.
  mirror.stripe |= WRITE_POLICY_BIT;
  // RAID 5 of four drives, two spans of 2048 blocks: (8 x 2048 / 2048) / 4 x 3 = 6 MB.
  LdRecord& parity = AddLd(*image, 5, {{{0, 2}, {0, 3}, {0, 4}, {0, 5}}, {{0, 2}, {0, 3}, {0, 4}, {0, 5}}}, 2048, 0, 8);
  parity.read_policy = 2;
  parity.cache_policy = 1;
  parity.state = LD_STATE_DEGRADED;
  // Arms of different span counts: span 1 lists the arms before the first with one span.
  LdRecord& uneven = AddLd(*image, 0, {{{1, 0}, {1, 1}, {1, 2}}, {{1, 3}, {1, 4}, {1, 5}}}, 4096, 0, 9);
  // Cutting arm 1 to one span gives the arms different span counts. Arms 0 and 2 keep two.
  uneven.arm[1].span_count = 1;
  uneven.state = LD_STATE_FAILED;
  ExpectGolden(*image, "three_drives.con");
}

TEST_F(ConfigReportTest, ListFormHasNoLeadingEmptyLineAndAnUnwritableReportIsAnnounced) {
  auto image = FreshImage();
  // A single-drive RAID 0 of 2047 blocks.
  AddLd(*image, 0, {{{0, 0}}}, 2047);
  const std::vector<std::string> lines = config_report_lines(*image);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Logical drives: 1");
  // A directory at the report's path makes writing fail. write_config_report returns false and
  // announces the failure through ShowText.
  std::filesystem::create_directory(console_report_path());
  EXPECT_FALSE(write_config_report(*image));
  // Message 27's text, then the file and what stands there; information, with OK and Cancel.
  EXPECT_EQ(services.texts, std::vector<std::string>{"The file could not be created.|" + console_report_path() +
                                                     " cannot be written: it is a directory."});
  EXPECT_EQ(services.severities, std::vector<int>{SEVERITY_INFORMATION});
  EXPECT_EQ(services.with_cancels, std::vector<bool>{true});
}

}  // namespace
}  // namespace configtest
