/*
 * Draws the console's decorations with the kit backend: bevelled frames, sunken boxes, bold
 * captions, hatching over channels the adapter lacks, and resource bitmaps. It also provides a
 * scroll-bar hit test and the paint step shared by owner-drawn windows. draw_3d_frame draws
 * through the Display between BeginDraw and EndDraw, while the other drawing functions take a
 * device context from the backend for the window handle. Apart from its colour constants, the file
 * keeps no state.
 */
#include "console/ui/draw_helpers.h"

#include "console/access/engine_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/window_object.h"

namespace {

constexpr kit::Rgb kBlack{};
constexpr kit::Rgb kWhite{255, 255, 255};
constexpr kit::Rgb kHatchBlue = kit::FromColorRef(0xFF0000);

// A palette with only its foreground set, since display.Line takes its colour from that field.
kit::Palette line_palette(int color) {
  kit::Palette palette;
  palette.foreground = static_cast<std::uint32_t>(color);
  return palette;
}

}  // namespace

void draw_3d_frame(kit::UI_WINDOW_OBJECT* window, const kit::Region& r, bool raised) {
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  const kit::Palette light = line_palette(kit::kWhite);
  const kit::Palette dark = line_palette(kit::kBlack);
  // A raised frame gets white top and left edges and black bottom and right ones; a sunken frame
  // swaps the two palettes.
  const kit::Palette& top_left = raised ? light : dark;
  const kit::Palette& bottom_right = raised ? dark : light;
  const kit::NativeWindow handle = window->Handle();
  // All four lines are drawn between BeginDraw and EndDraw on the same handle and region.
  display.BeginDraw(handle, r);
  display.Line(handle, r.left, r.top, r.right, r.top, top_left);
  display.Line(handle, r.left, r.top, r.left, r.bottom, top_left);
  display.Line(handle, r.left, r.bottom, r.right, r.bottom, bottom_right);
  display.Line(handle, r.right, r.top, r.right, r.bottom, bottom_right);
  display.EndDraw(handle);
}

void draw_sunken_box(kit::NativeWindow window, int left, int top, int right, int bottom) {
  auto dc = kit::CurrentBackend().GetDc(window);
  // The lines run two pixels outside the box, and the white ones end at top - 3 and left - 3, one
  // pixel past where the black ones sit.
  dc->Line(left - 2, top - 2, left - 2, bottom + 2, kBlack);
  dc->Line(left - 2, top - 2, right + 2, top - 2, kBlack);
  dc->Line(right + 2, bottom + 2, right + 2, top - 3, kWhite);
  dc->Line(right + 2, bottom + 2, left - 3, bottom + 2, kWhite);
}

void draw_group_caption(kit::NativeWindow window, const char* text, int left, int top) {
  auto dc = kit::CurrentBackend().GetDc(window);
  dc->SetFont(kit::FontSpec{"MS Sans Serif", 15, 700, true});
  // The caption is placed 18 pixels above `top`, outside the framed area, and a null text draws an
  // empty string.
  dc->TextOut(left + 2, top - 18, text != nullptr ? text : "", kBlack);
}

void hatch_unused_channels(kit::NativeWindow window, int left, int top, int right, int bottom) {
  // With every channel present there is nothing to hatch.
  if (ChannelCount == MAX_CHANNELS) return;
  // Each channel column is an integer share of the width; e.g. a width of 400 split into 4 columns
  // with 2 channels present starts the hatching at left + 200.
  const int start = left + (right - left) / MAX_CHANNELS * ChannelCount;
  // The hatch stays one pixel inside the box so that its outline fits around it.
  const kit::Region area{start + 1, top + 1, right - 1, bottom - 1};
  auto dc = kit::CurrentBackend().GetDc(window);
  dc->HatchRect(area, kit::HATCH_BDIAGONAL, kHatchBlue);
  // The outline is drawn one pixel outside the hatched area, which puts it on start, top, right
  // and bottom.
  dc->Line(area.left - 1, area.top - 1, area.right + 1, area.top - 1, kBlack);
  dc->Line(area.right + 1, area.top - 1, area.right + 1, area.bottom + 1, kBlack);
  dc->Line(area.right + 1, area.bottom + 1, area.left - 1, area.bottom + 1, kBlack);
  dc->Line(area.left - 1, area.bottom + 1, area.left - 1, area.top - 1, kBlack);
}

int draw_bitmap_resource(const char* bitmap, kit::UI_WINDOW_OBJECT* object, int x, int y) {
  kit::CurrentBackend().GetDc(object->Handle())->DrawResource(x, y, bitmap != nullptr ? bitmap : "");
  // A null bitmap name draws the empty name, and the answer is always 0.
  return 0;
}

bool point_on_scroll_bar(kit::UI_WINDOW_OBJECT* list, kit::Point point, const kit::Region& rectangle) {
  const kit::UI_WINDOW_OBJECT* first = list->ChildAt(0);
  // A list with no child, or one no wider than its first child, is treated as having no scroll
  // bar.
  if (first == nullptr || list->GetRegion().Width() <= first->GetRegion().Width()) return false;
  // The left test accepts any x at or before the rectangle's left edge, not only the edge itself.
  return point.x <= rectangle.left ||
         point.x >= rectangle.right - kit::CurrentBackend().ScrollBarWidth();
}

bool owner_drawn_paint(kit::UI_WINDOW_OBJECT& window, const kit::KitEvent& event, int& answer) {
  // Claiming the erase with answer 1 leaves the background for DrawItem to paint.
  if (event.type == kit::E_RAW && event.message.message == kit::WM_ERASEBKGND) {
    answer = 1;
    return true;
  }
  if ((event.type == kit::S_REDISPLAY && window.Realized()) ||
      (event.type == kit::E_RAW && event.message.message == kit::WM_PAINT)) {
    // The event's type is passed again as DrawItem's second argument.
    answer = window.DrawItem(event, event.type);
    return true;
  }
  // Any other event is left to the caller, and `answer` is not touched.
  return false;
}
