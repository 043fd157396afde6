#pragma once
// The password dialog: the new password twice, each at most 40 characters, hidden while typed.

#include <QIcon>
#include <string>

#include "platform/dialog/dialog.h"
#include "platform/dialog/edit.h"

namespace adminlock {

class CNewPasswordDlg : public dlgfw::Dialog {
public:
    explicit CNewPasswordDlg(QWidget* parent = nullptr);
    // Clears the entered passwords from memory.
    ~CNewPasswordDlg() override;

    // The confirmed password, valid after the dialog ended with OK.
    const std::string& NewPassword() const { return m_strNewPassword; }

protected:
    void DoDataExchange(dlgfw::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnPaint(QPainter& painter) override;
    QIcon OnQueryDragIcon() const override { return m_hIcon; }

private:
    dlgfw::Edit m_editNewPassword;
    dlgfw::Edit m_editRetypePassword;
    std::string m_strNewPassword;
    std::string m_strRetypePassword;
    QIcon m_hIcon;
};

}  // namespace adminlock
