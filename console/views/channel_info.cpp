// The channel information window: a channel's state and termination, read with request 54.
#include <memory>

#include "console/access/request_helpers.h"
#include "console/config/model_queries.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"

namespace {

// The channel information request; its 12-byte answer holds the two termination bytes read by
// ChannelTerminationText and, from byte 2, one disabled flag per channel.
constexpr int kChannelInfoRequest = 54;
constexpr int kChannelTitle = 496;
constexpr int kChannelEnabled = 527;
constexpr int kChannelDisabled = 560;
constexpr int kNotTerminated = 561;
constexpr int kTerminatedLow = 562;
constexpr int kTerminated = 563;
constexpr int kRequestFailedTitle = 14;
constexpr int kRequestFailed = 15;
constexpr int kSeverityExclamation = 0;

}  // namespace

// BitOfMask for channel + 1 is taken from status[0] and status[1]: both set give kTerminated, only
// the second gives kTerminatedLow, and the second clear gives kNotTerminated whatever the first
// is.
std::string AdapterView::ChannelTerminationText(int channel, const std::uint8_t* status) {
  const bool a = BitOfMask(status[0], channel + 1) != 0;
  const bool b = BitOfMask(status[1], channel + 1) != 0;
  // Only the first bit set names no termination of its own: the channel counts as not terminated.
  const int text = b ? (a ? kTerminated : kTerminatedLow) : kNotTerminated;
  return view_text(text);
}

int AdapterView::ShowChannelInfo(int channel) {
  // Returns 1 for a channel out of range or a failed request, 0 once the window was shown and
  // closed.
  if (channel < 0 || channel >= MAX_CHANNELS) return 1;
  host_.BeginBusy();
  auto window = std::make_unique<kit::UIW_WINDOW>("CHANNEL_INFO");
  apply_prompt_palettes(window.get());
  TheWindowManager->Center(window.get());
  std::uint8_t answer[12] = {};
  RequestBlock block;
  block.data = answer;
  block.status = REQUEST_PENDING;
  // On failure the window, not yet added to the window manager, is destroyed on return, and the
  // busy cursor is ended first.
  if (post_and_wait(host_.Queue(), host_.Pump(), kChannelInfoRequest, channel, store_request_status, &block) != 0) {
    host_.ShowMessages(kSeverityExclamation, kRequestFailedTitle, kRequestFailed);
    host_.EndBusy();
    return 1;
  }
  window->SetText(kit::Sprintf(view_text(kChannelTitle), {channel}));
  // Byte 2 + channel is the channel's flag: channel 1 reads byte 3, and nonzero means disabled.
  set_field_text(*window, "STATE_PROMPT", view_text(answer[2 + channel] != 0 ? kChannelDisabled : kChannelEnabled));
  set_field_text(*window, "TERMI_PROMPT", ChannelTerminationText(channel, answer));
  // Added only after the title and both fields are set, so it appears with its texts in place.
  TheWindowManager->Add(window.get());
  host_.EndBusy();
  int answered = 0;
  while (answered != ANSWER_OK && answered != -1) answered = wait_for_events(window.get(), {ANSWER_OK}, ANSWER_OK);
  close_modal(*window);
  return 0;
}
