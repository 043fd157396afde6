/*
 * Builds a Qt dialog from a DialogTemplate: dialog units become pixels through the template font,
 * each control becomes a widget kept by id, and tab order follows template order. DialogWindow
 * routes accept, reject, F1 and painting back to its Dialog. DoModal creates the window, runs it
 * modally, then destroys the window and the control map and returns the result EndDialog recorded.
 * UpdateData runs DoDataExchange against the live controls, so it needs a window.
 */
#include "platform/dialog/dialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "platform/dialog/app.h"
#include "platform/dialog/data_exchange.h"

namespace dlgfw {

// The Qt window of a Dialog: forwards the close paths and painting to its owner.
class DialogWindow : public QDialog {
public:
    DialogWindow(Dialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}

    // Escape, the close button and Enter reach OnCancel and OnOK, which decide whether the dialog
    // closes through Finish.
    void reject() override { owner_.OnCancel(); }
    void accept() override { owner_.OnOK(); }
    void Finish(int result) { QDialog::done(result); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // F1 without modifiers goes to the application's help command and never to QDialog.
        if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
            if (App* app = App::Current()) app->OnCommand(ID_HELP);
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        QDialog::paintEvent(event);
        // The owner paints after the base class, so its drawing lies on top.
        QPainter painter(this);
        owner_.OnPaint(painter);
    }

private:
    Dialog& owner_;
};

namespace {

Qt::Alignment StaticAlignment(std::uint32_t style) {
    Qt::Alignment align = Qt::AlignTop;
    // Centre wins over right when a style has both; every label is top-aligned.
    if (style & kAlignCenter) return align | Qt::AlignHCenter;
    if (style & kAlignRight) return align | Qt::AlignRight;
    return align | Qt::AlignLeft;
}

// A '&' before another character marks a mnemonic, "&&" is a literal ampersand and a final '&' is
// neither: "&Name" has one, "Save && Exit" has none.
bool HasMnemonic(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return true;
        ++i;
    }
    return false;
}

// Drops each '&' that has a character after it and keeps that character, so "a&&b" shows "a&b".
QString WithoutMnemonic(const std::string& text) {
    QString out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += QChar(text[i]);
    }
    return out;
}

// A label's mnemonic moves the focus to the input on its line; failing that, to the next control
// of the tab order.
const ControlTemplate* BuddyOf(const DialogTemplate& tpl, std::size_t label) {
    const ControlTemplate& l = tpl.controls[label];
    // The first tab-stop control whose left edge is at or past the label's middle and whose height
    // covers the label's vertical centre wins: a label at y 10, height 8 has centre 14, matched by
    // a control at y 8, height 12.
    const int centre = l.y + l.height / 2;
    for (const ControlTemplate& c : tpl.controls)
        if ((c.style & kTabStop) && c.x >= l.x + l.width / 2 && c.y <= centre && centre < c.y + c.height)
            return &c;
    // The fallback walks the controls after the label and wraps around, never returning the label
    // itself.
    for (std::size_t k = 1; k < tpl.controls.size(); ++k) {
        const ControlTemplate& c = tpl.controls[(label + k) % tpl.controls.size()];
        if (c.style & kTabStop) return &c;
    }
    return nullptr;
}

}  // namespace

Dialog::Dialog(const DialogTemplate& tpl, QWidget* parent) : template_(tpl), parent_(parent) {}

Dialog::~Dialog() = default;

QDialog* Dialog::Widget() const { return window_.get(); }

void Dialog::Build() {
    window_ = std::make_unique<DialogWindow>(*this, parent_);
    DialogWindow& w = *window_;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (template_.style & kCaption) flags |= Qt::WindowTitleHint;
    if (template_.style & kSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    w.setWindowFlags(flags);
    w.setWindowTitle(QString::fromStdString(template_.caption));
    const QFont font = TemplateFont(template_.font_family, template_.font_points);
    w.setFont(font);
    units_ = UnitsFor(font);
    w.setFixedSize(units_.X(template_.width), units_.Y(template_.height));
    if (const QIcon icon = OnQueryDragIcon(); !icon.isNull()) w.setWindowIcon(icon);

    QWidget* previous_tab = nullptr;
    for (const ControlTemplate& c : template_.controls) {
        QWidget* widget = nullptr;
        switch (c.kind) {
            case ControlKind::Edit: {
                auto* edit = new QLineEdit(&w);
                if (c.style & kPassword) edit->setEchoMode(QLineEdit::Password);
                edit->setFrame(c.style & kBorder);
                widget = edit;
                break;
            }
            case ControlKind::PushButton:
            case ControlKind::DefPushButton: {
                auto* button = new QPushButton(QString::fromStdString(c.text), &w);
                // Enter presses the push button that has the focus, else the default one (an
                // edit passes Enter on to the default), and the button Enter would press shows it.
                button->setDefault(c.kind == ControlKind::DefPushButton);
                button->setAutoDefault(true);
                const int id = c.id;
                QObject::connect(button, &QPushButton::clicked, &w, [this, id] { Command(id); });
                widget = button;
                break;
            }
            case ControlKind::Static: {
                auto* label = new QLabel(&w);
                label->setAlignment(StaticAlignment(c.style));
                label->setWordWrap(true);
                label->setText(HasMnemonic(c.text) ? QString::fromStdString(c.text) : WithoutMnemonic(c.text));
                widget = label;
                break;
            }
        }
        widget->setGeometry(units_.ToPixels(c.x, c.y, c.width, c.height));
        if (c.style & kTabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (previous_tab) QWidget::setTabOrder(previous_tab, widget);
            previous_tab = widget;
        } else if (c.kind != ControlKind::Static) {
            widget->setFocusPolicy(Qt::ClickFocus);
        }
        // IDC_STATIC controls stay out of the map, so GetDlgItem never finds them.
        if (c.id != IDC_STATIC) controls_[c.id] = widget;
    }
    // Mnemonics once every control exists.
    for (std::size_t i = 0; i < template_.controls.size(); ++i) {
        const ControlTemplate& c = template_.controls[i];
        if (c.kind != ControlKind::Static || !HasMnemonic(c.text)) continue;
        // The label is found again as the widget at its rectangle's centre; when another widget
        // lies there, the label gets no buddy.
        auto* label = qobject_cast<QLabel*>(w.childAt(units_.ToPixels(c.x, c.y, c.width, c.height).center()));
        const ControlTemplate* buddy = BuddyOf(template_, i);
        if (label && buddy && controls_.count(buddy->id)) label->setBuddy(controls_[buddy->id]);
    }
}

void Dialog::Create() {
    // An existing window is not built again; when OnInitDialog answers true, the first tab-stop
    // control of the template takes the focus.
    if (window_) return;
    result_ = 0;
    Build();
    if (OnInitDialog()) {
        for (const ControlTemplate& c : template_.controls) {
            if (!(c.style & kTabStop) || !controls_.count(c.id)) continue;
            controls_[c.id]->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

int Dialog::DoModal() {
    Create();
    window_->exec();
    // The result is read before the window goes, and clearing the map makes GetDlgItem answer null
    // afterwards.
    const int result = result_;
    window_.reset();
    controls_.clear();
    return result;
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

bool Dialog::UpdateData(bool save) {
    // Without a window nothing is exchanged and the answer is false.
    if (!window_) return false;
    DataExchange dx(*this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

void Dialog::OnOK() {
    // A failed validation keeps the dialog open.
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::EndDialog(int result) {
    result_ = result;
    if (window_) window_->Finish(result);
}

// Ids other than OK and Cancel go to the dialog's OnCommand and, when it declines, to the
// application.
void Dialog::Command(int id) {
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
    else if (!OnCommand(id) && App::Current())
        App::Current()->OnCommand(id);
}

void Dialog::CenterWindow() {
    if (!window_) return;
    QRect area;
    // The area is the parent's top-level window, else the primary screen's available area; with
    // neither, the dialog stays where it is.
    if (parent_)
        area = parent_->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty()) return;
    QRect frame = window_->frameGeometry();
    frame.moveCenter(area.center());
    window_->move(frame.topLeft());
}

QWidget* Dialog::GetDlgItem(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void Dialog::GotoDlgCtrl(int id) {
    QWidget* widget = GetDlgItem(id);
    if (!widget) return;
    widget->setFocus(Qt::OtherFocusReason);
    // A line edit's text is selected in full, so typing replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
}

bool Dialog::IsIconic() const { return window_ && window_->isMinimized(); }

void Dialog::SetIcon(const QIcon& icon) {
    icon_ = icon;
    if (window_) window_->setWindowIcon(icon);
}

}  // namespace dlgfw
