/*
 * Shows message boxes and turns the pressed button into a dialog answer id. MessageBoxFromTable
 * takes its text from the application's string table and hands it to MessageBoxWithText, which
 * picks owner and caption and calls ShowMessage. ShowMessage gives the request to an installed
 * presenter, or else builds a QMessageBox from the Buttons table and runs it.
 */
#include "platform/dialog/message_box.h"

#include <QApplication>
#include <QPushButton>

#include "platform/dialog/app.h"
#include "platform/dialog/dialog_template.h"

namespace dlgfw {
namespace {

// A function-local static, so it exists from the first call on; while it is empty, ShowMessage
// uses the standard box.
MessagePresenter& Presenter() {
    static MessagePresenter presenter;
    return presenter;
}

QMessageBox::Icon QtIcon(MbIcon icon) {
    switch (icon) {
        case MbIcon::Information: return QMessageBox::Information;
        case MbIcon::Warning: return QMessageBox::Warning;
        case MbIcon::Question: return QMessageBox::Question;
        case MbIcon::Stop: return QMessageBox::Critical;
        case MbIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

// Order matters: the first entry becomes the default button and the last one the escape answer.
std::vector<ButtonSpec> Buttons(MbButtons buttons) {
    switch (buttons) {
        case MbButtons::Ok: return {{QMessageBox::Ok, IDOK}};
        case MbButtons::OkCancel: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        case MbButtons::YesNo: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        case MbButtons::YesNoCancel:
            return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        case MbButtons::RetryCancel:
            return {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, IDCANCEL}};
    }
    return {{QMessageBox::Ok, IDOK}};
}

}  // namespace

MessagePresenter InstallMessagePresenter(MessagePresenter presenter) {
    // The current presenter is moved out first so the caller gets it back and can reinstall it
    // later.
    MessagePresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

std::unique_ptr<QMessageBox> BuildMessageBox(const MessageRequest& request) {
    auto box = std::make_unique<QMessageBox>(request.owner);
    box->setWindowTitle(QString::fromStdString(request.caption));
    box->setText(QString::fromStdString(request.text));
    box->setIcon(QtIcon(request.icon));
    const auto specs = Buttons(request.buttons);
    QMessageBox::StandardButtons set;
    for (const ButtonSpec& b : specs) set |= b.button;
    box->setStandardButtons(set);
    box->setDefaultButton(specs.front().button);
    // For YesNoCancel, Yes is the default and Cancel the escape; a lone Ok button gets no escape
    // button set.
    if (specs.size() > 1) box->setEscapeButton(specs.back().button);
    return box;
}

int ShowMessage(const MessageRequest& request) {
    if (Presenter()) return Presenter()(request);
    auto box = BuildMessageBox(request);
    // For standard buttons, exec answers the StandardButton pressed, which the loop matches back
    // to its answer.
    const int pressed = box->exec();
    const auto specs = Buttons(request.buttons);
    for (const ButtonSpec& b : specs)
        if (pressed == b.button) return b.answer;
    // Closed without a button: the escape answer, as the close box means Cancel.
    return specs.size() > 1 ? specs.back().answer : IDOK;
}

int MessageBoxFromTable(std::uint32_t id, MbButtons buttons, MbIcon icon) {
    App* app = App::Current();
    return MessageBoxWithText(app ? app->Strings().Get(id) : std::string(), buttons, icon);
}

int MessageBoxWithText(const std::string& text, MbButtons buttons, MbIcon icon) {
    MessageRequest request;
    // Both may be null, and the box then has no owner.
    request.owner = QApplication::activeModalWidget();
    if (!request.owner) request.owner = QApplication::activeWindow();
    App* app = App::Current();
    request.text = text;
    request.caption = app ? app->Name() : std::string();
    request.buttons = buttons;
    request.icon = icon;
    return ShowMessage(request);
}

}  // namespace dlgfw
