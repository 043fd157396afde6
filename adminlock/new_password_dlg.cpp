/*
 * Runs the two-field password dialog. Data exchange copies both edits into strings capped at
 * kMaxPasswordLength. OnOK closes the dialog only when the two strings match and are not empty.
 * The destructor overwrites both strings before they are freed. The icon comes from the
 * application's resource when it yields one, otherwise from the drawn padlock, and it is painted
 * centred while the window is minimised.
 */
#include "adminlock/new_password_dlg.h"

#include <QDialog>
#include <QPainter>
#include <algorithm>

#include "adminlock/resources.h"
#include "platform/dialog/app.h"
#include "platform/dialog/data_exchange.h"
#include "platform/dialog/message_box.h"

namespace adminlock {
namespace {

void Wipe(std::string& secret) {
    // Overwrites the characters in place, because clear() alone would leave them in the string's
    // buffer.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}  // namespace

CNewPasswordDlg::CNewPasswordDlg(QWidget* parent) : dlgfw::Dialog(NewPasswordTemplate(), parent) {
    dlgfw::App* app = dlgfw::App::Current();
    m_hIcon = app ? app->LoadIcon(IDR_MAINFRAME) : QIcon();
    if (m_hIcon.isNull()) m_hIcon = MainIcon();
    SetIcon(m_hIcon);
}

CNewPasswordDlg::~CNewPasswordDlg() {
    Wipe(m_strNewPassword);
    Wipe(m_strRetypePassword);
}

void CNewPasswordDlg::DoDataExchange(dlgfw::DataExchange& dx) {
    dx.Control(IDC_NEW_PASSWORD, m_editNewPassword);
    dx.Control(IDC_RETYPE_PASSWORD, m_editRetypePassword);
    dx.Text(IDC_NEW_PASSWORD, m_strNewPassword);
    dx.MaxChars(m_strNewPassword, kMaxPasswordLength);
    dx.Text(IDC_RETYPE_PASSWORD, m_strRetypePassword);
    dx.MaxChars(m_strRetypePassword, kMaxPasswordLength);
}

bool CNewPasswordDlg::OnInitDialog() {
    dlgfw::Dialog::OnInitDialog();
    CenterWindow();
    // SetLimitText stops typing past the limit, and MaxChars in DoDataExchange checks the copied
    // text again.
    m_editNewPassword.SetLimitText(kMaxPasswordLength);
    m_editRetypePassword.SetLimitText(kMaxPasswordLength);
    return true;
}

void CNewPasswordDlg::OnOK() {
    // UpdateData(true) pulls both edits into the strings before they are compared; if it fails,
    // the dialog stays open.
    if (!UpdateData(true)) return;
    if (m_strNewPassword != m_strRetypePassword) {
        dlgfw::MessageBoxFromTable(IDS_INVALID_PASSWORD);
        GotoDlgCtrl(IDC_NEW_PASSWORD);
        return;
    }
    // An empty password would give anyone full access from the network.
    if (m_strNewPassword.empty()) {
        dlgfw::MessageBoxFromTable(IDS_EMPTY_PASSWORD);
        GotoDlgCtrl(IDC_NEW_PASSWORD);
        return;
    }
    dlgfw::Dialog::OnOK();
}

void CNewPasswordDlg::OnPaint(QPainter& painter) {
    if (!IsIconic()) return;
    // Minimised: the icon centred in the client area.
    const QRect client = Widget()->rect();
    const QPixmap pixmap = m_hIcon.pixmap(32, 32);
    painter.drawPixmap(client.center() - QPoint(pixmap.width() / 2, pixmap.height() / 2), pixmap);
}

}  // namespace adminlock
