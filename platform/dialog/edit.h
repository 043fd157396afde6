#pragma once
// An edit control member of a dialog, bound to the dialog's line edit by data exchange.

#include <string>

class QLineEdit;

namespace dlgfw {

class Edit {
public:
    void Attach(QLineEdit* widget) { widget_ = widget; }
    bool IsAttached() const { return widget_ != nullptr; }
    QLineEdit* Widget() const { return widget_; }

    std::string GetText() const;
    void SetText(const std::string& text);
    // The most characters the user can enter.
    void SetLimitText(int characters);
    void SetFocus();

private:
    QLineEdit* widget_ = nullptr;
};

}  // namespace dlgfw
