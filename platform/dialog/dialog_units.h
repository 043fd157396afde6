#pragma once
// Dialog units: a template's coordinates scale with its font, a quarter of the average character
// width across and an eighth of the character height down.

#include <QFont>
#include <QRect>
#include <string>

namespace dlgfw {

struct DialogUnits {
    int base_x = 6;   // average character width, pixels
    int base_y = 13;  // character height, pixels
    QRect ToPixels(int x, int y, int width, int height) const;
    int X(int units) const { return (units * base_x + 2) / 4; }
    int Y(int units) const { return (units * base_y + 4) / 8; }
};

// The font a template names, mapped to an installed family of the same kind.
QFont TemplateFont(const std::string& family, int points);
DialogUnits UnitsFor(const QFont& font);

}  // namespace dlgfw
