/*
 * A dialog that chooses a rebuild rate from 0 to 100 with a horizontal scroll bar. OK, Cancel and
 * the close box each end it by closing the window and sending the receiver one event carrying
 * current_: E_RATE_CHOSEN for OK, E_RATE_DIALOG_ENDED otherwise. The rate is drawn straight onto
 * the window after each owner-drawn paint.
 */
#include "console/views/rebuild_rate_window.h"

#include "console/ui/draw_helpers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/window_helpers.h"
#include "console/ui/shell_globals.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"

namespace {

constexpr int kHelpContext = 23;
constexpr kit::Rgb kLightGrey{192, 192, 192};
constexpr kit::Rgb kBlue{0, 0, 255};
constexpr int kLowest = 0, kHighest = 100, kPageStep = 10, kLineStep = 1;

// Writes the rate at "RATE_STATE" over a grey blank wider than any number.
void draw_rate(kit::UIW_WINDOW& window, int rate) {
  kit::UI_WINDOW_OBJECT* field = window.Find("RATE_STATE");
  if (field == nullptr || window.Handle() == 0) return;
  const kit::Region& at = field->GetRegion();
  std::unique_ptr<kit::Dc> dc = kit::CurrentBackend().GetDc(window.Handle());
  if (dc == nullptr) return;
  // The grey "1000000" is drawn first, two pixels further left, to wipe out the previous number,
  // which may be wider than the new one.
  dc->TextOut(at.left - 2, at.top, "1000000", kLightGrey, true, kLightGrey);
  dc->TextOut(at.left, at.top, kit::Sprintf(" %d ", {rate}), kBlue);
}

}  // namespace

RebuildRateWindow::RebuildRateWindow(std::int32_t rate, const char* name, kit::UIW_WINDOW* receiver)
    : kit::UIW_WINDOW(name), receiver_(receiver), current_(rate) {
  SetClassFlags(ClassFlags() | kit::WNF_PLACEMENT);
  AddStatus(kit::WOS_OWNERDRAW);
  scrollBar_ = Find("HSCROLL_OBJECT");
  if (scrollBar_ != nullptr) {
    kit::KitEvent set(kit::S_SET_SCROLL);
    // The bar starts at the given rate; page and line steps move it by 10 and 1 within 0 to 100.
    set.scroll = kit::ScrollRecord{current_, kLowest, kHighest, kPageStep, kLineStep};
    scrollBar_->Event(set);
  }
  apply_prompt_palettes(this);
  set_palette_map(Find("RATE_STATE"), 2);
}

void RebuildRateWindow::EndDialog(int event_code) {
  // Two events are queued in order: the close marked CLOSE_ME, which Event passes on to the kit,
  // then the result event for the receiver.
  kit::KitEvent close(kit::S_CLOSE, kit::CLOSE_ME);
  close.target = this;
  Put(close);
  // The receiver gets event_code with current_ as its value and this window as its object, so it
  // learns both how the dialog ended and the rate.
  kit::KitEvent ended(event_code, ANSWER_CANCEL, current_);
  ended.object = this;
  ended.target = receiver_;
  Put(ended);
}

int RebuildRateWindow::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case ANSWER_OK:
      EndDialog(E_RATE_CHOSEN);
      return event.type;
    case ANSWER_CANCEL:
      EndDialog(E_RATE_DIALOG_ENDED);
      return event.type;
    case kit::S_CLOSE:
      // Only the close that EndDialog posts, marked CLOSE_ME, reaches the kit's close. Any other
      // close becomes Cancel, so the receiver still gets its ending event.
      if (event.rawCode != kit::CLOSE_ME) {
        // The close box acts as Cancel.
        kit::KitEvent cancel(ANSWER_CANCEL);
        cancel.target = this;
        Put(cancel);
        return event.type;
      }
      return kit::UIW_WINDOW::Event(event);
    case kit::L_HELP:
      show_help_topic(MAIN_HELP_FILE, kHelpContext);
      return event.type;
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}

int RebuildRateWindow::DrawItem(const kit::KitEvent& event, int code) {
  const kit::Region& r = GetRegion();
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  display.BeginDraw(Handle(), r);
  kit::UIW_WINDOW::DrawItem(event, code);
  draw_3d_frame(this, kit::Region{10, 10, r.right - r.left - 15, 90}, true);
  display.EndDraw(Handle());
  // The rate is drawn after EndDraw through a device context of its own, so it lies on top of the
  // kit's painting.
  draw_rate(*this, current_);
  return 1;
}
