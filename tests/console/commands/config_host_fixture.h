// The configuration commands on a recording main window: the real adapter view (its re-reads
// go through the configuration transfer, as in the console), the request queue run by the
// waits, the shell's headless kit with the real language.dll and screen file, and a machine
// of emulated adapters reached on the local route or through raidserver.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/access/activity_log.h"
#include "console/access/config_records.h"
#include "console/access/console_routes.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/status_monitors.h"
#include "console/config/config_converters.h"
#include "console/commands/config_commands.h"
#include "console/commands/config_host.h"
#include "console/commands/config_transfer.h"
#include "console/commands/disaster_recovery.h"
#include "console/ui/message_helpers.h"
#include "console/ui/status_bar.h"
#include "console/views/adapter_view.h"
#include "emulator/cli.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/console/views/view_fixture.h"

namespace cfgtest {

// The main window as the commands and the view see it; what they ask of it is recorded.
class RecordingConfigHost : public viewtest::RecordingHost, public ConfigHost {
 public:
  RecordingConfigHost() : window("MAIN_RAID_WINDOW_KX"), status_bar(window.Add(std::make_unique<StatusBar>(2, 70))) {}

  // Both the view and the commands wait with the queue run once per pass.
  RequestQueue& Queue() override { return queue; }
  int RunConfigTransfer(int code, ConfigImage& image) override {
    ++transfers;
    return ConfigTransfer(*this).RunConfigTransfer(code, image);
  }
  void SetStatusText(int cell, const std::string& text) override { RecordingHost::SetStatusText(cell, text); }
  void BeginBusy() override { RecordingHost::BeginBusy(); }
  void EndBusy() override { RecordingHost::EndBusy(); }
  void RefreshLogicalDriveIcons() override {}
  void UpdateChannelButtons(int) override {}
  void ShowChannelDevices(bool full) override { RecordingHost::ShowChannelDevices(full); }

  AdapterView* View() const override { return view.get(); }
  EventPump& WaitPump(bool poll) override {
    ++(poll ? polled_waits : plain_waits);
    return pump;
  }
  DisasterRecovery& Recovery() override { return recovery; }
  kit::UIW_WINDOW& Window() override { return window; }
  std::int32_t& SaveOnExit() override { return save_on_exit; }
  std::int32_t PendingOperation() override { return pending_operation; }
  bool PerformanceMonitorOn() override { return perf_on; }
  int DeviceCount() override { return device_count; }
  void HideBalloon() override {}
  std::vector<std::vector<SelectedTreeItem>> SelectedDrives() override { return selected; }
  int SelectedTreeLogicalDrive() override { return tree_ld; }
  int AskFileName(int code, std::string& name) override {
    file_dialogs.push_back(code);
    name = chosen_file;
    return chosen_file.empty() ? 0 : 1;
  }
  void PutEvent(const kit::KitEvent& event) override { put.push_back(event); }
  void Send(const kit::KitEvent& event) override { sent.push_back({event.type, event.rawCode, event.value}); }

  // Hands the events put at the end of the queue to the commands, as the main window would.
  void RunPutEvents(ConfigCommands& commands) {
    while (!put.empty()) {
      const kit::KitEvent event = put.front();
      put.erase(put.begin());
      handled_put.push_back(event.type);
      commands.Handle(event);
    }
  }

  kit::UIW_WINDOW window;
  StatusBar* status_bar;  // the window's, as the main window's: what completions write to it
  DisasterRecovery recovery{*this};
  std::unique_ptr<AdapterView> view;
  std::int32_t save_on_exit = 0;
  std::int32_t pending_operation = 0;
  bool perf_on = false;
  int plain_waits = 0;
  int polled_waits = 0;
  std::string chosen_file;
  std::vector<std::vector<SelectedTreeItem>> selected;
  int tree_ld = TREE_NO_CURRENT_ITEM;
  std::vector<int> file_dialogs;
  std::vector<kit::KitEvent> put;
  std::vector<int> handled_put;
  std::vector<std::array<int, 3>> sent;
};

struct RouteCase {
  const char* name;
  const char* preset;
  bool tcp;
};
inline void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

inline std::string route_name(const testing::TestParamInfo<RouteCase>& info) { return info.param.name; }

// A session on an emulated machine, and the adapter view loaded from it.
class ConfigEngineTest : public ShellTest,
                         protected configtest::EngineSetup,
                         public testing::WithParamInterface<RouteCase> {
 protected:
  ConfigEngineTest() {
    services.strings[400] = "%s %s";  // the log line's time stamp format
    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    WizardWriteFlag = 0;
  }
  ~ConfigEngineTest() override {
    host.view.reset();
  }

  bool Eight() const { return std::string(GetParam().preset) == "8ld"; }
  // The machine of a test on the case's route: the address table's row "engine.<role>.<route>",
  // the host name <role><host number>.
  static rs::test::TestAddress RouteAddress(const std::string& role) {
    return rs::test::test_address("engine." + role + "." + GetParam().name);
  }
  static std::string RouteHost(const std::string& role) { return role + std::to_string(RouteAddress(role).host); }

  // Logs in over the route of the case and loads the view of adapter 0.
  void Connect(enginetest::EngineMachine& machine) {
    ASSERT_TRUE(machine.Login(routes, host.queue, GetParam().tcp));
    PollState = POLL_BUSY;  // the change notifications are not what these tests follow
    ChannelCount = 2;
    host.view = std::make_unique<AdapterView>(host);
    host.view->ProbeAdapterFeatures();
    ASSERT_EQ(Adapter8LdFlags[0], Eight() ? 1 : 0);
    host.view->Refresh(REFRESH_FULL);
    backend.services.messageBoxes.clear();
  }

  AdapterModel& Model() { return host.view->model(); }

  std::string Show(enginetest::EngineMachine& machine) {
    std::ostringstream out, err;
    EXPECT_EQ(rs::emu::run_emulator_cli(machine.root(), {"show"}, out, err), 0) << err.str();
    return out.str();
  }

  // The machine's command journal since the last call, one command per line.
  std::vector<std::string> Journal(enginetest::EngineMachine& machine) {
    std::ostringstream out, err;
    EXPECT_EQ(rs::emu::run_emulator_cli(machine.root(), {"journal", "show"}, out, err), 0) << err.str();
    EXPECT_EQ(machine.Emu({"journal", "clear"}), 0);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Log() {
    std::ifstream in(console_log_path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The next answers of the confirmation windows (14001 OK, 14002 Cancel).
  void AnswerWindows(std::initializer_list<int> answers) {
    for (int answer : answers) events->Put(kit::KitEvent(answer));
  }
  void AnswerBox(kit::MessageAnswer answer) { backend.services.messageAnswers.push_back(answer); }
  std::string Box(int message) const { return windows->String(160) + "|" + windows->String(message + 1); }
  std::string Box(int first, int second) const { return Box(first) + "\n" + windows->String(second + 1); }

  // The test's files beside its console files.
  const std::filesystem::path& directory = console_files.path();
  RecordingConfigHost host;
  ConfigCommands commands{host};
};

}  // namespace cfgtest
