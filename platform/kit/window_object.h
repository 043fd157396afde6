// The base of every window object: name, kind, value, flags, text, bitmap, palette map,
// user function, region, and its place in the object tree. Objects own their children.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/bitmap.h"
#include "platform/kit/event.h"
#include "platform/kit/object_definition.h"
#include "platform/kit/object_kinds.h"
#include "platform/kit/palette.h"
#include "platform/kit/types.h"
#include "platform/kit/user_table.h"

namespace kit {

class EventManager;
class Peer;
class UIW_WINDOW;
class WindowManager;

// Object flags.
inline constexpr std::uint32_t WOF_NON_SELECTABLE = 0x400;  // shown disabled; puts nothing
// Advanced flags.
inline constexpr std::uint32_t WOAF_NO_DESTROY = 0x4000;    // the kit's close takes the window out but never deletes it
// Status flags.
inline constexpr std::uint32_t WOS_CURRENT = 0x0001;
inline constexpr std::uint32_t WOS_SELECTED = 0x0002;
inline constexpr std::uint32_t WOS_OWNERDRAW = 0x0004;      // the backend calls DrawItem when it paints
inline constexpr std::uint32_t WOS_NON_CURRENT = 0x0008;    // never becomes current
inline constexpr std::uint32_t WOS_MDI_CHILD = 0x0010;      // a window shown inside its parent's MDI area
inline constexpr std::uint32_t WOS_MULTIPLE_SELECTION = 0x0020;  // lists: several items may be selected
inline constexpr std::uint32_t WOS_GREYED = 0x0040;         // greyed in its native menu only; the kit flag stays clear
inline constexpr std::uint32_t WOS_MINIMIZED = 0x0080;
inline constexpr std::uint32_t WOS_MAXIMIZED = 0x0100;

// Information requests (data types in the comments; the typed methods do the same).
inline constexpr int I_GET_OBJECT_BY_NAME = 2;  // data: const char* name; answers UI_WINDOW_OBJECT* or null
inline constexpr int I_FLAGS_CHANGED = 6;       // re-read flags and update the native widget
inline constexpr int I_STATUS_CHANGED = 8;      // the selected state changed
inline constexpr int I_GET_TEXT = 11;           // answers const char* (the object's text)
inline constexpr int I_SET_TEXT = 12;           // data: const char*
inline constexpr int I_GET_MDI_CLIENT = 138;    // answers NativeWindow (as a pointer-sized value)
inline constexpr int I_SET_BITMAP_ARRAY = 264;  // data: const uint8_t* in the storage form (bitmap.h)
inline constexpr int I_GET_HANDLE = 1001;       // answers NativeWindow (as a pointer-sized value)

// What changed, so that a peer updates only that (Peer::Sync).
enum Change : std::uint32_t {
  CHANGE_TEXT = 0x001,
  CHANGE_FLAGS = 0x002,     // object flags (non-selectable) and class flags
  CHANGE_STATUS = 0x004,    // selected, current, minimized, owner-draw
  CHANGE_BITMAP = 0x008,
  CHANGE_REGION = 0x010,
  CHANGE_PALETTE = 0x020,
  CHANGE_SCROLL = 0x040,    // scroll record of a scroll bar
  CHANGE_VALUE = 0x080,     // integer value, current item of a list or combo box
  CHANGE_SYSTEM_MENU = 0x100,  // the close entry of the system menu was enabled or greyed
  CHANGE_ALL = 0xFFFF,
};

class UI_WINDOW_OBJECT {
 public:
  explicit UI_WINDOW_OBJECT(std::uint32_t kind, Region region = {}, std::uint32_t objectFlags = 0);
  // From a screen-file definition: name, text, region, value, flags, status, help context and
  // bitmap name. Children and user functions are the loader's business.
  UI_WINDOW_OBJECT(std::uint32_t kind, const ObjectDefinition& definition);
  UI_WINDOW_OBJECT(const UI_WINDOW_OBJECT&) = delete;
  UI_WINDOW_OBJECT& operator=(const UI_WINDOW_OBJECT&) = delete;
  // Deletes the children; takes the object out of its parent first when it still has one.
  virtual ~UI_WINDOW_OBJECT();

  // --- The overridable operations. ---
  // Query/command channel (I_* above). Answers null for unknown requests.
  virtual void* Information(int request, void* data);
  // Handles an event and answers a code. The base handles raw events (default native
  // processing through the peer), S_REDISPLAY, S_SHOW_STATES and S_SET_SCROLL; every other
  // event is answered with its own type.
  virtual int Event(const KitEvent& event);
  // Owner drawing: called by the backend while it paints an object with WOS_OWNERDRAW, and by
  // code. Answers 1 when it drew. The base draws nothing and answers 0.
  virtual int DrawItem(const KitEvent& event, int code);

  // --- Identity. ---
  std::uint32_t Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::int32_t NumberId() const { return numberId_; }
  void SetNumberId(std::int32_t id) { numberId_ = id; }
  std::int32_t Value() const { return value_; }
  void SetValue(std::int32_t value) { value_ = value; }
  std::int32_t HelpContext() const { return helpContext_; }
  void SetHelpContext(std::int32_t context) { helpContext_ = context; }

  // --- Text (prompts, strings, texts, titles, menu items, buttons). ---
  const std::string& Text() const { return text_; }
  virtual void SetText(std::string_view text);

  // --- Flags. Setting a word stores it unchanged and updates the peer. ---
  std::uint32_t ObjectFlags() const { return objectFlags_; }
  void SetObjectFlags(std::uint32_t flags);
  std::uint32_t AdvancedFlags() const { return advancedFlags_; }
  void SetAdvancedFlags(std::uint32_t flags) { advancedFlags_ = flags; }
  std::uint32_t ClassFlags() const { return classFlags_; }
  void SetClassFlags(std::uint32_t flags);
  std::uint32_t Status() const { return status_; }
  void SetStatus(std::uint32_t status);
  bool HasStatus(std::uint32_t bits) const { return (status_ & bits) != 0; }
  void AddStatus(std::uint32_t bits) { SetStatus(status_ | bits); }
  void ClearStatus(std::uint32_t bits) { SetStatus(status_ & ~bits); }
  bool Selectable() const { return (objectFlags_ & WOF_NON_SELECTABLE) == 0; }

  // --- Bitmap: by name (resolved by the screen-file loader) or as a pixel array. ---
  const std::string& BitmapName() const { return bitmapName_; }
  void SetBitmapName(std::string name) { bitmapName_ = std::move(name); }
  const KitBitmap& Bitmap() const { return bitmap_; }
  void SetBitmap(KitBitmap bitmap);

  // --- Palette map (not owned; the maps are the program's static data). ---
  const PaletteMapEntry* PaletteMap() const { return paletteMap_; }
  void SetPaletteMap(const PaletteMapEntry* map);
  // The palette this object's map gives its kind, or null.
  const Palette* OwnPalette() const { return FindPalette(paletteMap_, kind_); }

  // --- User function: called with L_SELECT when the object is chosen. ---
  UserFunction UserFunctionOf() const { return userFunction_; }
  void SetUserFunction(UserFunction function) { userFunction_ = function; }

  // --- Region inside the parent's client area (windows: on the screen). ---
  const Region& GetRegion() const { return region_; }
  void SetRegion(const Region& region);

  // --- Tree. ---
  UI_WINDOW_OBJECT* Parent() const { return parent_; }
  const std::vector<UI_WINDOW_OBJECT*>& Children() const { return children_; }
  std::size_t Count() const { return children_.size(); }
  // Appends a child and takes ownership; a child of another object is taken out of it first.
  // In a shown window the child gets its peer and S_CREATE at once.
  UI_WINDOW_OBJECT* Add(UI_WINDOW_OBJECT* child);
  template <class T>
  T* Add(std::unique_ptr<T> child) { return static_cast<T*>(Add(static_cast<UI_WINDOW_OBJECT*>(child.release()))); }
  // Inserts a child before `position` (appends when position is null or not a child).
  UI_WINDOW_OBJECT* Insert(UI_WINDOW_OBJECT* child, UI_WINDOW_OBJECT* position);
  // Takes a child out without deleting it; ownership goes back to the caller. The child
  // loses its peer and gets S_REMOVED. Answers the child, or null when it was not one.
  UI_WINDOW_OBJECT* Subtract(UI_WINDOW_OBJECT* child);
  // Deletes every child.
  void DestroyChildren();
  // Position among the parent's children (or of `child` among ours), -1 when none.
  int Index(const UI_WINDOW_OBJECT* child) const;
  UI_WINDOW_OBJECT* ChildAt(int index) const;
  // Depth-first search of the descendants (menus and nested children too) by exact name.
  UI_WINDOW_OBJECT* Find(std::string_view name) const;
  template <class T>
  T* FindAs(std::string_view name) const { return dynamic_cast<T*>(Find(name)); }
  // The descendant (or this object) whose native window is `handle`.
  UI_WINDOW_OBJECT* FindByHandle(NativeWindow handle);
  // The outermost window object this object belongs to (itself for a top-level window).
  UI_WINDOW_OBJECT* Root();
  // The nearest window (UIW_WINDOW) holding this object, itself included.
  UIW_WINDOW* Window();

  // --- Native side. ---
  // The object's native window id: unique per object, fixed for its life.
  NativeWindow Handle() const { return handle_; }
  static UI_WINDOW_OBJECT* FromHandle(NativeWindow handle);
  Peer* GetPeer() const { return peer_.get(); }
  bool Realized() const { return peer_ != nullptr; }
  // Creates the peers of this object and its descendants (top-down) through the installed
  // backend, then sends S_CREATE to each (bottom-up). Does nothing when already realized.
  void Realize();
  // Drops the peers of the descendants and of this object.
  void Unrealize();
  // Tells the peer what changed (nothing when not realized).
  void NotifyPeer(std::uint32_t changes);

  // The event manager of the window manager this object's window is in, or null.
  EventManager* Events();
  WindowManager* Manager();

  // --- Actions the backend (and tests) report when the user acts on an object. ---
  // The user pressed or chose the object: the user function is called with L_SELECT when
  // there is one, else an event of type Value() (object = this) is put at the end of the
  // queue. Non-selectable objects and a value of 0 put nothing. The event is meant for the
  // window that holds the object (ActionEvent).
  virtual void Activate();

  // Shorthands for information requests 6 and 8 and the redisplay event.
  void FlagsChanged() { Information(I_FLAGS_CHANGED, nullptr); }
  void StatusChanged() { Information(I_STATUS_CHANGED, nullptr); }
  void Redisplay();

 protected:
  // Called on the parent when a child was added or taken out (lists keep their current item).
  virtual void ChildrenChanged() {}
  // Puts an event at the end of the queue of this object's event manager; false without one.
  bool Put(const KitEvent& event);
  // The event a user's action on this object puts: object = this, and the target is the
  // window that holds the object (a window hosted inside another one, not its host), as
  // WM_COMMAND goes to the control's parent, whichever window is in front. Without a managed
  // window around the object there is no target.
  KitEvent ActionEvent(int type);

 private:
  friend class WindowManager;
  std::uint32_t kind_;
  std::string name_;
  std::string text_;
  std::int32_t numberId_ = 0;
  std::int32_t value_ = 0;
  std::int32_t helpContext_ = 0;
  std::uint32_t objectFlags_ = 0;
  std::uint32_t advancedFlags_ = 0;
  std::uint32_t classFlags_ = 0;
  std::uint32_t status_ = 0;
  std::string bitmapName_;
  KitBitmap bitmap_;
  const PaletteMapEntry* paletteMap_ = nullptr;
  UserFunction userFunction_ = nullptr;
  Region region_;
  UI_WINDOW_OBJECT* parent_ = nullptr;
  std::vector<UI_WINDOW_OBJECT*> children_;
  NativeWindow handle_;
  std::unique_ptr<Peer> peer_;
  WindowManager* manager_ = nullptr;  // set on top-level windows while they are managed
};

}  // namespace kit
