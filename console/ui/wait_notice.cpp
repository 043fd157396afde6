#include "console/ui/wait_notice.h"

#include <memory>

#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/services.h"
#include "platform/kit/window.h"

namespace {

constexpr char kNoticeWindow[] = "START_WINDOW";

// The notice shown now (none while no call waits, or while another notice of that window, a
// configuration write's, stands for it).
std::unique_ptr<kit::UIW_WINDOW> notice;
bool waiting_shown = false;

void set_wait_cursor(bool wait) {
  if (kit::CursorService* cursor = kit::CurrentBackend().GetServices().cursor) {
    cursor->SetCursor(wait ? kit::CursorShape::Wait : kit::CursorShape::Arrow);
  }
}

bool notice_shown(RaidWindowManager& windows) {
  for (kit::UIW_WINDOW* window : windows.Windows()) {
    if (window->Name() == kNoticeWindow) return true;
  }
  return false;
}

}  // namespace

void show_wait_notice(bool waiting) {
  RaidWindowManager* windows = TheWindowManager;
  if (waiting) {
    if (windows == nullptr) return;
    if (!waiting_shown) {
      waiting_shown = true;
      set_wait_cursor(true);
      if (!notice_shown(*windows)) {
        // The screen file's own text: the wait has no reason the console knows of.
        notice = std::make_unique<kit::UIW_WINDOW>(kNoticeWindow);
        if (kit::UI_WINDOW_OBJECT* text = notice->Find("MESSAGE")) set_palette_map(text, 4);
        windows->Center(notice.get());
        windows->Add(notice.get());
      }
    }
    kit::CurrentBackend().PaintWhileWaiting();
    return;
  }
  if (!waiting_shown) return;
  waiting_shown = false;
  kit::CurrentBackend().DropInputGivenWhileWaiting();
  if (notice != nullptr && windows != nullptr && windows->Contains(notice.get())) windows->Subtract(notice.get());
  notice.reset();
  set_wait_cursor(false);
}
