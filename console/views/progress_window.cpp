/*
 * Draws an operation's progress as a bar centred in an MDI child window. A button below the bar
 * either asks to abort the operation or, for a reconstruction, opens a details window.
 * progress_bar_layout derives the bar, its filled part and its per-cent text from the client area,
 * and painting and button placement both use it, so the two agree. AskAbort leads to ConfirmAbort,
 * which sets abortRequested_ and greys the button; AbortRefused undoes both. The details window
 * lists the present and desired layouts from the global reconstruction record and the view's
 * current logical drive.
 */
#include "console/views/progress_window.h"

#include <memory>

#include "adapter/trc_opcodes.h"
#include "console/access/config_records.h"
#include "console/access/engine_globals.h"
#include "console/config/config_model.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/operation_host.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/button.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"

namespace {

constexpr int kLdTitle = 200;
constexpr int kDriveTitle = 211;
constexpr int kDetailsButton = 412;
constexpr int kAbortButton = 413;
constexpr int kChannelText = 496;
constexpr int kTargetText = 676;
constexpr int kLevelLine = 414;
constexpr int kStripe512 = 415;
constexpr int kStripeKb = 432;
constexpr int kPresentHeading = 433;
constexpr int kModeLines[] = {434, 435, 436};
constexpr int kNoDriveAdded = 437;
constexpr int kAbortRefusedViewOnly = 46;
constexpr int kMigrationHelpContext = 46;
constexpr std::uint32_t kProgressObjectFlags = 0x1000;
constexpr std::uint32_t kListLineFlags = 0x804;
constexpr std::size_t kSideTextLimit = 29;
// Between the bar and the button below it, as in the window's screen-file layout.
constexpr int kButtonGap = 17;

// The bar's palettes: frame and empty part, light and dark edge, filled part, per-cent text.
constexpr kit::Palette palette(std::uint32_t attribute, std::uint32_t pattern, std::uint32_t fg, std::uint32_t bg) {
  return kit::Palette{176, attribute, 0x88, pattern, fg, bg, 1, 1, 3, 3};
}
constexpr kit::Palette kFramePalette = palette(0x70, kit::PTN_SOLID_FILL, 0, 7);
constexpr kit::Palette kLightEdge = palette(0xFF, kit::PTN_SOLID_FILL, 15, 15);
constexpr kit::Palette kDarkEdge = palette(0x88, kit::PTN_SOLID_FILL, 8, 8);
constexpr kit::Palette kFillPalette = palette(0xFC, kit::PTN_SOLID_FILL, 9, 9);
constexpr kit::Palette kTextPalette = palette(0xF7, kit::PTN_SYMBOL_FILL, 8, 0);

// Offsets of the reconstruction record.
constexpr int kRecMode = 0, kRecLd = 1, kRecCount = 2, kRecDrives = 3, kRecLevel = 36;
// A record's drive count is capped at this, so at most 32 bytes are read from offset 3.
constexpr int kRecMaxDrives = 32;

std::string limited(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

void add_lines(kit::UI_WINDOW_OBJECT* list, const std::vector<std::string>& lines) {
  if (list == nullptr) return;
  for (const std::string& line : lines) list->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, line, 0, kListLineFlags));
}

}  // namespace

ProgressBarLayout progress_bar_layout(const kit::Region& area, int progress) {
  ProgressBarLayout out;
  // For the area {0, 0, 399, 199}, height 200 and width 399 give a bar from x 79 to 320 and from y
  // 80 to 108. The bar is always 28 pixels tall, a fifth of the width in from each side.
  const int height = area.bottom - area.top + 1;
  const int width = area.right - area.left;
  out.bar.left = area.left + width / 5;
  out.bar.right = area.right - width / 5;
  out.bar.top = area.top + height / 2 - 20;
  out.bar.bottom = out.bar.top + 28;
  // Clamped to 0..100, so 150 draws a full bar and -5 an empty one.
  out.percent = progress > 99 ? 100 : progress < 1 ? 0 : progress;
  const kit::Region& b = out.bar;
  // The fill sits 4 pixels inside the bar. With the bar above, 50 per cent ends it at 79 + 50 *
  // 237 / 100 = 197. At 2 per cent it ends at 83, which does not pass its left edge, so DrawItem
  // draws no fill.
  out.fill = kit::Region{b.left + 4, b.top + 4, b.left + out.percent * (b.right - b.left - 4) / 100, b.bottom - 4};
  out.text = std::to_string(out.percent) + "%";
  // The text starts about 4 pixels per character left of the centre: "50%" starts at 79 + 120 - 12
  // = 187.
  out.textX = b.left + (b.right - b.left) / 2 - 4 * static_cast<int>(out.text.size());
  out.textY = b.top + 6;
  return out;
}

ProgressWindow::ProgressWindow(const char* name, int number, bool logical_drive, bool reconstruction)
    : kit::UIW_WINDOW(name), number_(number), reconstruction_(reconstruction ? 1 : 0) {
  SetObjectFlags(ObjectFlags() | kProgressObjectFlags);
  SetAdvancedFlags(AdvancedFlags() | kit::WOAF_NO_DESTROY);  // the flows delete it, never the kit
  AddStatus(kit::WOS_OWNERDRAW | kit::WOS_MDI_CHILD);
  if (TheWindowManager != nullptr) TheWindowManager->Center(this);
  if (logical_drive) {
    // For a logical drive, the number is shown in the title and the window is named LD_PROG_ with
    // that number.
    Information(kit::I_SET_TEXT, const_cast<char*>(kit::Sprintf(view_text(kLdTitle), {number}).c_str()));
    SetName(kit::Sprintf("LD_PROG_%d", {number}));
  } else {
    // For a physical drive, the number packs the address as channel * TARGETS_PER_CHANNEL +
    // target. Both side texts are cut to 29 characters.
    const int channel = number / TARGETS_PER_CHANNEL, target = number % TARGETS_PER_CHANNEL;
    channelText_ = limited(kit::Sprintf(view_text(kChannelText), {channel}), kSideTextLimit);
    targetText_ = limited(kit::Sprintf(view_text(kTargetText), {target}), kSideTextLimit);
    Information(kit::I_SET_TEXT, const_cast<char*>(kit::Sprintf(view_text(kDriveTitle), {channel, target}).c_str()));
    SetName(kit::Sprintf("PD_PROG_%d", {number}));
  }
  if (kit::UI_WINDOW_OBJECT* button = Find("ABORT_BUTTON")) {
    // The same button reads as details for a reconstruction and as abort otherwise, and Event
    // routes a press on it the same way.
    button->SetText(view_text(reconstruction ? kDetailsButton : kAbortButton));
  }
}

ProgressWindow::~ProgressWindow() {
  // The details window is removed and deleted together with this window, so its pointer back does
  // not outlive it.
  CloseDetails();
}

void ProgressWindow::SetProgress(int percent) {
  // The value is stored unclamped; the layout clamps it when painting.
  progress_ = percent;
  if (kit::Peer* peer = GetPeer()) peer->Invalidate(true);
}

void ProgressWindow::CloseDetails() {
  if (details_ == nullptr) return;
  ReconstructionWindow* details = details_;
  // Cleared before the delete, so the link is already gone while the details window is being
  // destroyed.
  details_ = nullptr;
  if (TheWindowManager != nullptr) TheWindowManager->Subtract(details);
  // At once: the details point back at this window, which may go before a waiting deletion.
  delete details;
}

void ProgressWindow::OpenDetails() {
  // A second press brings the open details window forward instead of making another.
  if (details_ != nullptr) {
    if (TheWindowManager != nullptr) TheWindowManager->MakeActive(details_);
    return;
  }
  details_ = new ReconstructionWindow(RECONSTRUCTION_DETAILS_WINDOW, this);
  if (TheWindowManager != nullptr) TheWindowManager->Add(details_);
}

void ProgressWindow::AskAbort() {
  if (abortConfirmed_) return;  // a second press (or a queued one) asks nothing more
  if (AccessMode == TRC_ACCESS_VIEW_ONLY) {
    message_box_id(TheWindowManager, nullptr, 3, ANSWER_OK, 0, kAbortRefusedViewOnly);
    return;
  }
  const std::string subject = view_text(kAbortButton);
  // The console goes on while the box is open: when the operation ends meanwhile, this window
  // goes, and the box answers Cancel (its deletion waits until the box has returned).
  if (confirm_box(this, subject.c_str(), Text().c_str()) == ANSWER_CANCEL) return;
  ConfirmAbort();
}

void ProgressWindow::ConfirmAbort() {
  if (abortConfirmed_) return;  // the abort asked for before has not been answered yet
  abortConfirmed_ = true;
  // Sets the abort request; AbortRefused clears it together with abortConfirmed_ and re-enables
  // the button, so the user can ask again.
  abortRequested_ = 1;
  SetAbortSelectable(false);
}

void ProgressWindow::AbortRefused() {
  abortConfirmed_ = false;
  abortRequested_ = 0;
  SetAbortSelectable(true);
}

void ProgressWindow::SetAbortSelectable(bool selectable) {
  kit::UI_WINDOW_OBJECT* button = Find("ABORT_BUTTON");
  if (button == nullptr) return;
  const std::uint32_t flags = button->ObjectFlags();
  // Only the WOF_NON_SELECTABLE bit changes, and FlagsChanged is then called on the button.
  button->SetObjectFlags(selectable ? flags & ~kit::WOF_NON_SELECTABLE : flags | kit::WOF_NON_SELECTABLE);
  button->FlagsChanged();
}

int ProgressWindow::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case ANSWER_CANCEL:  // the ABORT_BUTTON
      if (reconstruction_ != 0) OpenDetails();
      else AskAbort();
      return event.type;
    case kit::S_MDI_PLACED:
    case kit::S_SHOWN:
    case kit::S_MOVED:
    case kit::S_PARENT_SIZED: {
      // The base class handles the placing or sizing first, so PlaceButtonBelowBar reads the new
      // client rectangle. The whole window is then invalidated to repaint the bar in its new
      // place.
      const int answer = kit::UIW_WINDOW::Event(event);
      PlaceButtonBelowBar();
      if (kit::Peer* peer = GetPeer()) peer->Invalidate(true);
      return answer;
    }
    case kit::S_REMOVED:
    case kit::S_CLOSE:
      // Details close before the base class sees the event. The S_CREATE that follows goes
      // straight to the base class, so the SetCloseEnabled call of the S_CREATE case below does
      // not run for it.
      if (reconstruction_ != 0) CloseDetails();
      kit::UIW_WINDOW::Event(event);
      return kit::UIW_WINDOW::Event(kit::KitEvent(kit::S_CREATE));
    case kit::S_CREATE: {
      const int answer = kit::UIW_WINDOW::Event(event);
      SetCloseEnabled(false);
      return answer;
    }
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}

void ProgressWindow::PlaceButtonBelowBar() {
  kit::Peer* peer = GetPeer();
  kit::UI_WINDOW_OBJECT* button = Find("ABORT_BUTTON");
  if (peer == nullptr || button == nullptr) return;
  // The bar stays in the middle of the window, whatever its size: the button follows it, so
  // that in a window taller than its screen-file size (a tile) it never covers the bar.
  const kit::Region area = peer->ClientRect();
  const ProgressBarLayout layout = progress_bar_layout(area, progress_);
  const kit::Region old = button->GetRegion();
  // With the example layout, the button's top is 108 + 17 = 125, and its left centres its current
  // width in the client area.
  const int left = (area.Width() - old.Width()) / 2;
  const int top = layout.bar.bottom + kButtonGap;
  // An unchanged place returns without SetRegion, since this runs at every show, move and resize.
  if (old.left == left && old.top == top) return;
  button->SetRegion(kit::Region{left, top, left + old.Width() - 1, top + old.Height() - 1});
}

int ProgressWindow::DrawItem(const kit::KitEvent& event, int code) {
  // Without a peer, the area is the window's own size from the origin; with one, it is the peer's
  // client rectangle.
  kit::Region area{0, 0, GetRegion().right - GetRegion().left, GetRegion().bottom - GetRegion().top};
  if (kit::Peer* peer = GetPeer()) area = peer->ClientRect();
  const ProgressBarLayout layout = progress_bar_layout(area, progress_);
  barRegion_ = layout.bar;
  // The base class draws the window's items first, and the bar is drawn over them.
  kit::UIW_WINDOW::DrawItem(event, code);
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  const kit::NativeWindow window = Handle();
  const kit::Region& b = layout.bar;
  display.BeginDraw(window, area);
  display.Rectangle(window, b, kFramePalette, 2, true);
  // Dark lines on the top and left and light lines on the bottom and right, 4 pixels inside the
  // frame, give the bar a sunken edge.
  display.Line(window, b.left + 4, b.top + 4, b.right - 4, b.top + 4, kDarkEdge, 1);
  display.Line(window, b.left + 4, b.top + 4, b.left + 4, b.bottom - 4, kDarkEdge, 1);
  display.Line(window, b.left + 4, b.bottom - 4, b.right - 4, b.bottom - 4, kLightEdge, 1);
  display.Line(window, b.right - 4, b.top + 4, b.right - 4, b.bottom - 4, kLightEdge, 1);
  if (layout.fill.right > layout.fill.left) display.Rectangle(window, layout.fill, kFillPalette, 2, true);
  display.Text(window, layout.textX, layout.textY, layout.text, kTextPalette, false, true);
  display.EndDraw(window);
  return 1;
}

std::string stripe_line(int stripe_code) {
  if (stripe_code == 1) return view_text(kStripe512);
  // Codes 2 to 9 fill the KB format with 1 << (code - 2): code 2 gives 1, 5 gives 8, and 9 gives
  // 128.
  if (stripe_code >= 2 && stripe_code <= 9) return kit::Sprintf(view_text(kStripeKb), {1 << (stripe_code - 2)});
  return {};  // a code the adapter never reports: no stripe line
}

void present_layout_lines(const LdRecord& ld, std::vector<std::string>& lines) {
  lines.push_back(kit::Sprintf(view_text(kLevelLine), {ld.raid_level}));
  // Only the low 7 bits of the stripe field form the stripe code.
  lines.push_back(stripe_line(ld.stripe & 0x7F));
  lines.push_back(view_text(kPresentHeading));
  lines.emplace_back(" ");
  const std::string drive = view_text(kDriveTitle);
  // Drives are listed span by span and, within a span, by arm, skipping arms with fewer spans.
  // Each byte fills the drive format with its low nibble first, then its high nibble.
  for (int span = 0; span < MAX_SPANS; ++span) {
    for (int arm = 0; arm < ld.arms && arm < MAX_ARMS && span < ld.arm[arm].span_count; ++arm) {
      const std::uint8_t d = ld.arm[arm].drive[span];
      lines.push_back(kit::Sprintf(drive, {d & 0x0F, d >> 4}));
    }
  }
}

void desired_layout_lines(const std::uint8_t* record, int stripe_code, std::vector<std::string>& lines) {
  const int mode = record[kRecMode];
  lines.push_back(kit::Sprintf(view_text(kLevelLine), {record[kRecLevel]}));
  lines.push_back(stripe_line(stripe_code));
  // Modes 0 to 2 pick one of the three texts; any other mode leaves an empty line.
  lines.push_back(mode >= 0 && mode <= 2 ? view_text(kModeLines[mode]) : std::string());
  lines.emplace_back(" ");
  const int count = record[kRecCount] < kRecMaxDrives ? record[kRecCount] : kRecMaxDrives;
  if (count == 0) lines.push_back(view_text(kNoDriveAdded));
  const std::string drive = view_text(kDriveTitle);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t d = record[kRecDrives + i];
    // Here the high nibble fills the format first, then the low nibble.
    lines.push_back(kit::Sprintf(drive, {d >> 4, d & 0x0F}));
  }
}

ReconstructionWindow::ReconstructionWindow(const char* name, ProgressWindow* progress)
    : kit::UIW_WINDOW(name), progress_(progress) {
  if (TheWindowManager != nullptr) TheWindowManager->Center(this);
  apply_prompt_palettes(this);
  const std::uint8_t* record = ReconstructionRecord;
  const int ld = record[kRecLd];
  const int mode = record[kRecMode];
  set_field_text(*this, "LDNO", kit::Sprintf("%d", {ld}));
  // A mode outside the table's range leaves the field empty rather than indexing past it.
  set_field_text(*this, "MODE", mode >= 0 && mode < RECONSTRUCTION_MODE_COUNT ? ReconstructionModeTexts[mode] : "");
  set_field_text(*this, "PHY_NO", kit::Sprintf("%d", {record[kRecCount]}));
  std::vector<std::string> present, desired;
  OperationHost* host = operation_host();
  AdapterView* view = host != nullptr ? host->View() : nullptr;
  // Without an operation host's view, or for a drive number out of range, both lists stay empty.
  // The desired stripe line uses the present drive's stripe code.
  if (view != nullptr && ld < MAX_LOGICAL_DRIVES) {
    const LdRecord& present_ld = view->model().current().ld[ld];
    present_layout_lines(present_ld, present);
    desired_layout_lines(record, present_ld.stripe & 0x7F, desired);
  }
  add_lines(Find("PRESENT_LIST"), present);
  add_lines(Find("DESIRED_LIST"), desired);
}

ReconstructionWindow::~ReconstructionWindow() {
  // It forgets itself only when the progress window still names it as its details, so a progress
  // window linked to other details keeps them.
  if (progress_ != nullptr && progress_->Details() == this) progress_->ForgetDetails();
}

int ReconstructionWindow::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case kit::L_HELP:
      show_help_topic(MAIN_HELP_FILE, kMigrationHelpContext);
      return event.type;
    case ANSWER_OK: {
      if (progress_ != nullptr && progress_->Details() == this) progress_->ForgetDetails();
      // progress_ is nulled before closing, so the destructor does not touch the progress window
      // again. The close is posted to this window with Put, not handled here.
      progress_ = nullptr;
      kit::KitEvent close(kit::S_CLOSE);
      close.target = this;
      Put(close);
      return event.type;
    }
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}
