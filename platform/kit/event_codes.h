// The kit's own event codes, device types, raw window message numbers and key codes.
// Application codes (14001 OK, 14002 Cancel, ...) belong to the programs, not to the kit.
#pragma once

#include <cstdint>

namespace kit {

// Event types and answers of the kit.
inline constexpr int E_NONE = 0;            // an empty event; nothing handles it
inline constexpr int E_RAW = 1;             // a raw window message (see KitEvent::message)
inline constexpr int E_KEY = 10;            // a key event: raw code = key code, message = WM_KEYDOWN/WM_SYSKEYDOWN

inline constexpr int S_WINDOW_LEFT = -1;    // a modal wait's window left the window manager
inline constexpr int S_SWALLOWED = -2;      // input swallowed (busy)
inline constexpr int S_NO_WINDOW = -3;      // the window manager holds no window: the main loop ends
inline constexpr int S_MOVED = -5;          // the object's native window was moved
inline constexpr int S_WAKE = -7;           // does nothing; makes Get return at once; "go on"
inline constexpr int S_SHOW_STATES = -9;    // re-sync native state; sent to a device when it is added
inline constexpr int S_CREATE = -10;        // the object's native window now exists
inline constexpr int S_CLOSE = -11;         // close the front (or target) window
inline constexpr int S_SHOWN = -13;         // the native window was shown or restored
inline constexpr int S_REDISPLAY = -17;     // redraw the object
inline constexpr int S_REMOVED = -20;       // taken out of the event manager / of its parent
inline constexpr int S_RESTORE = -25;       // restore a minimized window
inline constexpr int S_PARENT_SIZED = -200; // the parent's region changed size
inline constexpr int S_PLACE_MDI_CHILD = -202;  // place the MDI child whose region the event carries
inline constexpr int S_MDI_PLACED = -204;   // the MDI host placed this child
inline constexpr int S_SET_SCROLL = -303;   // set the scroll record of a scroll bar

inline constexpr int D_OFF = -1000;         // device state off
inline constexpr int D_ON = -1001;          // device state on
inline constexpr int DM_NORMAL = -1100;     // mouse image normal; also the window manager's "not busy"
inline constexpr int DM_WAIT = -1102;       // mouse image wait; also "busy"

inline constexpr int L_EXIT = 1000;         // the exit function's and the window manager's "end"
inline constexpr int L_SELECT = 1002;       // user-function code: the object was selected/pressed/scrolled
inline constexpr int L_HELP = 1009;         // help
inline constexpr int L_FIRST_FIELD = 1056;  // move the keyboard focus to the first selectable object
inline constexpr int L_POLL_NOW = 35000;    // sent to the devices of type E_DEVICE_POLL by waiting loops

// Scroll event types handed to a scroll bar's user function (KitEvent::scroll.current = new value).
inline constexpr int SCROLL_THUMB = 1005;
inline constexpr int SCROLL_LINE_LEFT = 1050;
inline constexpr int SCROLL_LINE_RIGHT = 1051;
inline constexpr int SCROLL_PAGE_LEFT = 1058;
inline constexpr int SCROLL_PAGE_RIGHT = 1059;

// The raw code of a -11 that a window sends to have the kit close it ("kit, close me").
inline constexpr int CLOSE_ME = 25004;

// Input device types.
inline constexpr int E_DEVICE_KEYBOARD = 10;
inline constexpr int E_DEVICE_CURSOR = 20;
inline constexpr int E_DEVICE_MOUSE = 30;
inline constexpr int E_DEVICE_POLL = 80;

// Raw window messages, with their Windows numbers so handlers keep their usual shape.
inline constexpr std::uint32_t WM_CREATE = 1;
inline constexpr std::uint32_t WM_SIZE = 5;
inline constexpr std::uint32_t WM_ACTIVATE = 6;  // wParam WA_* below; the backend sends activations only
inline constexpr std::uint32_t WM_SETREDRAW = 11;
inline constexpr std::uint32_t WM_PAINT = 15;
inline constexpr std::uint32_t WM_CLOSE = 16;
inline constexpr std::uint32_t WM_QUERYENDSESSION = 17;
inline constexpr std::uint32_t WM_ERASEBKGND = 20;
inline constexpr std::uint32_t WM_ACTIVATEAPP = 28;
inline constexpr std::uint32_t WM_SETCURSOR = 32;
inline constexpr std::uint32_t WM_DRAWITEM = 43;
inline constexpr std::uint32_t WM_MEASUREITEM = 44;
inline constexpr std::uint32_t WM_NCPAINT = 133;
inline constexpr std::uint32_t WM_NCLBUTTONDOWN = 161;
inline constexpr std::uint32_t WM_NCLBUTTONDBLCLK = 163;
inline constexpr std::uint32_t WM_NCRBUTTONDOWN = 164;
inline constexpr std::uint32_t WM_KEYDOWN = 256;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 260;
inline constexpr std::uint32_t WM_COMMAND = 273;
inline constexpr std::uint32_t WM_SYSCOMMAND = 274;
inline constexpr std::uint32_t WM_TIMER = 275;
inline constexpr std::uint32_t WM_HSCROLL = 276;
inline constexpr std::uint32_t WM_VSCROLL = 277;
inline constexpr std::uint32_t WM_CTLCOLORBTN = 309;
inline constexpr std::uint32_t WM_CTLCOLORSTATIC = 312;
inline constexpr std::uint32_t WM_MOUSEMOVE = 512;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 513;
inline constexpr std::uint32_t WM_LBUTTONUP = 514;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 516;
inline constexpr std::uint32_t WM_RBUTTONUP = 517;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 518;
inline constexpr std::uint32_t WM_PARENTNOTIFY = 528;
inline constexpr std::uint32_t WM_POWERBROADCAST = 536;
inline constexpr std::uint32_t WM_MDITILE = 550;
inline constexpr std::uint32_t WM_MDICASCADE = 551;
inline constexpr std::uint32_t WM_MDIICONARRANGE = 552;
inline constexpr std::uint32_t WM_DRAG_TARGET = 3020;  // private: the drag loop asks for the tree under a point

// WM_ACTIVATE's wParam.
inline constexpr std::uintptr_t WA_INACTIVE = 0;
inline constexpr std::uintptr_t WA_ACTIVE = 1;
inline constexpr std::uintptr_t WA_CLICKACTIVE = 2;

// Notification codes carried in WM_COMMAND's high word.
inline constexpr std::uint32_t LBN_SELCHANGE = 1;
inline constexpr std::uint32_t LBN_DBLCLK = 2;
inline constexpr std::uint32_t CBN_DROPDOWN = 7;

// Scroll codes carried in WM_HSCROLL/WM_VSCROLL's low word.
inline constexpr std::uint32_t SB_LINELEFT = 0;
inline constexpr std::uint32_t SB_LINERIGHT = 1;
inline constexpr std::uint32_t SB_PAGELEFT = 2;
inline constexpr std::uint32_t SB_PAGERIGHT = 3;
inline constexpr std::uint32_t SB_THUMBPOSITION = 4;
inline constexpr std::uint32_t SB_THUMBTRACK = 5;
inline constexpr std::uint32_t SB_LEFT = 6;
inline constexpr std::uint32_t SB_RIGHT = 7;

// System menu command of the close entry.
inline constexpr std::uint32_t SC_CLOSE = 0xF060;

// Key codes: the Windows virtual-key numbers, with modifier bits above the low byte.
// Under this encoding the raw code 2163 (0x873) reads as Alt+F4.
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F3 = 114;
inline constexpr int VK_F4 = 115;
inline constexpr int VK_F5 = 116;
inline constexpr int KEY_SHIFT = 0x100;
inline constexpr int KEY_CTRL = 0x200;
inline constexpr int KEY_ALT = 0x800;

}  // namespace kit
