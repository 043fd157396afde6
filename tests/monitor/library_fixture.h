// An emulated machine in the test process for raidwatch's library and reporting code: a
// temporary root, its adapters, the journal and the event log.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "adapter/trc.h"
#include "monitor/adapter_setup.h"
#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/ntrc/library.h"
#include "monitor/submit.h"
#include "platform/system/eventlog.h"
#include "tests/support/machine_root.h"
#include "tests/support/waits.h"

namespace monitor {

class CommandLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.enter();
    ntrc::ResetLibrary();
    ResetMonitorData();
    ASSERT_EQ(RegisterEventSourceKey(kEventSourceName), 1);
  }
  void TearDown() override {
    ntrc::ResetLibrary();
    ResetEventReporting();
  }

  void Machine(const std::string& topology) {
    const std::string file = root_.path() + "/topology.txt";
    std::ofstream(file) << topology;
    ASSERT_EQ(Emu({"create", "--topology", file}), 0);
  }
  int Emu(const std::vector<std::string>& args) { return root_.emu(args); }
  // Discovery through the first command and the class probe, as the monitor's set-up does them.
  void Discover() {
    ASSERT_TRUE(FindAdapters());
    for (int a = 0; a < Data().adapter_count; ++a) {
      Data().current_adapter = static_cast<std::uint8_t>(a);
      AdapterData& adapter = Data().adapters[a];
      adapter.fw_class =
          mesg_cmd(TRC_EXT_CMD, TRC_EXT_PRODUCT_INFO, 0, 0, adapter.product_info.data()) == TRC_ST_OK ? 40 : 8;
    }
  }
  std::vector<std::string> Journal() {
    std::vector<std::string> lines;
    std::ifstream in(root_.path() + "/emulator/journal.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string EventLog() { return rs::test::read_file(rs::sys::event_log_file()); }

  rs::test::MachineRoot root_{"raidwatch-lib"};
};

}  // namespace monitor
