// An emulated machine in the test process for raidwatch's library and reporting code: a
// temporary root, its adapters, the journal and the event log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/cli.h"
#include "monitor/adapter_setup.h"
#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/ntrc/library.h"
#include "platform/system/eventlog.h"

namespace monitor {

class CommandLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/raidwatch-lib-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("SystemRoot", root_.c_str(), 1);
    ntrc::ResetLibrary();
    ResetMonitorData();
    ASSERT_EQ(RegisterEventSourceKey(kEventSourceName), 1);
  }
  void TearDown() override {
    ntrc::ResetLibrary();
    ResetEventReporting();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void Machine(const std::string& topology) {
    const std::string file = root_ + "/topology.txt";
    std::ofstream(file) << topology;
    ASSERT_EQ(Emu({"create", "--topology", file}), 0);
  }
  int Emu(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    return rs::emu::run_emulator_cli(root_, args, out, err);
  }
  // Discovery through the first command, as the monitor's set-up does it.
  void Discover() {
    ASSERT_TRUE(FindAdapters());
    for (int a = 0; a < Data().adapter_count; ++a) {
      Data().adapters[a].fw_class = static_cast<std::uint8_t>(ntrc::AdapterFwClass(a));
    }
  }
  std::vector<std::string> Journal() {
    std::vector<std::string> lines;
    std::ifstream in(root_ + "/emulator/journal.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string EventLog() {
    std::ifstream in(rs::sys::event_log_file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string root_;
};

}  // namespace monitor
