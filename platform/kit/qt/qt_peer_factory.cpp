/*
 * Picks the peer class for a window object from its Kind. An object whose parent peer is an
 * EntryHost (a combo box or vertical list) becomes an EntryPeer of that host, or a NullPeer if it
 * is a scroll bar, before its kind is considered. Otherwise each kind maps to its own peer: the
 * three menu item kinds share MenuItemPeer, the frame decorations get NullPeers with no widget,
 * and any other kind gets a CanvasPeer that shows what the object draws.
 */
#include "platform/kit/qt/qt_peers.h"

namespace kit::qt {

std::unique_ptr<Peer> CreateQtPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) {
  // Items of combo boxes and lists are entries of their container's widget.
  if (auto* host = dynamic_cast<EntryHost*>(QtPeer::Of(object.Parent()))) {
    // A scroll bar under an entry host gets no widget and is never added as an entry.
    if (object.Kind() == ID_SCROLL_BAR) return std::make_unique<NullPeer>(backend, object);
    return std::make_unique<EntryPeer>(backend, object, *host);
  }
  switch (object.Kind()) {
    case ID_WINDOW: return std::make_unique<WindowPeer>(backend, object);
    case ID_BUTTON: return std::make_unique<ButtonPeer>(backend, object);
    case ID_ICON: return std::make_unique<IconPeer>(backend, object);
    case ID_PROMPT: return std::make_unique<PromptPeer>(backend, object);
    case ID_STRING: return std::make_unique<StringPeer>(backend, object);
    case ID_TEXT: return std::make_unique<TextPeer>(backend, object);
    case ID_INTEGER: return std::make_unique<IntegerPeer>(backend, object);
    case ID_DATE: return std::make_unique<DatePeer>(backend, object);
    case ID_COMBO_BOX: return std::make_unique<ComboPeer>(backend, object);
    case ID_VT_LIST: return std::make_unique<ListPeer>(backend, object);
    case ID_SCROLL_BAR: return std::make_unique<ScrollBarPeer>(backend, object);
    case ID_GROUP: return std::make_unique<GroupPeer>(backend, object);
    case ID_TOOL_BAR: return std::make_unique<ToolBarPeer>(backend, object);
    case ID_PULL_DOWN_MENU: return std::make_unique<MenuBarPeer>(backend, object);
    case ID_PULL_DOWN_ITEM:
    case ID_POP_UP_ITEM:
    case ID_POP_UP_MENU: return std::make_unique<MenuItemPeer>(backend, object);
    // The frame's decorations are the native frame's own.
    case ID_BORDER:
    case ID_TITLE:
    case ID_MAXIMIZE_BUTTON:
    case ID_MINIMIZE_BUTTON:
    case ID_SYSTEM_BUTTON:
    case ID_WINDOW_MANAGER: return std::make_unique<NullPeer>(backend, object);
    default: return std::make_unique<CanvasPeer>(backend, object);
  }
}

}  // namespace kit::qt
