/*
 * Maps a template's font to an installed Qt font and measures it into the bases that DialogUnits
 * scales coordinates by.
 */
#include "platform/dialog/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace dlgfw {

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

QFont TemplateFont(const std::string& family, int points) {
    // The classic bitmap faces are not on Linux; a plain sans face of the same size stands in.
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QString name = QString::fromStdString(family);
    // An empty name or one containing Sans uses DejaVu Sans if it is installed, else keeps the
    // system font with a sans-serif hint; points of zero or less become 8.
    if (name.contains("Sans", Qt::CaseInsensitive) || name.isEmpty()) {
        if (QFontDatabase::families().contains("DejaVu Sans"))
            font.setFamily("DejaVu Sans");
        font.setStyleHint(QFont::SansSerif);
    } else {
        font.setFamily(name);
    }
    font.setPointSize(points > 0 ? points : 8);
    return font;
}

DialogUnits UnitsFor(const QFont& font) {
    QFontMetrics metrics(font);
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits units;
    // The advance of 52 letters over 26 is twice the average width, so adding one and halving
    // rounds it: 312 pixels give 12, then 6.
    units.base_x = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    units.base_y = metrics.height();
    if (units.base_x < 1) units.base_x = 1;
    if (units.base_y < 1) units.base_y = 1;
    return units;
}

}  // namespace dlgfw
