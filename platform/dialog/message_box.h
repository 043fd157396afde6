#pragma once
// Message boxes: a text, a caption, buttons and a severity icon; the answer is the id of the
// button pressed. Tests replace the presenter to answer without a window.

#include <QMessageBox>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace dlgfw {

enum class MbButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MbIcon { None, Information, Warning, Question, Stop };

struct MessageRequest {
    QWidget* owner = nullptr;
    std::string text;
    std::string caption;
    MbButtons buttons = MbButtons::Ok;
    MbIcon icon = MbIcon::Warning;
};

// Answers IDOK, IDCANCEL, IDYES, IDNO (dialog_template.h) or 4 (retry).
using MessagePresenter = std::function<int(const MessageRequest&)>;

// Installs a presenter; an empty one restores the standard box. Answers the previous one.
MessagePresenter InstallMessagePresenter(MessagePresenter presenter);

// The standard box, built but not shown (for screenshots and for the presenter itself).
std::unique_ptr<QMessageBox> BuildMessageBox(const MessageRequest& request);

int ShowMessage(const MessageRequest& request);

// A box with the text of the application's string table entry `id`, captioned with the
// application's name, owned by the active dialog.
int MessageBoxFromTable(std::uint32_t id, MbButtons buttons = MbButtons::Ok,
                        MbIcon icon = MbIcon::Warning);
// The same box with a text of the program's own making.
int MessageBoxWithText(const std::string& text, MbButtons buttons = MbButtons::Ok, MbIcon icon = MbIcon::Warning);

}  // namespace dlgfw
