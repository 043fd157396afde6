/*
 * Finds the storage enclosure on one channel, reads its status with request 70 and shows its fans,
 * power supplies and temperatures in the "SAFTE_PROPERTY" window. The constructor keeps the first
 * processor target whose probed kind reads status. Each Show method polls before building its
 * window. Poll keeps the previous readings when the request fails or the answer counts no fans.
 * The line builders turn EnclosureReadings into numbered text lines for show_enclosure_property.
 */
#include "console/views/enclosure_monitor.h"

#include <memory>

#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/views/adapter_view.h"
#include "console/views/property_texts.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"

namespace {

constexpr int kEnclosureRequest = 70;
constexpr int kFanTitle = 469, kSupplyTitle = 475, kTemperatureTitle = 476;
constexpr int kPromptFormat = 477, kNothingReported = 478, kTemperatureLine = 479;
constexpr int kLineWidth = 128;
constexpr std::uint32_t kLineObjectFlags = 0x804;
// Kinds whose status request 70 reads (1 a record made from the probe, 2 and 3 SAF-TE pages);
// 4 is the adapter or a plain processor, 0xFF a processor of no known kind.
constexpr bool reads_status(int kind) { return kind >= 1 && kind <= 3; }

// Each line holds the title's text, the element's number counted from 1 and the string of its
// state code, as "title 2: name".
std::vector<std::string> state_lines(int title, const std::vector<std::uint8_t>& codes, int (*name)(int)) {
  std::vector<std::string> lines;
  const std::string text = window_text(title);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    lines.push_back(kit::Sprintf("%s %d: %s", {text, static_cast<int>(i + 1), window_text(name(codes[i]))}));
  }
  return lines;
}

}  // namespace

std::vector<std::string> fan_lines(const EnclosureReadings& readings) {
  return state_lines(kFanTitle, readings.fans, fan_state_string);
}

std::vector<std::string> power_supply_lines(const EnclosureReadings& readings) {
  return state_lines(kSupplyTitle, readings.supplies, power_supply_state_string);
}

std::vector<std::string> temperature_lines(const EnclosureReadings& readings) {
  std::vector<std::string> lines;
  const std::string title = window_text(kTemperatureTitle);
  const std::string format = window_text(kTemperatureLine);
  // The line format comes from text 479 and receives the title, the sensor's number from 1 and the
  // reading converted to Fahrenheit.
  for (std::size_t i = 0; i < readings.temperatures.size(); ++i) {
    lines.push_back(kit::Sprintf(format, {title, static_cast<int>(i + 1), temperature_fahrenheit(readings.temperatures[i])}));
  }
  return lines;
}

EnclosureMonitor::EnclosureMonitor(int channel, AdapterView& view, const ConfigImage* image, bool poll)
    : channel_(channel), view_(view) {
  const ConfigImage& shown = image != nullptr ? *image : view.model().current();
  RequestQueue& queue = view.Host().Queue();
  // Targets are scanned in order and only the first processor whose probed kind is 1 to 3 is kept;
  // when there is none, target_ stays -1 and Poll answers -1 without posting a request.
  for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
    if (device_of(shown, channel, t).type != DEV_TYPE_PROCESSOR) continue;
    const int kind = queue.probe_enclosure_kind(channel, t, 0);
    if (!reads_status(kind)) continue;
    target_ = t;
    kind_ = kind;
    break;
  }
  if (target_ >= 0 && poll) Poll();
}

int EnclosureMonitor::Poll() {
  if (target_ < 0) return -1;
  // The buffer starts zeroed, so answer[0], the fan count, stays 0 unless the answer fills it, and
  // the old readings are then kept.
  std::vector<std::uint8_t> answer(ENCLOSURE_ANSWER_SIZE, 0);
  RequestBlock block;
  block.data = answer.data();
  block.status = REQUEST_PENDING;
  ViewHost& host = view_.Host();
  // The position is packed as channel x 16 + target, so channel 1, target 5 gives 21.
  post_and_wait(host.Queue(), host.Pump(), kEnclosureRequest, channel_ * 16 + target_, store_request_status, &block, 0);
  if (block.status == 0 && answer[0] != 0) parse_enclosure_status(answer.data(), readings_);
  return block.status;
}

int EnclosureMonitor::ShowFanProperty() {
  Poll();
  show_enclosure_property(kFanTitle, fan_lines(readings_));
  return 1;
}

int EnclosureMonitor::ShowPowerProperty() {
  Poll();
  show_enclosure_property(kSupplyTitle, power_supply_lines(readings_));
  return 1;
}

int EnclosureMonitor::ShowTemperatureProperty() {
  Poll();
  show_enclosure_property(kTemperatureTitle, temperature_lines(readings_));
  return 1;
}

void show_enclosure_property(int title, const std::vector<std::string>& lines) {
  auto window = std::make_unique<kit::UIW_WINDOW>("SAFTE_PROPERTY");
  if (kit::UI_WINDOW_OBJECT* prompt = window->Find("PROMPT_TYPE")) {
    prompt->SetText(kit::Sprintf(window_text(kPromptFormat), {window_text(title)}));
  }
  TheWindowManager->Center(window.get());
  if (auto* list = window->FindAs<kit::UIW_VT_LIST>("PROPERTY_LIST")) {
    // An empty list is replaced by the single nothing-reported line, so the window never opens
    // with an empty list.
    const std::vector<std::string> shown = lines.empty() ? std::vector<std::string>{window_text(kNothingReported)} : lines;
    for (const std::string& line : shown) {
      list->Add(std::make_unique<kit::UIW_STRING>(0, 0, kLineWidth, line, 0, 0, kLineObjectFlags));
    }
  }
  TheWindowManager->Add(window.get());
  wait_for_events(window.get(), {ANSWER_OK}, ANSWER_OK);
  close_modal(*window);
}
