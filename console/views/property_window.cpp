/*
 * Base of the property windows. The constructor marks the window owner-drawn. Event routes OK to a
 * close of this window, the previous and next walk events to the subclass's Step, and help to the
 * topic fixed at construction, passing everything else to the kit.
 */
#include "console/views/property_window.h"

#include "console/ui/draw_helpers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/window_helpers.h"
#include "console/views/device_walk.h"
#include "console/views/property_window_helpers.h"

namespace {

constexpr char kHelpFile[] = "raid.hlp";

}  // namespace

PropertyWindow::PropertyWindow(const char* name, const char* previous_button, const char* next_button,
                               int help_context)
    : kit::UIW_WINDOW(name),
      previous_button_(previous_button),
      next_button_(next_button),
      help_context_(help_context) {
  AddStatus(kit::WOS_OWNERDRAW);
}

void PropertyWindow::SetStepButtons(bool previous, bool next) {
  enable_item(this, previous_button_, previous, true);
  enable_item(this, next_button_, next, true);
}

int PropertyWindow::Event(const kit::KitEvent& event) {
  int answer = 0;
  // Paint events of the owner-drawn window are handled first; when owner_drawn_paint takes an
  // event, its answer is returned unchanged.
  if (owner_drawn_paint(*this, event, answer)) return answer;
  switch (event.type) {
    case ANSWER_OK: {
      // The close is posted to this window rather than done in place, and the kit's close then
      // deletes the window.
      kit::KitEvent close(kit::S_CLOSE);
      close.target = this;
      Put(close);
      return event.type;
    }
    case WALK_PREVIOUS:
    case WALK_NEXT:
      Step(event.type);
      return event.type;
    case kit::L_HELP:
      show_help_topic(kHelpFile, help_context_);
      return event.type;
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}
