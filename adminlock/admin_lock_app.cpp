#include "adminlock/admin_lock_app.h"

#include <cerrno>
#include <new>

#include "adapter/password_file.h"
#include "adminlock/new_password_dlg.h"
#include "adminlock/resources.h"
#include "platform/dialog/message_box.h"

namespace adminlock {

CAdminLockApp::CAdminLockApp() : dlgfw::App("adminlock") {
    Strings() = adminlock::Strings();
}

bool StorePassword(const std::string& password) {
    int error = 0;
    switch (write_admin_password(password.c_str(), &error)) {
        case RaidpassWrite::ok:
            return true;
        case RaidpassWrite::path_missing:
            // A directory that is missing is the table's case; anything else standing in the
            // file's place, or no access, is named.
            if (error == ENOENT || error == ENOTDIR) {
                dlgfw::MessageBoxFromTable(IDS_PATH_DOES_NOT_EXIST);
            } else {
                dlgfw::MessageBoxWithText(RaidpassWriteFault(error));
            }
            return false;
        case RaidpassWrite::empty:
            dlgfw::MessageBoxFromTable(IDS_EMPTY_PASSWORD);
            return false;
        case RaidpassWrite::too_long:
            // The dialog already refuses longer entries; say so again rather than cut it.
            dlgfw::MessageBoxFromTable(IDS_INVALID_PASSWORD);
            return false;
    }
    return false;
}

std::string CAdminLockApp::WithoutDisplay() const {
    return "`raidsuite machine password` sets the password without one";
}

bool CAdminLockApp::InitInstance() {
    Enable3dControls();
    LoadStdProfileSettings(4);
    SetIcon(IDR_MAINFRAME, MainIcon());

    try {
        CNewPasswordDlg dlg;
        if (dlg.DoModal() != dlgfw::IDOK) return false;
        StorePassword(dlg.NewPassword());
    } catch (const std::bad_alloc&) {
        dlgfw::MessageBoxFromTable(IDS_INSUFFICIENT_MEMORY);
    }
    return false;
}

}  // namespace adminlock
