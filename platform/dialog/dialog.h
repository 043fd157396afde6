#pragma once
// A dialog built from a template. DoModal runs it until EndDialog; OnInitDialog, DoDataExchange,
// OnOK and OnCancel are the points a program overrides. OK and Cancel (ids 1 and 2), Enter (on
// the focused push button, else the default one), Escape and the close box arrive at OnOK and
// OnCancel.

#include <QIcon>
#include <map>
#include <memory>

#include "platform/dialog/dialog_template.h"
#include "platform/dialog/dialog_units.h"

class QDialog;
class QPainter;
class QWidget;

namespace dlgfw {

class DataExchange;
class DialogWindow;

class Dialog {
public:
    explicit Dialog(const DialogTemplate& tpl, QWidget* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog modally; answers the value given to EndDialog (IDOK, IDCANCEL, ...).
    int DoModal();
    // Builds the window and initialises it (OnInitDialog) without showing it.
    void Create();

    bool UpdateData(bool save = true);
    void EndDialog(int result);
    // The value given to EndDialog; 0 while the dialog has not ended.
    int Result() const { return result_; }

    void CenterWindow();
    QWidget* GetDlgItem(int id) const;
    void GotoDlgCtrl(int id);
    bool IsIconic() const;
    void SetIcon(const QIcon& icon);
    QDialog* Widget() const;
    const DialogTemplate& Template() const { return template_; }
    const DialogUnits& Units() const { return units_; }

protected:
    // Base: fills the controls from the members (UpdateData(false)); answering true puts the
    // focus on the first control of the tab order.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& /*dx*/) {}
    // Base: takes the controls into the members and, when they validate, ends with IDOK.
    virtual void OnOK();
    virtual void OnCancel();
    // Commands of buttons other than OK and Cancel; answers whether it handled the command.
    virtual bool OnCommand(int /*id*/) { return false; }
    // Called after the standard painting of the client area.
    virtual void OnPaint(QPainter& /*painter*/) {}
    virtual QIcon OnQueryDragIcon() const { return icon_; }

private:
    friend class DialogWindow;
    void Build();
    void Command(int id);

    DialogTemplate template_;
    QWidget* parent_;
    std::unique_ptr<DialogWindow> window_;
    std::map<int, QWidget*> controls_;
    DialogUnits units_;
    QIcon icon_;
    int result_ = 0;
};

}  // namespace dlgfw
