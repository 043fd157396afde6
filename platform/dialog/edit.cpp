#include "platform/dialog/edit.h"

#include <QLineEdit>

namespace dlgfw {

std::string Edit::GetText() const { return widget_ ? widget_->text().toStdString() : std::string(); }

void Edit::SetText(const std::string& text) {
    if (widget_) widget_->setText(QString::fromStdString(text));
}

void Edit::SetLimitText(int characters) {
    if (widget_) widget_->setMaxLength(characters);
}

void Edit::SetFocus() {
    if (!widget_) return;
    widget_->setFocus(Qt::OtherFocusReason);
    widget_->selectAll();
}

}  // namespace dlgfw
