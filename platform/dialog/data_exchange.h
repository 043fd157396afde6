#pragma once
// Data exchange between a dialog's controls and its members, with validation. A dialog's
// DoDataExchange calls these in order; the first failed validation stops the exchange.

#include <string>

namespace dlgfw {

class Dialog;
class Edit;

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}

    bool IsSaving() const { return save_; }
    bool Failed() const { return failed_; }

    // Binds an edit member to the control `id`.
    void Control(int id, Edit& edit);
    // Control text <-> value (save: control to value).
    void Text(int id, std::string& value);
    // When saving, refuses a value longer than `max` bytes: a message names the limit and the
    // focus goes back to the control of the last exchange.
    void MaxChars(const std::string& value, int max);

private:
    Dialog& dialog_;
    bool save_;
    bool failed_ = false;
    int last_control_ = 0;
};

}  // namespace dlgfw
