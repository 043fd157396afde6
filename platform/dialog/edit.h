#pragma once
// An edit control member of a dialog, bound to the dialog's line edit by data exchange.

class QLineEdit;

namespace dlgfw {

class Edit {
public:
    void Attach(QLineEdit* widget) { widget_ = widget; }
    bool IsAttached() const { return widget_ != nullptr; }
    QLineEdit* Widget() const { return widget_; }

    // The most characters the user can enter.
    void SetLimitText(int characters);

private:
    QLineEdit* widget_ = nullptr;
};

}  // namespace dlgfw
