/*
 * Builds the dialog's layout, its message strings and its padlock icon in code.
 * NewPasswordTemplate keeps a function-local static, so every dialog shares one template built on
 * first use. Strings returns a new table on each call, which CAdminLockApp's constructor installs.
 * MainIcon draws the padlock at 16, 32 and 48 pixels so the icon can offer the size closest to the
 * one requested.
 */
#include "adminlock/resources.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace adminlock {

using namespace dlgfw;

const DialogTemplate& NewPasswordTemplate() {
    static const DialogTemplate tpl{
        IDD_NEW_PASSWORD,
        "Setting Password",
        226, 79,
        "MS Sans Serif", 8,
        kModalFrame | kCaption | kSystemMenu,
        {
            {IDC_NEW_PASSWORD, ControlKind::Edit, "", kPassword | kAutoHScroll | kBorder | kTabStop, 99, 26, 87, 12},
            {IDC_RETYPE_PASSWORD, ControlKind::Edit, "", kPassword | kAutoHScroll | kBorder | kTabStop, 99, 44, 87, 12},
            {IDOK, ControlKind::DefPushButton, "OK", kTabStop, 88, 62, 50, 14},
            {IDCANCEL, ControlKind::PushButton, "Cancel", kTabStop, 145, 62, 50, 14},
            {IDC_STATIC, ControlKind::Static, "&New Password", kAlignRight, 3, 29, 93, 9},
            {IDC_STATIC, ControlKind::Static, "&Retype Password", kAlignRight, 3, 47, 93, 9},
            {IDC_STATIC, ControlKind::Static, "Choose a password for Remote TarvRAID Administrator ", kAlignCenter, 6, 4, 213, 15},
        }};
    return tpl;
}

StringTable Strings() {
    return StringTable{
        {IDS_INSUFFICIENT_MEMORY, "Insufficient Memory"},
        {IDS_PATH_DOES_NOT_EXIST, "Path doesn't exist"},
        {IDS_INVALID_PASSWORD, "Invalid Password Enter Again"},
        {IDS_EMPTY_PASSWORD, "Empty Password Not Allowed Enter Again"},
    };
}

namespace {

QPixmap Padlock(int size) {
    QPixmap pixmap(size, size);
    // The transparent fill comes first, so the corners outside the padlock show through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape is laid out on a 32-unit grid and scaled by s: at size 16, s = 0.5, so the
    // body's 20-unit width becomes 10 pixels.
    const qreal s = size / 32.0;
    // Shackle.
    QPen shackle(QColor(0x70, 0x70, 0x78), 3.2 * s, Qt::SolidLine, Qt::RoundCap);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(10 * s, 15 * s);
    arc.lineTo(10 * s, 10 * s);
    // A start of 180 and a sweep of -180 trace the top half of the ellipse from left to right,
    // joining the legs at x 10 and x 22 into the shackle.
    arc.arcTo(QRectF(10 * s, 3 * s, 12 * s, 13 * s), 180, -180);
    arc.lineTo(22 * s, 15 * s);
    p.drawPath(arc);
    // Body.
    QLinearGradient body(0, 14 * s, 0, 30 * s);
    body.setColorAt(0, QColor(0xF2, 0xC2, 0x3A));
    body.setColorAt(1, QColor(0xC8, 0x8A, 0x10));
    p.setPen(QPen(QColor(0x80, 0x58, 0x08), 1.2 * s));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(6 * s, 14 * s, 20 * s, 16 * s), 2.5 * s, 2.5 * s);
    // Keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x2C, 0x04));
    p.drawEllipse(QPointF(16 * s, 20.5 * s), 2.2 * s, 2.2 * s);
    p.drawRect(QRectF(15.1 * s, 21 * s, 1.8 * s, 5 * s));
    return pixmap;
}

}  // namespace

QIcon MainIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(Padlock(size));
    return icon;
}

}  // namespace adminlock
