// The configuration wizard's window on a backend of the kit (headless or Qt offscreen), with
// the console's language.dll and screen file: an adapter model of disks built by hand, a host
// that records the property windows asked for, and a window behind the wizard that receives
// its end events, as the main window does.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "console/access/engine_globals.h"
#include "console/wizard/config_wizard.h"
#include "console/config/config_converters.h"
#include "platform/kit/event_manager.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/console/config/model_image.h"
#include "tests/support/kit_definition.h"

namespace wizardtest {

using Disk = std::tuple<int, int, std::uint32_t>;  // channel, target, size in MB

// The window the end events go to: it notes every event it receives.
class EndReceiver : public kit::UIW_WINDOW {
 public:
  EndReceiver() : kit::UIW_WINDOW(KitDefinition("Receiver", kit::Region{0, 0, 399, 299})) {}
  int Event(const kit::KitEvent& event) override {
    if (event.type >= 20000) received.push_back({event.type, event.rawCode});
    return kit::UIW_WINDOW::Event(event);
  }
  std::vector<std::pair<int, int>> received;
};

class NullPump : public EventPump {
 public:
  bool PumpOnce() override { return false; }
};

class RecordingHost : public WizardHost {
 public:
  AdapterModel& Model() override { return model; }
  // The adapter holds what the model last read, unless a test gave it another configuration
  // or made its read fail.
  int ReadAdapterConfiguration(ConfigImage& image) override {
    if (adapterReadFails) return 1;
    image = adapter != nullptr ? *adapter : model.previous();
    return 0;
  }
  RequestQueue& Queue() override { return queue; }
  EventPump& Pump() override { return pump; }
  // As the adapter view places its trees in a 1024 x 740 main window.
  kit::Region TreeRegion() override { return kit::Region{10, 426, 824, 620}; }
  kit::Region ChannelListsRegion() override { return kit::Region{14, 116, 536, 376}; }
  void ShowDriveProperties(int channel, int target, int lun, ConfigImage&) override {
    properties.push_back("drive " + std::to_string(channel) + ":" + std::to_string(target) + ":" + std::to_string(lun));
  }
  void ShowLdProperties(int ld, ConfigImage&) override { properties.push_back("ld " + std::to_string(ld)); }
  void WizardClosing() override { properties.push_back("closing"); }
  kit::UIW_WINDOW* EndEventReceiver() override { return receiver; }

  AdapterModel model;
  RequestQueue queue;
  NullPump pump;
  std::unique_ptr<ConfigImage> adapter;
  bool adapterReadFails = false;
  EndReceiver* receiver = nullptr;
  std::vector<std::string> properties;
};

// The console's language, screen file and window manager published as raidgui's start-up
// does, over the backend the test installed.
class WizardFixture {
 public:
  WizardFixture() : events(std::make_unique<kit::EventManager>()) {
    reset_engine_globals();
    ChannelCount = 4;
    SetSpanFormat(0, SPAN_FORMAT_CLEAR_ALL);
    windows = publish_console_shell(*events, screen);
    host.receiver = new EndReceiver();
    windows->Add(host.receiver);
  }
  ~WizardFixture() {
    const std::vector<kit::UIW_WINDOW*> left = windows->Windows();
    for (kit::UIW_WINDOW* window : left) {
      windows->Subtract(window);
      delete window;
    }
    unpublish_console_shell();
    windows.reset();
    events.reset();
    reset_engine_globals();
    SetSpanFormat(0, SPAN_FORMAT_CLEAR_ALL);
  }

  // The adapter model of these free disks (and whatever `extra` adds), then the wizard in
  // `mode` in front of the receiver.
  template <class Extra = void (*)(ConfigImage&)>
  ConfigWizard& Open(std::initializer_list<Disk> disks, WizardMode mode, Extra extra = [](ConfigImage&) {}) {
    auto image = configtest::FreshImage();
    for (const auto& [c, t, mb] : disks) configtest::AddDisk(*image, {c, t}, mb * BLOCKS_PER_MB);
    extra(*image);
    load_image(host.model, *image);
    host.model.UpdateCounts();
    wizard = new ConfigWizard(host, mode);
    windows->Add(wizard);
    return *wizard;
  }
  bool WizardOpen() const { return windows->Contains(wizard); }

  // Dispatches every queued event, as the main loop does.
  void Run() {
    kit::KitEvent event;
    while (events->Get(event, kit::GetMode::NoWait) == 0) windows->Event(event);
  }
  // Presses a button of the wizard (or of `window`) and handles what follows.
  void Press(const char* name, kit::UIW_WINDOW* window = nullptr) {
    kit::UI_WINDOW_OBJECT* object = (window != nullptr ? window : wizard)->Find(name);
    ASSERT_NE(object, nullptr) << name;
    ASSERT_TRUE(object->Selectable()) << name << " is disabled";
    object->Activate();
    Run();
  }
  void Put(int type, int raw = 0, int value = 0) {
    kit::KitEvent event(type, raw, value);
    event.target = wizard;
    events->Put(event);
  }
  void Select(int channel, std::initializer_list<int> targets) {
    for (int t : targets) wizard->ChannelList(channel)->FindNode(t, 0)->SetSelected(true);
  }
  bool Present(const char* name) const { return wizard->Find(name) != nullptr; }
  bool Enabled(const char* name) const {
    const kit::UI_WINDOW_OBJECT* object = wizard->Find(name);
    return object != nullptr && object->Selectable();
  }
  std::string Line(int channel, int target) const {
    std::string text;
    wizard->ChannelList(channel)->GetItemText(target, text, 0);
    return text;
  }
  std::string String(int number) const { return windows->String(number, 255); }

  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<RaidWindowManager> windows;
  std::unique_ptr<kit::ScreenFile> screen;
  RecordingHost host;
  ConfigWizard* wizard = nullptr;
};

}  // namespace wizardtest
