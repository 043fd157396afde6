/*
 * Draws the status strip as an owner-drawn object. SetText stores a cell's text and repaints.
 * Event places the strip on the parent's bottom edge at creation and at each resize, and routes
 * paints to DrawItem. DrawItem fills the strip grey and draws one or two sunken cells with their
 * text in a bold font.
 */
#include "console/ui/status_bar.h"

#include "console/ui/draw_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/display.h"

namespace {
constexpr kit::Rgb kGrey = kit::FromColorRef(0xC0C0C0);
constexpr kit::Rgb kButtonShadow = kit::FromColorRef(0x808080);
constexpr kit::Rgb kWhite{255, 255, 255};
constexpr kit::FontSpec kStatusFont{"MS Sans Serif", 10, 700, false};
}  // namespace

void draw_cell_frame(kit::Dc& dc, int left, int top, int right, int bottom) {
  // The shadow runs up the left and along the top; the white runs down the right and back along
  // the bottom to left - 1, closing the corner.
  dc.Line(left, bottom - 1, left, top, kButtonShadow);
  dc.Line(left, top, right, top, kButtonShadow);
  dc.Line(right, top, right, bottom, kWhite);
  dc.Line(right, bottom, left - 1, bottom, kWhite);
}

StatusBar::StatusBar(int kind, int percent)
    : kit::UI_WINDOW_OBJECT(kit::ID_CUSTOM), oneCell_(kind == 1), percent_(percent) {
  SetNumberId(STATUS_BAR_ID);
  SetName(STATUS_BAR_NAME);
  // Owner-drawn, so the painting falls to DrawItem.
  SetStatus(Status() | kit::WOS_OWNERDRAW);
}

void StatusBar::SetText(const char* text, int cell) {
  std::string& slot = cell == 1 ? first_ : second_;
  slot = text != nullptr && text[0] != '\0' ? text : " ";
  Redisplay();
}

void* StatusBar::Information(int request, void* data) {
  // Text requests return their data untouched instead of reaching the base, so the texts change
  // only through SetText.
  if (request == kit::I_GET_TEXT || request == kit::I_SET_TEXT) return data;
  return kit::UI_WINDOW_OBJECT::Information(request, data);
}

void StatusBar::PlaceOnParentBottom() {
  const kit::UI_WINDOW_OBJECT* parent = Parent();
  if (parent == nullptr || parent->GetPeer() == nullptr) return;
  const kit::Region client = parent->GetPeer()->ClientRect();
  const int cell_height = kit::CurrentBackend().GetDisplay().CellHeight();
  kit::Region region = client;
  region.left -= 1;
  region.right += 1;
  // Example: a client bottom of 400 and a cell height of 16 give a strip from 386 to 401, one
  // pixel past the client edge.
  region.top = client.bottom - cell_height + 2;
  region.bottom = client.bottom + 1;
  SetRegion(region);
  // Children placed for a larger window (the trees keep their place) must not hide the bar
  // when the window shrinks.
  if (GetPeer() != nullptr) GetPeer()->Raise();
}

int StatusBar::Event(const kit::KitEvent& event) {
  if (event.type == kit::E_RAW && event.message.message == kit::WM_CREATE) {
    if (kit::CursorService* cursor = kit::CurrentBackend().GetServices().cursor) {
      // Sets the class cursor of the bar's own window at creation, then lets the base handle the
      // message.
      cursor->SetClassCursor(event.message.window, kit::CursorShape::None);
    }
    return kit::UI_WINDOW_OBJECT::Event(event);
  }
  if (event.type == kit::S_CREATE || event.type == kit::S_PARENT_SIZED) {
    // The base handles the creation or the parent's resize first, and only then does the bar place
    // itself.
    const int answer = kit::UI_WINDOW_OBJECT::Event(event);
    PlaceOnParentBottom();
    return answer;
  }
  // The kit's redisplay drops what was drawn outside a paint, then draws; the peer's paint
  // calls DrawItem alone, as asking for another paint from there would never end.
  if (event.type == kit::S_REDISPLAY && GetPeer() != nullptr) GetPeer()->Invalidate(false);
  if (int answer = 0; owner_drawn_paint(*this, event, answer)) return answer;
  return kit::UI_WINDOW_OBJECT::Event(event);
}

int StatusBar::DrawItem(const kit::KitEvent&, int) {
  const kit::Region client{0, 0, GetRegion().Width() - 1, GetRegion().Height() - 1};
  const int cell_width = kit::CurrentBackend().GetDisplay().CellWidth();
  auto dc = kit::CurrentBackend().GetDc(Handle());
  dc->FillRect(client, kGrey);

  kit::Region first{client.left + cell_width, client.top + 1, 0, client.bottom - 2};
  // The width is divided by 100 before the multiplication, which drops the remainder: a client
  // width of 650 at 60 percent ends the first cell at 60 × 6 − 1 = 359.
  first.right = oneCell_ ? client.right - cell_width : percent_ * (client.Width() / 100) - 1;
  draw_cell_frame(*dc, first.left, first.top, first.right, first.bottom);
  const kit::Region first_text{first.left + 1, first.top + 1, first.right - 1, first.bottom - 1};
  dc->SetFont(kStatusFont);
  dc->DrawText(first_text, first_, kit::DT_SINGLELINE | kit::DT_VCENTER | kit::DT_LEFT, kit::Rgb{});

  if (!oneCell_) {
    // The second cell starts 11 pixels right of the first text's edge and stops one cell width
    // short of the right, as the single cell does in the one-cell bar.
    const kit::Region second{first_text.right + 11, first.top, client.right - cell_width, first.bottom};
    draw_cell_frame(*dc, second.left, second.top, second.right, second.bottom);
    const kit::Region second_text{second.left + 1, second.top, second.right - 1, second.bottom};
    dc->DrawText(second_text, second_, kit::DT_SINGLELINE | kit::DT_VCENTER | kit::DT_LEFT, kit::Rgb{});
  }
  return 1;
}
