#pragma once
// A dialog described as data: caption, size in dialog units, font and the controls in tab order.

#include <cstdint>
#include <string>
#include <vector>

namespace dlgfw {

// Command ids of the standard buttons and the answers of a modal dialog.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// Id of controls that no code addresses (labels).
constexpr int IDC_STATIC = -1;

enum class ControlKind { Edit, PushButton, DefPushButton, Static };

// Control style bits; only those the framework gives a meaning.
enum ControlStyle : std::uint32_t {
    kPassword = 0x01,     // edit: characters hidden
    kAutoHScroll = 0x02,  // edit: scrolls horizontally while typing
    kBorder = 0x04,
    kTabStop = 0x08,
    kAlignLeft = 0x00,    // static text alignment
    kAlignRight = 0x10,
    kAlignCenter = 0x20,
};

// Dialog style bits.
enum DialogStyle : std::uint32_t {
    kModalFrame = 0x01,
    kCaption = 0x02,
    kSystemMenu = 0x04,
};

struct ControlTemplate {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Static;
    std::string text;
    std::uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int width = 0, height = 0;  // dialog units
    std::string font_family;
    int font_points = 8;
    std::uint32_t style = 0;
    std::vector<ControlTemplate> controls;  // template order is the tab order
};

}  // namespace dlgfw
