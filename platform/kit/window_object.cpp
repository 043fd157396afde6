/*
 * Keeps a tree of window objects, each registered under a unique native id from construction to
 * destruction so that FromHandle maps ids back to live objects. Setters store the value and then
 * ask the object's native peer, if any, to sync the matching change mask. Realize creates peers
 * top-down through the backend and sends S_CREATE after the children are realized; Unrealize drops
 * them. Manager, Window and Events walk up the parent chain to find the window manager, the
 * enclosing window and the event manager that action events are put to.
 */
#include "platform/kit/window_object.h"

#include <algorithm>
#include <unordered_map>

#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window.h"
#include "platform/kit/window_manager.h"
#include "platform/kit/window_lifetime.h"

namespace kit {

namespace {

// Native window ids are never reused, so a stale id can never name a newer object.
NativeWindow NextHandle() {
  static NativeWindow next = 0x1000;
  return next++;
}

// An entry is added by the constructor and erased by the destructor, so FromHandle returns null
// for the id of a destroyed object.
std::unordered_map<NativeWindow, UI_WINDOW_OBJECT*>& Registry() {
  static std::unordered_map<NativeWindow, UI_WINDOW_OBJECT*> registry;
  return registry;
}

}  // namespace

UI_WINDOW_OBJECT::UI_WINDOW_OBJECT(std::uint32_t kind, Region region, std::uint32_t objectFlags)
    : kind_(kind), objectFlags_(objectFlags), region_(region), handle_(NextHandle()) {
  Registry()[handle_] = this;
}

// Delegates first for the id and registration, then copies the remaining definition fields.
UI_WINDOW_OBJECT::UI_WINDOW_OBJECT(std::uint32_t kind, const ObjectDefinition& definition)
    : UI_WINDOW_OBJECT(kind, definition.region, definition.objectFlags) {
  name_ = definition.name;
  text_ = definition.text;
  value_ = definition.value;
  numberId_ = definition.numberId;
  helpContext_ = definition.helpContext;
  advancedFlags_ = definition.advancedFlags;
  classFlags_ = definition.classFlags;
  status_ = definition.status;
  bitmapName_ = definition.bitmap;
}

UI_WINDOW_OBJECT::~UI_WINDOW_OBJECT() {
  // Runs first so a waiting deletion of this object is dropped and the boxes it owns answer as
  // cancelled.
  ForgetWindow(*this);
  if (manager_ != nullptr) manager_->Forget(this);
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
  // After this object has left its parent; each child's destructor erases itself from children_,
  // which is what shrinks the loop in DestroyChildren.
  DestroyChildren();
  peer_.reset();
  // Last, so the id still resolves while children and the peer are being torn down.
  Registry().erase(handle_);
}

void* UI_WINDOW_OBJECT::Information(int request, void* data) {
  switch (request) {
    case I_GET_OBJECT_BY_NAME:
      return data != nullptr ? Find(static_cast<const char*>(data)) : nullptr;
    case I_FLAGS_CHANGED:
      NotifyPeer(CHANGE_FLAGS | CHANGE_STATUS);
      return nullptr;
    case I_STATUS_CHANGED:
      NotifyPeer(CHANGE_STATUS);
      return nullptr;
    case I_GET_TEXT:
      return const_cast<char*>(text_.c_str());
    case I_SET_TEXT:
      SetText(data != nullptr ? static_cast<const char*>(data) : "");
      return nullptr;
    case I_GET_MDI_CLIENT:
      return reinterpret_cast<void*>(peer_ != nullptr ? peer_->MdiClient() : NativeWindow{0});
    case I_SET_BITMAP_ARRAY: {
      if (data == nullptr) return nullptr;
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      // The count is two 16-bit little-endian values multiplied: bytes 02 00 03 00 give 6, so the
      // span covers 4 + 6 = 10 bytes.
      const std::size_t pixels = static_cast<std::size_t>(bytes[0] | (bytes[1] << 8)) * (bytes[2] | (bytes[3] << 8));
      if (auto bitmap = DecodeBitmap(std::span<const std::uint8_t>(bytes, 4 + pixels))) SetBitmap(std::move(*bitmap));
      return nullptr;
    }
    case I_GET_HANDLE:
      return reinterpret_cast<void*>(handle_);
    default:
      return nullptr;
  }
}

int UI_WINDOW_OBJECT::Event(const KitEvent& event) {
  switch (event.type) {
    case E_RAW:
    case E_KEY:
      // Without a peer, raw and key events answer 0.
      return peer_ != nullptr ? static_cast<int>(peer_->DefaultProcessing(event)) : 0;
    case S_REDISPLAY:
      if (peer_ != nullptr) peer_->Redisplay();
      return event.type;
    case S_SHOW_STATES:
      NotifyPeer(CHANGE_ALL);
      // Recurses, so every descendant resyncs its whole state.
      for (UI_WINDOW_OBJECT* child : children_) child->Event(event);
      return event.type;
    default:
      return event.type;
  }
}

int UI_WINDOW_OBJECT::DrawItem(const KitEvent&, int) { return 0; }

void UI_WINDOW_OBJECT::SetText(std::string_view text) {
  text_.assign(text);
  NotifyPeer(CHANGE_TEXT);
}

void UI_WINDOW_OBJECT::SetObjectFlags(std::uint32_t flags) {
  objectFlags_ = flags;
  NotifyPeer(CHANGE_FLAGS);
}

void UI_WINDOW_OBJECT::SetClassFlags(std::uint32_t flags) {
  classFlags_ = flags;
  NotifyPeer(CHANGE_FLAGS);
}

void UI_WINDOW_OBJECT::SetStatus(std::uint32_t status) {
  status_ = status;
  NotifyPeer(CHANGE_STATUS);
}

void UI_WINDOW_OBJECT::SetBitmap(KitBitmap bitmap) {
  bitmap_ = std::move(bitmap);
  NotifyPeer(CHANGE_BITMAP);
}

void UI_WINDOW_OBJECT::SetPaletteMap(const PaletteMapEntry* map) {
  paletteMap_ = map;
  NotifyPeer(CHANGE_PALETTE);
}

void UI_WINDOW_OBJECT::SetRegion(const Region& region) {
  region_ = region;
  NotifyPeer(CHANGE_REGION);
}

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::Add(UI_WINDOW_OBJECT* child) { return Insert(child, nullptr); }

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::Insert(UI_WINDOW_OBJECT* child, UI_WINDOW_OBJECT* position) {
  // Moves a child that has a parent out of it first; a position not among the children (null
  // included) appends at the end.
  if (child == nullptr || child == this) return child;
  if (child->parent_ != nullptr) child->parent_->Subtract(child);
  auto at = std::find(children_.begin(), children_.end(), position);
  children_.insert(at, child);
  child->parent_ = this;
  // Only a realized parent realizes the new child, which then gets its peer and S_CREATE at once.
  if (Realized()) child->Realize();
  ChildrenChanged();
  return child;
}

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::Subtract(UI_WINDOW_OBJECT* child) {
  auto at = std::find(children_.begin(), children_.end(), child);
  // Returns null for null or a non-child, changing nothing.
  if (child == nullptr || at == children_.end()) return nullptr;
  child->Unrealize();
  children_.erase(at);
  child->parent_ = nullptr;
  ChildrenChanged();
  // Sent after the child is detached and its peers are gone.
  child->Event(KitEvent(S_REMOVED));
  return child;
}

void UI_WINDOW_OBJECT::DestroyChildren() {
  while (!children_.empty()) delete children_.back();
  ChildrenChanged();
}

int UI_WINDOW_OBJECT::Index(const UI_WINDOW_OBJECT* child) const {
  auto at = std::find(children_.begin(), children_.end(), child);
  return at == children_.end() ? -1 : static_cast<int>(at - children_.begin());
}

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::ChildAt(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

// Depth-first in child order: a child named `name` wins over its own descendants; an empty name
// never matches.
UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::Find(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (UI_WINDOW_OBJECT* child : children_) {
    if (child->name_ == name) return child;
    if (UI_WINDOW_OBJECT* found = child->Find(name)) return found;
  }
  return nullptr;
}

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::FindByHandle(NativeWindow handle) {
  if (handle_ == handle) return this;
  for (UI_WINDOW_OBJECT* child : children_) {
    if (UI_WINDOW_OBJECT* found = child->FindByHandle(handle)) return found;
  }
  return nullptr;
}

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::Root() {
  UI_WINDOW_OBJECT* object = this;
  while (object->parent_ != nullptr) object = object->parent_;
  return object;
}

UIW_WINDOW* UI_WINDOW_OBJECT::Window() {
  for (UI_WINDOW_OBJECT* object = this; object != nullptr; object = object->parent_) {
    // Starts at this object itself, so a window returns itself.
    if (auto* window = dynamic_cast<UIW_WINDOW*>(object)) return window;
  }
  return nullptr;
}

UI_WINDOW_OBJECT* UI_WINDOW_OBJECT::FromHandle(NativeWindow handle) {
  auto found = Registry().find(handle);
  return found == Registry().end() ? nullptr : found->second;
}

void UI_WINDOW_OBJECT::Realize() {
  // Does nothing on an object that already has a peer.
  if (peer_ != nullptr) return;
  peer_ = CurrentBackend().CreatePeer(*this);
  // A child's S_CREATE may add children; iterate over a copy.
  const std::vector<UI_WINDOW_OBJECT*> children = children_;
  for (UI_WINDOW_OBJECT* child : children) {
    // Skips children that an earlier child's S_CREATE moved elsewhere; the object's own S_CREATE
    // comes only after all its children are realized.
    if (child->parent_ == this) child->Realize();
  }
  Event(KitEvent(S_CREATE));
}

void UI_WINDOW_OBJECT::Unrealize() {
  // Children lose their peers before the parent's own peer goes.
  for (UI_WINDOW_OBJECT* child : children_) child->Unrealize();
  peer_.reset();
}

void UI_WINDOW_OBJECT::NotifyPeer(std::uint32_t changes) {
  if (peer_ != nullptr) peer_->Sync(changes);
}

WindowManager* UI_WINDOW_OBJECT::Manager() {
  for (UI_WINDOW_OBJECT* object = this; object != nullptr; object = object->parent_) {
    // The first set manager_ on the way up wins; an object that is itself a WindowManager counts
    // as one.
    if (object->manager_ != nullptr) return object->manager_;
    if (auto* manager = dynamic_cast<WindowManager*>(object)) return manager;
  }
  return nullptr;
}

EventManager* UI_WINDOW_OBJECT::Events() {
  if (WindowManager* manager = Manager()) return &manager->EventsOf();
  // Objects outside any managed tree use EventManager::Current.
  return EventManager::Current();
}

bool UI_WINDOW_OBJECT::Put(const KitEvent& event) {
  EventManager* events = Events();
  return events != nullptr && events->Put(event);
}

KitEvent UI_WINDOW_OBJECT::ActionEvent(int type) {
  KitEvent event(type);
  event.object = this;
  // The target is set only when the enclosing window has a manager, directly or through an
  // ancestor.
  if (UIW_WINDOW* window = Window(); window != nullptr && window->Manager() != nullptr) event.target = window;
  return event;
}

void UI_WINDOW_OBJECT::Activate() {
  if (!Selectable()) return;
  // value_ is used as the event type.
  KitEvent event = ActionEvent(value_);
  // A user function takes the selection instead of any event; without one, a value_ of 0 puts
  // nothing.
  if (userFunction_ != nullptr) {
    userFunction_(this, event, L_SELECT);
  } else if (value_ != 0) {
    Put(event);
  }
}

void UI_WINDOW_OBJECT::Redisplay() { Event(KitEvent(S_REDISPLAY)); }

}  // namespace kit
