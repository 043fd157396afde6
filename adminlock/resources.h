#pragma once
// adminlock's resources: the password dialog's template, its string table and its icon.

#include <QIcon>
#include <cstdint>

#include "adapter/password_file.h"
#include "platform/dialog/dialog_template.h"
#include "platform/dialog/string_table.h"

namespace adminlock {

constexpr int IDR_MAINFRAME = 128;
constexpr int IDD_NEW_PASSWORD = 102;
constexpr int IDC_NEW_PASSWORD = 1000;
constexpr int IDC_RETYPE_PASSWORD = 1001;

constexpr std::uint32_t IDS_INSUFFICIENT_MEMORY = 59142;
constexpr std::uint32_t IDS_PATH_DOES_NOT_EXIST = 59143;
constexpr std::uint32_t IDS_INVALID_PASSWORD = 59144;
constexpr std::uint32_t IDS_EMPTY_PASSWORD = 59145;

// The longest password raidpass.val holds, in the dialog's terms.
constexpr int kMaxPasswordLength = static_cast<int>(MAX_PASSWORD_LENGTH);

const dlgfw::DialogTemplate& NewPasswordTemplate();
dlgfw::StringTable Strings();
// The program's icon: a padlock, drawn at the sizes a window manager asks for.
QIcon MainIcon();

}  // namespace adminlock
