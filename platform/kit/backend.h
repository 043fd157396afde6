// The interface between the kit's headless core and a display backend (Qt, headless).
//
// What a backend must do:
// 1. Peers. CreatePeer builds the native counterpart of one window object (a widget) when
//    the object is realized: top-level windows when they are added to the window manager,
//    children right after their parent (the parent's peer exists already; a child's native
//    parent is object.Parent()->GetPeer()). The peer reads the object's state (kind, class
//    flags, text, bitmap, region, flags, status) and follows Sync(changes) afterwards. The
//    core destroys peers (children first) when objects are taken out or deleted. Objects of
//    a kind the backend does not know (program classes such as a status bar, ID_CUSTOM) get
//    a plain widget that shows only what DrawItem draws.
// 2. Input. Native input for a kit object becomes a raw kit event (E_RAW, or E_KEY for keys,
//    with the Windows message numbers of event_codes.h and message.window = the object's
//    Handle()) put at the end of the queue (EventManager::Put); the backend keeps its own
//    copy of the native event in KitEvent::native and consumes the original. When the event
//    reaches the object's base handler the core calls Peer::DefaultProcessing, where the
//    backend replays the copy to its widget. Input swallowed by a handler never reaches the
//    widget. The close box puts a raw WM_CLOSE for the window; the base handling of a raw
//    WM_CLOSE then puts S_CLOSE targeted at that window.
// 3. Actions. What follows from replayed input is reported to the core object, which puts
//    the events: a pressed button or icon or chosen menu item -> Activate(); a chosen list or
//    combo item -> ItemContainer::Choose(item); an opened combo list -> DropDown(); a scroll
//    bar move -> Scrolled(type, position); Enter in a string -> Activate(); typed text ->
//    UIW_STRING::EditedText / UIW_INTEGER::EditedText.
// 4. Waiting and time. NowMs is a monotonic millisecond clock; ProcessInput handles pending
//    native input without blocking; WaitForInput handles the native input waiting now or,
//    when there is none, blocks until input arrives or the timeout passes (the event
//    manager's timers are due), in one pass of the native loop. The core owns timers and
//    polling.
// 5. Drawing. GetDisplay and GetDc draw on an object's native window (display.h). While it
//    paints an object with WOS_OWNERDRAW, the backend calls object.DrawItem(S_REDISPLAY event,
//    S_REDISPLAY) after its own drawing, with the display bracket a no-op.
// 6. Services (services.h): message boxes, file dialogs, printing, help, sound, cursors and
//    capture, popup menus, profile settings and program bitmaps.
// 7. Native list boxes (CreateListBox) and their horizontal scroll bars (CreateScrollBar) for
//    the owner-drawn tree lists.
// 8. Session notices (SetSessionWindow): the desktop's suspend and resume and the end of the
//    session (SIGTERM among them) reach the program's main window as raw WM_POWERBROADCAST and
//    WM_QUERYENDSESSION.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/kit/display.h"
#include "platform/kit/event.h"
#include "platform/kit/services.h"
#include "platform/kit/types.h"

namespace kit {

class EventManager;
class UI_WINDOW_OBJECT;

enum class ShowCommand { Hide, Show, Minimize, Restore, Maximize };

// The native counterpart of one window object.
class Peer {
 public:
  virtual ~Peer() = default;

  // The object's state changed (a mask of Change bits, window_object.h).
  virtual void Sync(std::uint32_t changes) = 0;
  // S_REDISPLAY: repaint (owner-drawn objects run DrawItem while painting).
  virtual void Redisplay() = 0;
  // Default native processing of a raw or key event that reached the object's base handler
  // (replay of KitEvent::native). Answers the native result (0 when there is none).
  virtual std::intptr_t DefaultProcessing(const KitEvent& event) = 0;

  // Native window operations.
  virtual void SetFocus() = 0;                      // a top-level window also comes forward
  // A window's objects give up the keyboard focus, which stays with the window itself.
  virtual void DropFocus() {}
  virtual void Show(ShowCommand command) = 0;
  virtual void Activate() = 0;                      // bring the top-level window forward
  virtual void Move(const Region& region) = 0;      // in the parent's client coordinates
  virtual Region WindowRect() const = 0;            // on the screen
  virtual Region ClientRect() const = 0;            // client coordinates (left = top = 0)
  virtual Point ClientToScreen(Point point) const = 0;
  virtual void Invalidate(bool erase) = 0;
  virtual void Enable(bool enabled) = 0;
  // A child window above its siblings, so that none of them covers it.
  virtual void Raise() {}
  // Whether the window system shows the window (mapped and exposed, so painted).
  virtual bool OnScreen() const { return true; }
  // Request 138: the native window of the MDI area of a window with WNF_MDI_HOST (0 otherwise).
  virtual NativeWindow MdiClient() const = 0;
  // WM_MDITILE, WM_MDICASCADE, WM_MDIICONARRANGE for an MDI host.
  virtual void ArrangeMdi(std::uint32_t message) = 0;
};

// One line of a native list box being drawn by its owner.
struct ListBoxDrawItem {
  int line = 0;
  std::uintptr_t itemData = 0;
  Region rect;
  bool selected = false;
  bool focused = false;
  Dc* dc = nullptr;
};

// A native owner-drawn list box with fixed-height lines (the tree lists). It reports to its
// owner's window as raw events: WM_COMMAND (low word = control id, high word = LBN_SELCHANGE
// or LBN_DBLCLK, lParam = the list box's native window) and WM_PARENTNOTIFY for presses.
class NativeListBox {
 public:
  using DrawFunction = std::function<void(const ListBoxDrawItem& item)>;

  virtual ~NativeListBox() = default;
  virtual NativeWindow Handle() const = 0;
  virtual int ControlId() const = 0;
  virtual int AddLine() = 0;                                  // an empty line; answers its index
  virtual void SetItemData(int line, std::uintptr_t data) = 0;
  virtual std::uintptr_t ItemData(int line) const = 0;
  virtual void Reset() = 0;
  virtual int Count() const = 0;
  virtual int CurrentSelection() const = 0;                   // -1 when none
  virtual void SetCurrentSelection(int line) = 0;
  virtual void SetItemHeight(int height) = 0;
  virtual int ItemHeight() const = 0;
  virtual Region ItemRect(int line) const = 0;               // in the list box's client area
  virtual Region WindowRect() const = 0;                      // on the screen
  virtual int TopIndex() const = 0;
  virtual void SetTopIndex(int line) = 0;
  virtual void Move(const Region& region) = 0;
  virtual void Scroll(int dx) = 0;                            // ScrollWindow of the content
  virtual void Invalidate() = 0;
  virtual void SetDrawFunction(DrawFunction draw) = 0;
};

// A native horizontal scroll bar beside a list box (the tree lists'). The user's moves reach
// the owner's window as raw WM_HSCROLL events (low word = the SB_* code, high word = the
// thumb's position for SB_THUMBPOSITION, lParam = the bar's native window); the bar moves only
// when its owner sets the new position, and dragging the thumb reports nothing until it is
// released.
class NativeScrollBar {
 public:
  virtual ~NativeScrollBar() = default;
  virtual NativeWindow Handle() const = 0;
  virtual int ControlId() const = 0;
  virtual void Move(const Region& region) = 0;
  virtual void Show(bool shown) = 0;
  virtual bool Shown() const = 0;
  virtual void SetRange(int minimum, int maximum) = 0;
  virtual int RangeEnd() const = 0;
  // Kept inside the range.
  virtual void SetPosition(int position) = 0;
  virtual int Position() const = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Called by the event manager that the backend shall put its input into.
  virtual void Attach(EventManager* events) = 0;

  virtual std::unique_ptr<Peer> CreatePeer(UI_WINDOW_OBJECT& object) = 0;

  virtual std::int64_t NowMs() const = 0;
  virtual void ProcessInput() = 0;
  // timeoutMs < 0: wait without limit. Answers false when no input can ever arrive (the
  // headless backend with an infinite wait); the event manager then gives up.
  virtual bool WaitForInput(std::int64_t timeoutMs) = 0;
  // Draws what the window system asks to be drawn (a window just shown among it) while the
  // program waits outside its loop; the user's input given meanwhile is dropped, as a busy
  // program takes none, and nothing of the program's own runs.
  virtual void PaintWhileWaiting() {}
  // Drops the user's input given up to now, once the wait has ended: none of it reaches the
  // windows afterwards.
  virtual void DropInputGivenWhileWaiting() {}

  virtual Display& GetDisplay() = 0;
  // Drawing on an object's native window outside a paint (to its retained surface).
  virtual std::unique_ptr<Dc> GetDc(NativeWindow window) = 0;
  virtual Services& GetServices() = 0;

  // A list box inside `owner`'s native window.
  virtual std::unique_ptr<NativeListBox> CreateListBox(UI_WINDOW_OBJECT& owner, int controlId,
                                                       const Region& region) = 0;
  // A horizontal scroll bar inside `owner`'s native window.
  virtual std::unique_ptr<NativeScrollBar> CreateScrollBar(UI_WINDOW_OBJECT& owner, int controlId,
                                                           const Region& region) = 0;
  // The window that gets the session notices; 0 stops them. A backend without a desktop
  // session sends none.
  virtual void SetSessionWindow(NativeWindow window) { (void)window; }
  // Width of a vertical scroll bar (SM_CXVSCROLL) and height of a horizontal one (SM_CYHSCROLL).
  virtual int ScrollBarWidth() const = 0;
  virtual int ScrollBarHeight() const = 0;
};

// The process-wide backend. Until one is installed, a headless backend is used. Install the
// backend before creating the event manager (which attaches itself to it).
Backend& CurrentBackend();
// Installs a backend (null puts the default headless one back) and answers the previous one.
std::unique_ptr<Backend> InstallBackend(std::unique_ptr<Backend> backend);

}  // namespace kit
