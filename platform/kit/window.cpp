#include "platform/kit/window.h"

#include "platform/kit/backend.h"
#include "platform/kit/button.h"
#include "platform/kit/screen_file.h"

namespace kit {

namespace {

// Objects that take the keyboard focus when a window asks for its first field.
bool TakesFocus(const UI_WINDOW_OBJECT& object) {
  switch (object.Kind()) {
    case ID_BUTTON:
    case ID_STRING:
    case ID_TEXT:
    case ID_INTEGER:
    case ID_COMBO_BOX:
    case ID_VT_LIST:
    case ID_SCROLL_BAR:
      return object.Selectable();
    default:
      return false;
  }
}

bool IsPushButton(const UI_WINDOW_OBJECT& object) {
  const auto* button = dynamic_cast<const UIW_BUTTON*>(&object);
  return button != nullptr && button->IsPushButton();
}

// A field that takes typing.
bool TakesTyping(const UI_WINDOW_OBJECT& object) {
  return (object.Kind() == ID_STRING || object.Kind() == ID_INTEGER) && object.Selectable();
}

// An object that takes the focus but is no push button (which Enter would press).
bool TakesFocusUnpressed(const UI_WINDOW_OBJECT& object) { return TakesFocus(object) && !IsPushButton(object); }

// The first object of the window, its groups searched in place, that is `wanted`.
UI_WINDOW_OBJECT* FirstObject(const UI_WINDOW_OBJECT& parent, bool (*wanted)(const UI_WINDOW_OBJECT&)) {
  for (UI_WINDOW_OBJECT* child : parent.Children()) {
    if (wanted(*child)) return child;
    if (child->Kind() == ID_GROUP) {
      if (UI_WINDOW_OBJECT* inner = FirstObject(*child, wanted)) return inner;
    }
  }
  return nullptr;
}

// The button of the window (not of a window inside it) that carries `flag`.
UIW_BUTTON* KeyButton(const UI_WINDOW_OBJECT& parent, std::uint32_t flag) {
  for (UI_WINDOW_OBJECT* child : parent.Children()) {
    if (child->Kind() == ID_WINDOW) continue;
    auto* button = dynamic_cast<UIW_BUTTON*>(child);
    if (button != nullptr && (button->ClassFlags() & flag) != 0 && button->IsPushButton()) return button;
    if (UIW_BUTTON* inner = KeyButton(*child, flag)) return inner;
  }
  return nullptr;
}

}  // namespace

UIW_WINDOW* WindowOf(const UI_WINDOW_OBJECT& object) {
  UI_WINDOW_OBJECT* parent = object.Parent();
  while (parent != nullptr && parent->Kind() != ID_WINDOW) parent = parent->Parent();
  return dynamic_cast<UIW_WINDOW*>(parent);
}

UIW_BUTTON* UIW_WINDOW::EnterButton(const UI_WINDOW_OBJECT* focus) const {
  auto* focused = dynamic_cast<UIW_BUTTON*>(const_cast<UI_WINDOW_OBJECT*>(focus));
  if (focused != nullptr && IsPushButton(*focused) && WindowOf(*focused) == this) return focused;
  return KeyButton(*this, BTF_DEFAULT);
}

UI_WINDOW_OBJECT* UIW_WINDOW::FirstField() const {
  if (UI_WINDOW_OBJECT* typing = FirstObject(*this, TakesTyping)) return typing;
  if (UIW_BUTTON* button = KeyButton(*this, BTF_DEFAULT); button != nullptr && button->Selectable()) return button;
  return FirstObject(*this, TakesFocusUnpressed);
}

void UIW_WINDOW::FocusFirstField() {
  UI_WINDOW_OBJECT* first = FirstField();
  if (first != nullptr && first->GetPeer() != nullptr) {
    first->GetPeer()->SetFocus();
  } else if (first == nullptr && GetPeer() != nullptr) {
    GetPeer()->DropFocus();
  }
}

namespace {

// The button a key event presses in the window: none for other input, or when that button
// cannot be chosen now. The keys of a window inside the window (an MDI child) press that
// window's buttons, and a string takes Enter itself.
UIW_BUTTON* ButtonForKey(UIW_WINDOW& window, const KitEvent& event) {
  if (event.type != E_KEY) return nullptr;
  UI_WINDOW_OBJECT* focus = window.FindByHandle(event.message.window);
  UIW_WINDOW* keyed = &window;
  if (focus != nullptr) {
    UIW_WINDOW* own = focus->Kind() == ID_WINDOW ? dynamic_cast<UIW_WINDOW*>(focus) : WindowOf(*focus);
    if (own != nullptr) keyed = own;
  }
  UIW_BUTTON* button = nullptr;
  if (event.rawCode == VK_ESCAPE) {
    button = KeyButton(*keyed, BTF_ESCAPE);
  } else if (event.rawCode == VK_RETURN && (focus == nullptr || focus->Kind() != ID_STRING)) {
    button = keyed->EnterButton(focus);
  }
  return button != nullptr && button->Selectable() ? button : nullptr;
}

}  // namespace

UIW_WINDOW::UIW_WINDOW(std::string_view name, const ScreenFile* file) : UI_WINDOW_OBJECT(ID_WINDOW) {
  SetName(std::string(name));
  loaded_ = LoadFromScreenFile(name, file != nullptr ? file : DefaultScreenFile());
}

UIW_WINDOW::UIW_WINDOW(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_WINDOW, definition) {}

bool UIW_WINDOW::LoadFromScreenFile(std::string_view name, const ScreenFile* file) {
  return file != nullptr && file->Load(name, *this);
}

int UIW_WINDOW::Event(const KitEvent& event) {
  switch (event.type) {
    case E_RAW:
    case E_KEY: {
      // The key presses the button as a click does, so the window acts by the button's path.
      if (UIW_BUTTON* button = ButtonForKey(*this, event)) {
        button->Activate();
        return event.type;
      }
      const NativeWindow target = event.message.window;
      if (target != 0 && target != Handle()) {
        if (UI_WINDOW_OBJECT* owner = FindByHandle(target); owner != nullptr && owner != this) {
          return owner->Event(event);
        }
      }
      if (event.type == E_RAW && event.message.message == WM_CLOSE) {
        // The close box: the kit's close for this window, through the queue.
        KitEvent close(S_CLOSE);
        close.target = this;
        Put(close);
        return 0;
      }
      return UI_WINDOW_OBJECT::Event(event);
    }
    case S_CLOSE:
      closeRequested_ = true;
      return S_CLOSE;
    case S_MDI_PLACED:
      // The host's placing is the child's region from now on.
      if (event.region.Width() > 1 && event.region.Height() > 1) SetRegion(event.region);
      return event.type;
    case S_RESTORE:
      ClearStatus(WOS_MINIMIZED);
      if (GetPeer() != nullptr) GetPeer()->Show(ShowCommand::Restore);
      return event.type;
    case L_FIRST_FIELD:
      FocusFirstField();
      return event.type;
    default:
      return UI_WINDOW_OBJECT::Event(event);
  }
}

void* UIW_WINDOW::Information(int request, void* data) { return UI_WINDOW_OBJECT::Information(request, data); }

void UIW_WINDOW::SetCloseEnabled(bool enabled) {
  closeEnabled_ = enabled;
  NotifyPeer(CHANGE_SYSTEM_MENU);
}

}  // namespace kit
