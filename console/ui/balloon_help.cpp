/*
 * Shows short help texts for tool-bar buttons. A HelpButton passes mouse moves to its owner's
 * BalloonHelp and hides the balloon on a left press. Track records the button and its text and
 * captures the mouse, so moves keep arriving after the pointer leaves the button. The owner's
 * timer calls Tick, which creates the BalloonWindow on its first call, counts ticks while a text
 * is pending, shows the balloon at kShowTick and hides it at kHideTick. Show places the window
 * just below the button in the owner's client coordinates, and Dismiss hides it and gives up the
 * capture.
 */
#include "console/ui/balloon_help.h"

#include "console/ui/draw_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/display.h"
#include "platform/kit/window.h"
#include "platform/kit/window_manager.h"

std::int32_t BalloonHelpOn = 1;

namespace {

constexpr std::uint32_t kHelpButtonFlags = 0x220;
constexpr std::uint32_t kHelpButtonObjectFlags = 0x41;
constexpr int kBalloonWidth = 150;
constexpr int kBalloonHeight = 20;
constexpr int kBalloonOffset = 10;
constexpr int kBalloonMargin = 50;
constexpr int kCrossHatch = 5;
constexpr kit::Rgb kYellow{255, 255, 0};
constexpr kit::Rgb kBlack{};

kit::CursorService* cursor_service() { return kit::CurrentBackend().GetServices().cursor; }

}  // namespace

// --- HelpButton ---

HelpButton::HelpButton(int left, int top, int width, int value, std::string_view bitmap, std::string_view objectName,
                       std::string_view helpText, HelpButtonOwner* owner)
    : kit::UIW_BUTTON(left, top, width, "", kHelpButtonFlags,
                      kHelpButtonObjectFlags | (value == 0 ? kit::WOF_NON_SELECTABLE : 0u), nullptr, value,
                      std::string(bitmap)),
      helpText_(helpText.substr(0, kMaxHelpText)),
      owner_(owner) {
  SetName(std::string(objectName));
}

int HelpButton::Event(const kit::KitEvent& event) {
  // Only raw messages with an owner are looked at, and every event still reaches the base button's
  // handler below.
  if (event.type == kit::E_RAW && owner_ != nullptr) {
    if (event.message.message == kit::WM_MOUSEMOVE && BalloonHelpOn != 0) {
      // A null Balloon() makes the move count for nothing.
      if (BalloonHelp* balloon = owner_->Balloon()) balloon->Track(this, helpText_);
    } else if (event.message.message == kit::WM_LBUTTONDOWN) {
      owner_->HideBalloon();
    }
  }
  return kit::UIW_BUTTON::Event(event);
}

// --- BalloonWindow ---

BalloonWindow::BalloonWindow() : kit::UI_WINDOW_OBJECT(kit::ID_CUSTOM, kit::Region{0, 0, kBalloonWidth - 1, kBalloonHeight - 1}) {
  SetName(kTitle);
  SetStatus(Status() | kit::WOS_OWNERDRAW | kit::WOS_NON_CURRENT);
}

void BalloonWindow::SetVisible(bool visible) {
  // The flag is kept even without a peer, so that S_CREATE can apply it once the peer exists.
  visible_ = visible;
  if (kit::Peer* peer = GetPeer()) peer->Show(visible ? kit::ShowCommand::Show : kit::ShowCommand::Hide);
}

int BalloonWindow::Event(const kit::KitEvent& event) {
  if (event.type == kit::S_CREATE) {
    // The peer exists only after the base class has handled S_CREATE, so the stored visibility is
    // applied afterwards.
    const int answer = kit::UI_WINDOW_OBJECT::Event(event);
    SetVisible(visible_);
    return answer;
  }
  // The kit's redisplay drops what was drawn outside a paint, then draws; the peer's paint
  // calls DrawItem alone, as asking for another paint from there would never end.
  if (event.type == kit::S_REDISPLAY && GetPeer() != nullptr) GetPeer()->Invalidate(false);
  if (int answer = 0; owner_drawn_paint(*this, event, answer)) return answer;
  return kit::UI_WINDOW_OBJECT::Event(event);
}

int BalloonWindow::DrawItem(const kit::KitEvent&, int) {
  // Inclusive coordinates: a 150 by 20 window gives 0..149 by 0..19, and the four lines below
  // trace that border over the hatch.
  const kit::Region client{0, 0, GetRegion().Width() - 1, GetRegion().Height() - 1};
  auto dc = kit::CurrentBackend().GetDc(Handle());
  dc->FillRect(client, kit::Rgb{255, 255, 255});
  dc->HatchRect(client, kCrossHatch, kYellow);
  dc->Line(client.left, client.top, client.right, client.top, kBlack);
  dc->Line(client.right, client.top, client.right, client.bottom, kBlack);
  dc->Line(client.right, client.bottom, client.left, client.bottom, kBlack);
  dc->Line(client.left, client.bottom, client.left, client.top, kBlack);
  dc->DrawText(client, Text(), kit::DT_SINGLELINE | kit::DT_VCENTER | kit::DT_CENTER, kBlack);
  return 1;
}

// --- BalloonHelp ---

BalloonHelp::BalloonHelp(kit::UIW_WINDOW* owner) : owner_(owner) {}

BalloonHelp::~BalloonHelp() {
  // The object that Subtract returns is deleted here; with no window created yet, nothing is
  // removed.
  if (window_ != nullptr && owner_ != nullptr) delete owner_->Subtract(window_);
}

bool BalloonHelp::OwnerInFront() const {
  const kit::WindowManager* windows = owner_ != nullptr ? owner_->Manager() : nullptr;
  // True only when the owner is its manager's first window, so balloons appear only for the front
  // window.
  return windows != nullptr && windows->First() == owner_;
}

bool BalloonHelp::HoldsCapture(const HelpButton& button) const {
  const kit::CursorService* cursor = cursor_service();
  // Any other captured window, or none, answers false.
  return cursor != nullptr && cursor->Captured() == button.Handle();
}

bool BalloonHelp::CursorInside(const HelpButton& button) const {
  const kit::CursorService* cursor = cursor_service();
  const kit::Peer* peer = button.GetPeer();
  return cursor != nullptr && peer != nullptr && peer->WindowRect().Contains(cursor->CursorPosition());
}

void BalloonHelp::Track(HelpButton* button, std::string_view text) {
  // A null button or an owner behind another window leaves all state unchanged.
  if (button == nullptr || !OwnerInFront()) return;
  if (button != current_) {
    current_ = button;
    text_ = std::string(text);
  } else if (HoldsCapture(*button)) {
    if (!CursorInside(*button)) Dismiss();
    return;
  } else {
    // Same button without the capture: the text is stored again, which restarts the countdown in
    // Tick if Hide has cleared it.
    text_ = std::string(text);
  }
  // The first move only takes the capture and returns; later moves come back through the capture
  // branch above.
  if (!HoldsCapture(*button)) {
    // Holding the capture, the button keeps getting the moves once the mouse has left it.
    if (kit::CursorService* cursor = cursor_service()) cursor->Capture(button->Handle());
    return;
  }
  // Reached only when a newly tracked button already holds the capture.
  if (!CursorInside(*button)) Dismiss();
}

void BalloonHelp::Tick() {
  // The balloon window is created on the first tick and added as a child of the owner.
  if (window_ == nullptr && owner_ != nullptr) window_ = static_cast<BalloonWindow*>(owner_->Add(new BalloonWindow()));
  // Without a pending text nothing counts, so ticks_ stays 0 from Hide until Track sets a text.
  if (!text_) return;
  // Trace: Track sets the text with ticks_ at 0; tick 1 raises it to 1, tick 2 shows and sets 2,
  // ticks 3 to 6 raise it to 6, and tick 7 hides.
  if (ticks_ == kShowTick) {
    ticks_ = kShowTick + 1;
    Show();
  } else if (ticks_ == kHideTick) {
    Hide();
  } else {
    ++ticks_;
  }
}

void BalloonHelp::Show() {
  if (!text_ || current_ == nullptr) return;
  // The pointer may have left, or another window may have come in front, since the text was set;
  // then the balloon is dropped and the capture released.
  if (!CursorInside(*current_) || !OwnerInFront()) {
    Dismiss();
    return;
  }
  const kit::Display& display = kit::CurrentBackend().GetDisplay();
  const int w = display.TextWidth(*text_);
  const int h = display.TextHeight(*text_);
  const kit::Peer* owner_peer = owner_->GetPeer();
  const kit::Peer* button_peer = current_->GetPeer();
  if (owner_peer == nullptr || button_peer == nullptr || window_ == nullptr) return;
  // The button's place relative to the owner's client area, tool bar included.
  const kit::Point origin = owner_peer->ClientToScreen(kit::Point{0, 0});
  const kit::Region button = button_peer->WindowRect();
  // Example: a button rect with left 210 and bottom 60 and a client origin of (200, 30) gives
  // rect_.left 9 and rect_.top 33.
  rect_.left = button.left - origin.x - 1;
  rect_.top = button.bottom - origin.y + 3;
  rect_.right = rect_.left + w + 1;
  rect_.bottom = rect_.top + h + 1;
  const int cursor_x = cursor_service()->CursorPosition().x;
  const int owner_right = owner_peer->WindowRect().right;
  // Example: owner right 600, cursor x 560, text width 80: 600 < 640, so right moves 40 to the
  // left and left follows from it.
  if (owner_right < cursor_x + w) {
    // Near the window's right edge the balloon moves left so that it stays inside.
    rect_.right -= cursor_x + w - owner_right;
    rect_.left = rect_.right - w - 1;
  }
  window_->SetText(*text_);
  // The window starts kBalloonOffset right of rect_.left at rect_.bottom, is the text width plus
  // kBalloonMargin wide and kBalloonHeight tall; rect_ serves only as the anchor and as Rect().
  window_->SetRegion(kit::Region{rect_.left + kBalloonOffset, rect_.bottom, rect_.left + kBalloonOffset + w + kBalloonMargin - 1,
                                 rect_.bottom + kBalloonHeight - 1});
  window_->SetVisible(true);
  shown_ = true;
}

void BalloonHelp::Hide() {
  // Clearing the count and the text makes the next Track start a fresh countdown; a balloon that
  // was never shown only loses its pending text.
  ticks_ = 0;
  if (shown_) {
    if (window_ != nullptr) {
      window_->SetText("");
      window_->SetVisible(false);
    }
    shown_ = false;
  }
  text_.reset();
}

void BalloonHelp::Dismiss() {
  Hide();
  ReleaseMouse();
}

void BalloonHelp::ReleaseMouse() {
  kit::CursorService* cursor = cursor_service();
  // Releases whichever window holds the capture, not only a help button.
  if (cursor != nullptr && cursor->Captured() != 0) cursor->Release();
}
