/*
 * Moves text between a dialog's line edits and string members and checks lengths while saving;
 * once a check fails every later call does nothing, and the dialog learns of the failure through
 * Failed().
 */
#include "platform/dialog/data_exchange.h"

#include <QLineEdit>

#include "platform/dialog/app.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/edit.h"
#include "platform/dialog/message_box.h"

namespace dlgfw {

void DataExchange::Control(int id, Edit& edit) {
    if (failed_) return;
    if (!edit.IsAttached()) edit.Attach(qobject_cast<QLineEdit*>(dialog_.GetDlgItem(id)));
    last_control_ = id;
}

void DataExchange::Text(int id, std::string& value) {
    if (failed_) return;
    last_control_ = id;
    auto* edit = qobject_cast<QLineEdit*>(dialog_.GetDlgItem(id));
    if (!edit) return;
    if (save_)
        value = edit->text().toStdString();
    else
        edit->setText(QString::fromStdString(value));
}

void DataExchange::MaxChars(const std::string& value, int max) {
    if (failed_ || !save_ || static_cast<int>(value.size()) <= max) return;
    failed_ = true;
    MessageRequest request;
    request.owner = dialog_.Widget();
    request.text = "Please enter no more than " + std::to_string(max) + " characters.";
    // The message caption is the application's name, or empty without an application object.
    request.caption = App::Current() ? App::Current()->Name() : std::string();
    request.icon = MbIcon::Warning;
    ShowMessage(request);
    // The focus returns to the control named by the most recent Control or Text call.
    dialog_.GotoDlgCtrl(last_control_);
}

}  // namespace dlgfw
