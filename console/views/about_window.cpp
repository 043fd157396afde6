/*
 * Builds the about window's text from its screen-file text and the version constants. It also
 * handles two events: OK queues the window's close and E_ABOUT_CLOSED, and the fourth-click event
 * is consumed.
 */
#include "console/views/about_window.h"

#include "console/ui/console_version.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"

namespace {
constexpr std::size_t kAboutTextLimit = 63;
}  // namespace

std::string about_text(const std::string& text) {
  // Without "0.00", find returns npos and substr keeps the whole text, so the version is simply
  // appended; for example, "Ver 0.00" becomes "Ver " followed by the mark.
  std::string cut = text.substr(0, text.find("0.00"));
  // %02x prints VERSION_MAJOR in hexadecimal and %02d prints VERSION_MINOR in decimal, each padded
  // to two digits.
  std::string out = kit::Sprintf("%s%c.%02x.%02d", {cut, VERSION_LETTER, VERSION_MAJOR, VERSION_MINOR});
  // The cut comes after the version is appended, so an over-long text loses its version mark
  // first.
  if (out.size() > kAboutTextLimit) out.resize(kAboutTextLimit);
  return out;
}

AboutWindow::AboutWindow(const char* name) : kit::UIW_WINDOW(name) {
  if (kit::UI_WINDOW_OBJECT* info = Find("ABOUT_INFO")) info->SetText(about_text(info->Text()));
  SetClassFlags(ClassFlags() | kit::WNF_PLACEMENT);
  if (TheWindowManager != nullptr) TheWindowManager->Center(this);
  apply_prompt_palettes(this);
}

int AboutWindow::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case ANSWER_OK: {
      // The kit's close takes the window out and deletes it once this event has been handled.
      kit::KitEvent close(kit::S_CLOSE, kit::CLOSE_ME);
      close.target = this;
      Put(close);
      Put(kit::KitEvent(E_ABOUT_CLOSED));
      return event.type;
    }
    // Consumed here so that it never reaches the base window's handler.
    case E_ABOUT_FOURTH_CLICK:
      return event.type;
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}
