// Drawing of the console's frames, captions and the physical view's unused channels.
#pragma once

#include "platform/kit/types.h"

namespace kit {
class UI_WINDOW_OBJECT;
struct KitEvent;
}

// Four 1-pixel lines along the region's edges on the object's window: sunken (raised 0) has
// black top and left edges and white bottom and right ones, raised the other way round.
void draw_3d_frame(kit::UI_WINDOW_OBJECT* window, const kit::Region& region, bool raised);
// A black and a white line just outside the box, so it looks pressed in.
void draw_sunken_box(kit::NativeWindow window, int left, int top, int right, int bottom);
// A caption in bold italics just above a framed area.
void draw_group_caption(kit::NativeWindow window, const char* text, int left, int top);
// The physical view has one column per channel; the columns of channels the adapter lacks
// are hatched in blue and framed. Nothing for four channels.
void hatch_unused_channels(kit::NativeWindow window, int left, int top, int right, int bottom);
// A program bitmap at full size at (x, y) of the object's window; answers 0.
int draw_bitmap_resource(const char* bitmap, kit::UI_WINDOW_OBJECT* object, int x, int y);
// True when a list shows its vertical scroll bar (it is wider than its first child) and the
// point lies on the rectangle's left edge or on the scroll bar at its right.
bool point_on_scroll_bar(kit::UI_WINDOW_OBJECT* list, kit::Point point, const kit::Region& rectangle);
// The paint step of the console's owner-drawn windows: the background is left to the drawing
// (WM_ERASEBKGND answers 1), and a redisplay of a realized window or a WM_PAINT draws it with
// its DrawItem. Answers true, with DrawItem's answer in `answer`, when the event was one of these.
bool owner_drawn_paint(kit::UI_WINDOW_OBJECT& window, const kit::KitEvent& event, int& answer);
