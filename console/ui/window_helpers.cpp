/*
 * Shared window helpers that work through the global window manager and the kit backend. Adapter
 * notice events are matched against a fixed table. Each row picks a caption format, says how the
 * event's raw code and value fill it, and gives a severity and a message id; show_adapter_notice
 * shows one box from it and redisplays the front window. show_start_window and confirm_box both
 * block: the first polls the backend until its notice is on screen, and the second waits for the
 * message-box service's answer. close_session ends the session through the server list or the
 * local layer, then closes the instance handle.
 */
#include "console/ui/window_helpers.h"

#include <algorithm>
#include <iterator>

#include "console/access/ntrc/local_exec.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/server_list.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/format.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/window.h"
#include "platform/system/kernel_object.h"

namespace {

// Prompts in blue (logical colour 1) and in magenta (5), on the parent's background.
constexpr kit::Palette prompt_palette(std::uint32_t foreground) {
  kit::Palette palette;
  palette.fillPattern = kit::PTN_SOLID_FILL;
  palette.foreground = foreground;
  palette.background = kit::BACKGROUND_UNCHANGED;
  return palette;
}
const kit::PaletteMapEntry kBluePrompts[] = {{kit::ID_PROMPT, prompt_palette(kit::kBlue)},
                                             {kit::PALETTE_MAP_END, {}}};
const kit::PaletteMapEntry kMagentaPrompts[] = {{kit::ID_PROMPT, prompt_palette(kit::kMagenta)},
                                                {kit::PALETTE_MAP_END, {}}};

// How long a notice waits for the window system to show it: 20 waits of 50 ms at most.
constexpr int kNoticeWaits = 20;
// At most 20 × 50 ms = 1 s of waiting; after that the notice is returned whether it is on screen
// or not.
constexpr int kNoticeWaitMs = 50;

// One row per notice event code: values says how the event's rawCode and value fill the caption
// format, and severity and message go to the box.
struct Notice {
  int code;
  int caption;  // language format, 0 for the default caption
  enum Values { None, ChannelTarget, RawAndValue, Raw } values;
  int severity;
  int message;
};
constexpr int kDeviceCaption = 195;
constexpr int kDriveCaption = 200;
// Rows are found by a linear search that stops at the first match, so their order does not matter,
// and a code listed twice would only ever use its first row.
constexpr Notice kNotices[] = {
    {27501, kDeviceCaption, Notice::ChannelTarget, 0, 30},
    {27502, kDeviceCaption, Notice::ChannelTarget, 0, 31},
    {27512, kDeviceCaption, Notice::ChannelTarget, 0, 31},
    {27503, kDeviceCaption, Notice::RawAndValue, 3, 32},
    {27504, kDeviceCaption, Notice::RawAndValue, 3, 33},
    {27505, kDriveCaption, Notice::Raw, 3, 35},
    {27506, kDriveCaption, Notice::Raw, 3, 36},
    {27507, 0, Notice::None, 3, 40},
    {27508, 0, Notice::None, 3, 41},
    {27509, 0, Notice::None, 3, 44},
    {27510, kDeviceCaption, Notice::RawAndValue, 3, 48},
    {27511, kDeviceCaption, Notice::ChannelTarget, 0, 51},
    {27513, kDriveCaption, Notice::Raw, 3, 73},
    {27514, kDeviceCaption, Notice::RawAndValue, 0, 83},
    {27515, kDeviceCaption, Notice::RawAndValue, 0, 85},
    {27516, kDeviceCaption, Notice::RawAndValue, 0, 84},
    {27517, kDriveCaption, Notice::Raw, 2, 91},
    {27518, kDriveCaption, Notice::Raw, 2, 92},
};
// The codes from 27541 to 27550, both included, show no box; they only redisplay the front window.
constexpr int kRedrawOnlyFirst = 27541;
constexpr int kRedrawOnlyLast = 27550;
// These limits go to kit::Utf8Prefix, which sets how far each formatted string is cut.
constexpr std::size_t kMaxNoticeCaption = 64;

constexpr int kConfirmFormat = 402;
constexpr int kConfirmQuestion = 403;
constexpr std::size_t kMaxConfirmText = 128;
constexpr std::size_t kMaxConfirmCaption = 79;

// Calls the front window's Event directly, so the redraw happens now and does not wait on the
// queue; does nothing when no window is open.
void redisplay_front(RaidWindowManager* windows) {
  if (kit::UIW_WINDOW* front = windows->First()) front->Event(kit::KitEvent(kit::S_REDISPLAY));
}

}  // namespace

// Enabling undoes both forms of disabling (it clears the flag and the greyed status), then calls
// FlagsChanged and Redisplay. Disabling changes only one form and redisplays nothing here.
void enable_item(kit::UIW_WINDOW* window, std::string_view name, bool enable, bool non_selectable_form) {
  kit::UI_WINDOW_OBJECT* object = window != nullptr ? window->Find(name) : nullptr;
  if (object == nullptr) return;
  if (enable) {
    object->SetObjectFlags(object->ObjectFlags() & ~kit::WOF_NON_SELECTABLE);
    object->ClearStatus(kit::WOS_GREYED);
    object->FlagsChanged();
    object->Redisplay();
  } else if (non_selectable_form) {
    object->SetObjectFlags(object->ObjectFlags() | kit::WOF_NON_SELECTABLE);
  } else {
    object->AddStatus(kit::WOS_GREYED);
  }
}

// The bitmap is moved into the object only when both the default screen file and the named bitmap
// exist; the redisplay happens either way when asked.
void load_screen_bitmap(kit::UI_WINDOW_OBJECT* object, std::string_view bitmap_name, bool redisplay) {
  if (object == nullptr) return;
  if (const kit::ScreenFile* file = kit::DefaultScreenFile()) {
    if (std::optional<kit::KitBitmap> bitmap = file->ReadBitmap(bitmap_name)) object->SetBitmap(std::move(*bitmap));
  }
  if (redisplay) object->Redisplay();
}

std::unique_ptr<kit::UIW_WINDOW> show_start_window(int text) {
  RaidWindowManager* windows = TheWindowManager;
  if (windows == nullptr) return nullptr;
  // The returned unique_ptr owns the window, while the manager is given only its raw pointer.
  auto notice = std::make_unique<kit::UIW_WINDOW>("START_WINDOW");
  if (kit::UI_WINDOW_OBJECT* message = notice->Find("MESSAGE")) {
    // Kind 4 gives the message the magenta prompt palette.
    set_palette_map(message, 4);
    message->SetText(windows->String(text));
  }
  windows->Center(notice.get());
  windows->Add(notice.get());
  // The caller waits on the adapter next, while nothing is painted: the notice is on the
  // screen first. The window system's answer is waited for a little at most.
  kit::Backend& backend = kit::CurrentBackend();
  // The loop also stops at once while the window has no peer, because there is then nothing on
  // screen to wait for.
  for (int wait = 0; wait < kNoticeWaits && notice->GetPeer() != nullptr && !notice->GetPeer()->OnScreen(); ++wait) {
    backend.WaitForInput(kNoticeWaitMs);
  }
  return notice;
}

void set_palette_map(kit::UI_WINDOW_OBJECT* object, int kind) {
  switch (kind) {
    case 1: case 4:
      object->SetPaletteMap(kMagentaPrompts);
      break;
    case 2: case 3: case 6: case 7:
      object->SetPaletteMap(kBluePrompts);
      break;
    default:
      break;
  }
}

// Counts every child that Children() yields, not only the ones recoloured. A prompt or text child
// is recoloured when "RAID_PRM_" occurs anywhere in its name.
int apply_prompt_palettes(kit::UIW_WINDOW* window) {
  int looked_at = 0;
  for (kit::UI_WINDOW_OBJECT* child : window->Children()) {
    ++looked_at;
    const bool prompt = child->Kind() == kit::ID_PROMPT || child->Kind() == kit::ID_TEXT;
    if (prompt && child->Name().find("RAID_PRM_") != std::string::npos) set_palette_map(child, 4);
  }
  return looked_at;
}

// Must stay in step with show_adapter_notice: it checks the same redraw-only range first, then the
// same table.
bool is_adapter_notice(const kit::KitEvent& event) {
  if (event.type >= kRedrawOnlyFirst && event.type <= kRedrawOnlyLast) return true;
  return std::any_of(std::begin(kNotices), std::end(kNotices), [&](const Notice& notice) { return notice.code == event.type; });
}

void show_adapter_notice(RaidWindowManager* windows, const kit::KitEvent& event) {
  if (event.type >= kRedrawOnlyFirst && event.type <= kRedrawOnlyLast) {
    redisplay_front(windows);
    return;
  }
  for (const Notice& notice : kNotices) {
    if (notice.code != event.type) continue;
    std::string caption;
    if (notice.caption != 0) {
      const std::string format = windows->String(notice.caption);
      switch (notice.values) {
        case Notice::ChannelTarget:
          // Worked example: rawCode 37 fills the format with 2 (37 / 16) and 5 (37 % 16).
          caption = kit::Sprintf(format, {event.rawCode / 16, event.rawCode % 16});
          break;
        case Notice::RawAndValue:
          caption = kit::Sprintf(format, {event.rawCode, event.value});
          break;
        case Notice::Raw:
          caption = kit::Sprintf(format, {event.rawCode});
          break;
        case Notice::None:
          break;
      }
      // The cut comes after formatting, so long arguments cannot push the caption past
      // kMaxNoticeCaption.
      caption.resize(kit::Utf8Prefix(caption, kMaxNoticeCaption));
    }
    // caption lives until the end of this loop body, which covers both box calls below that use
    // its c_str().
    const char* shown_caption = notice.caption != 0 ? caption.c_str() : nullptr;
    // With no text, the box shows the row's message id. With text, the language string message + 1
    // comes first and the event's text second.
    if (event.text.empty()) {
      message_box_id(windows, shown_caption, notice.severity, ANSWER_OK, 0, notice.message);
    } else {
      // A notice that names a file: the message, then the file and what stands in its place.
      const std::string first = windows->String(notice.message + 1);
      message_box_text(windows, shown_caption, notice.severity, ANSWER_OK, 0, first.c_str(), event.text.c_str());
    }
    redisplay_front(windows);
    return;
  }
}

// The strings come through TheWindowManager, which must not be null. window only supplies the
// owner handle (0 when null). The text is the formatted subject, a newline and the question, cut
// to kMaxConfirmText.
int confirm_box(kit::UIW_WINDOW* window, const char* subject, const char* caption) {
  kit::MessageBoxRequest request;
  request.owner = window != nullptr ? window->Handle() : 0;
  request.text = kit::Sprintf(TheWindowManager->String(kConfirmFormat), {subject}) + "\n" +
                 TheWindowManager->String(kConfirmQuestion);
  request.text.resize(kit::Utf8Prefix(request.text, kMaxConfirmText));
  request.caption = caption != nullptr ? caption : "";
  request.caption.resize(kit::Utf8Prefix(request.caption, kMaxConfirmCaption));
  request.buttons = kit::MessageButtons::OkCancel;
  request.icon = kit::MessageIcon::Exclamation;
  request.defaultButton = 1;
  kit::MessageBoxService* boxes = kit::CurrentBackend().GetServices().messageBox;
  // A missing message-box service, or any answer other than Ok, gives ANSWER_CANCEL.
  return boxes != nullptr && boxes->Show(request) == kit::MessageAnswer::Ok ? ANSWER_OK : ANSWER_CANCEL;
}

// window only chooses which path runs; it is not used otherwise.
void close_session(kit::UIW_WINDOW* window) {
  if (window != nullptr) {
    if (TheServerList != nullptr) TheServerList->Close();
  } else {
    CloseLocalLayer();
  }
  // Nulling the handle after closing it makes a second call skip CloseHandle instead of closing
  // the handle twice.
  if (ConsoleInstanceHandle != nullptr) {
    CloseHandle(ConsoleInstanceHandle);
    ConsoleInstanceHandle = nullptr;
  }
}
