// The long-operation flows on the kit's headless core: a view of a small configuration, and
// an operation host that notes every request, window, menu item, RAID.LOG line and notice as
// one journal, and completes the posted requests when the test says so.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "console/access/activity_log.h"
#include "console/config/config_converters.h"
#include "console/config/model_queries.h"
#include "console/ui/shell_globals.h"
#include "console/views/flow_support.h"
#include "console/views/adapter_view.h"
#include "console/views/operation_host.h"
#include "console/views/progress_hosts.h"
#include "platform/kit/format.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/console/views/view_fixture.h"
#include "tests/support/machine_root.h"

namespace flowtest {

// One request as it was handed to Post, kept until Complete runs its callback or DropPosted
// releases its block.
struct Posted {
  int code, param;
  RequestCallback callback;
  RequestBlock* block;
  int aux1, aux2;
};

class RecordingOperationHost : public OperationHost {
 public:
  explicit RecordingOperationHost(AdapterView* view) : view_(view) {}
  // Releases the blocks of requests never completed, so a test that stops mid-flow does not leak
  // them.
  ~RecordingOperationHost() override { DropPosted(); }
  // Requests never completed are dropped as the console's queue drops them (at its end, or
  // when its session closes): handed-over blocks are released.
  void DropPosted() {
    for (const Posted& p : posted) {
      // Only blocks that carry a release function are handed back. The others stay with whoever
      // owns them.
      if (p.block->release != nullptr) p.block->release(p.block);
    }
    posted.clear();
  }

  AdapterView* View() override { return view_; }
  int Post(int code, int param, RequestCallback callback, RequestBlock* block, int aux1, int aux2) override {
    // A post is journaled even when it is refused. Setting `full` makes Post return -1 without
    // queuing anything.
    journal.push_back(kit::Sprintf("post %d", {code}));
    if (full) return -1;
    posted.push_back({code, param, callback, block, aux1, aux2});
    return 0;
  }
  void AddWindow(kit::UIW_WINDOW* window) override {
    // The window is handed to TheWindowManager only when one is published. Otherwise the host only
    // journals.
    journal.push_back("open " + window->Name());
    if (TheWindowManager != nullptr) TheWindowManager->Add(window);
  }
  void RemoveWindow(kit::UIW_WINDOW* window) override {
    journal.push_back("close " + window->Name());
    if (TheWindowManager != nullptr) TheWindowManager->Subtract(window);
  }
  void EnableMenuItem(const char* name, bool enable) override {
    journal.push_back(std::string(enable ? "enable " : "grey ") + name);
  }
  // The prefix "log " marks a stamped line and "log- " an unstamped one, so checks can tell the
  // two apart.
  void Log(const std::string& text, bool stamped) override { journal.push_back((stamped ? "log " : "log- ") + text); }
  void PutNotice(int code, int raw, int second) override {
    journal.push_back(kit::Sprintf("notice %d %d %d", {code, raw, second}));
  }
  void ShowText(int severity, const std::string& text) override {
    journal.push_back(kit::Sprintf("box %d ", {severity}) + text);
  }
  std::string LdLine(int ld) override { return ld_lines[ld]; }
  void SetLdLine(int ld, const std::string& text) override { ld_lines[ld] = text; }
  // Lines are keyed channel*16+target, so 1:2 is key 18. A key never set reads as an empty string,
  // and map's operator[] inserts it.
  std::string DriveLine(int channel, int target) override { return drive_lines[channel * 16 + target]; }
  void SetDriveLine(int channel, int target, const std::string& text, int bitmap) override {
    drive_lines[channel * 16 + target] = text;
    // A negative bitmap changes the text only and keeps the bitmap stored earlier.
    if (bitmap >= 0) drive_bitmaps[channel * 16 + target] = bitmap;
  }
  void RefreshView(int kind) override { journal.push_back(kit::Sprintf("refresh %d", {kind})); }
  void WriteRecoverySectors() override { journal.push_back("recovery sectors"); }

  // Completes the oldest posted request: its data word (or first byte) set to `percent`
  // unless it is negative, then its callback with `status`.
  Posted Complete(int status, int percent = -1) {
    // This needs at least one posted request. Code 62 takes its percent as a single byte; any
    // other code takes it as a 32-bit word.
    Posted p = posted.front();
    posted.pop_front();
    if (percent >= 0 && p.block->data != nullptr) {
      if (p.code == 62) *static_cast<std::uint8_t*>(p.block->data) = static_cast<std::uint8_t>(percent);
      else *static_cast<std::int32_t*>(p.block->data) = percent;
    }
    p.callback(status, p.param, p.block);
    return p;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Swapping out the journal leaves it empty, so each check sees only the entries made since the
    // previous Take.
    out.swap(journal);
    return out;
  }

  std::vector<std::string> journal;
  std::deque<Posted> posted;
  std::map<int, std::string> ld_lines;
  std::map<int, std::string> drive_lines;
  std::map<int, int> drive_bitmaps;
  bool full = false;

 private:
  AdapterView* view_;
};

// Channel 0: LD 0 (RAID 5) on 0:0, 0:1, 0:2; channel 1: LD 1 (RAID 1) on 1:0, 1:1 and a
// ready disk at 1:2.
class FlowTest : public ShellTest {
 protected:
  FlowTest() {
    install_config_converters();
    ChannelCount = 2;
    LunsPerTarget = 1;
    CurrentAdapter = 0;
    Adapter8LdFlags[0] = 0;
    AccessMode = 0;
    set_console_directory(root.path());
    // The views take their texts through the engine's services: the real language.dll's.
    for (int id = 1; id < kLanguageStrings; ++id) env.services.strings[id] = windows->String(id, 255);
    ConfigImage& image = view.model().current();
    make_fresh_image(image);
    image.ld_count = 2;
    AddLd(image, 0, 5, {{0, 0}, {0, 1}, {0, 2}});
    AddLd(image, 1, 1, {{1, 0}, {1, 1}});
    device_of(image, 1, 2).type = DEV_TYPE_DISK;
    device_of(image, 1, 2).state = DEV_STATE_READY;
    device_of(image, 1, 2).size_blocks = 0x800000;
    // The previous image is made equal to the current one, so both start from the same
    // configuration.
    view.model().previous() = image;
    view.FillChannelDeviceLists();
    std::strcpy(DeviceStateNames[DEV_STATE_ONLINE], "-ONLIN");
    std::strcpy(DeviceStateNames[DEV_STATE_REBUILDING], "-REBLD");
    std::strcpy(DeviceStateNames[7], "-DIAG");
    set_operation_host(&host);
    // The pending devices, progress hosts and rebuild discovery are global, so they are reset here
    // to keep one test's flow from carrying into the next.
    pending_devices().clear();
    forget_progress_hosts();
    RebuildDiscovered = 0;
  }
  ~FlowTest() override {
    // Each progress MDI window is taken out of the window manager before it is deleted. The
    // operation host is uninstalled only after that.
    for (MdiWindow* mdi : {RebuildMdi, InitializeMdi, CheckMdi, DiagnosticsMdi, ReconstructionMdi}) {
      if (mdi != nullptr && TheWindowManager != nullptr) TheWindowManager->Subtract(mdi);
      delete mdi;
    }
    forget_progress_hosts();
    set_operation_host(nullptr);
    set_config_converters(nullptr);
  }

  // This does not change ld_count; the caller sets it. Each member becomes an online disk of
  // 0x800000 blocks, with one span per arm and a span length of 0x400000.
  static void AddLd(ConfigImage& image, int ld, int level, std::vector<std::pair<int, int>> drives) {
    LdRecord& record = image.ld[ld];
    record.raid_level = static_cast<std::uint8_t>(level);
    record.stripe = 8;
    record.state = LD_STATE_OPTIMAL;
    record.arms = static_cast<std::uint8_t>(drives.size());
    record.span_length[0] = 0x400000;
    for (std::size_t a = 0; a < drives.size(); ++a) {
      record.arm[a].span_count = 1;
      record.arm[a].drive[0] = drive_byte(drives[a].first, drives[a].second);
      DeviceRecord& device = device_of(image, drives[a].first, drives[a].second);
      device.type = DEV_TYPE_DISK;
      device.state = DEV_STATE_ONLINE;
      device.size_blocks = 0x800000;
    }
  }

  // The progress windows a host holds.
  static int Windows(const MdiWindow* mdi) { return mdi == nullptr ? 0 : mdi->CountOf<ProgressWindow>(); }

  static constexpr int kLanguageStrings = 1000;
  rs::test::MachineRoot root{"flows-test"};
  enginetest::EngineEnvironment env;
  // The members are built in declaration order. The view needs view_host, and the operation host
  // keeps a pointer to view, so this order must stay.
  viewtest::RecordingHost view_host;
  AdapterView view{view_host};
  RecordingOperationHost host{&view};
};

}  // namespace flowtest
