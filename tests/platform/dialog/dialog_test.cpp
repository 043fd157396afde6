// The dialog framework on the offscreen platform: controls from a template, data exchange and
// validation, the ways a dialog ends, message boxes.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "platform/dialog/app.h"
#include "platform/dialog/data_exchange.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/edit.h"
#include "platform/dialog/message_box.h"
#include "tests/platform/dialog/offscreen_app.h"

namespace {

using namespace dlgfw;

const DialogTemplate& TestTemplate() {
    // Function-static, so every TestDialog refers to the same template; control order is the tab
    // order the layout test checks, and the "&" in each label is its mnemonic.
    static const DialogTemplate tpl{
        7, "Test Dialog", 200, 80, "MS Sans Serif", 8, kModalFrame | kCaption | kSystemMenu,
        {
            {100, ControlKind::Edit, "", kAutoHScroll | kBorder | kTabStop, 90, 10, 80, 12},
            {101, ControlKind::Edit, "", kPassword | kBorder | kTabStop, 90, 30, 80, 12},
            {IDOK, ControlKind::DefPushButton, "OK", kTabStop, 40, 60, 50, 14},
            {IDCANCEL, ControlKind::PushButton, "Cancel", kTabStop, 100, 60, 50, 14},
            {IDC_STATIC, ControlKind::Static, "&Name", kAlignRight, 5, 12, 80, 9},
            {IDC_STATIC, ControlKind::Static, "&Secret", kAlignRight, 5, 32, 80, 9},
        }};
    return tpl;
}

class TestApp : public App {
public:
    // String 500 feeds the table message box test, and "testapp" becomes the caption of the
    // dialog's messages.
    TestApp() : App("testapp") { Strings() = StringTable{{500, "Something went wrong"}}; }
    bool InitInstance() override { return false; }
    // Counted by the F1 test.
    void OnHelp() override { ++help_calls; }
    int help_calls = 0;
};

class TestDialog : public Dialog {
public:
    TestDialog() : Dialog(TestTemplate()) {}
    // The non-empty start value shows that initialisation copies fields into controls.
    std::string name = "preset";
    std::string secret;
    Edit name_edit;

protected:
    // Control attaches name_edit to edit 100; each Text moves text between an edit and a field;
    // each MaxChars checks the field just exchanged. With "toolong" (7 characters) against 5, the
    // validation test sees one message, the dialog stays open and focus lands on edit 101.
    void DoDataExchange(DataExchange& dx) override {
        dx.Control(100, name_edit);
        dx.Text(100, name);
        dx.MaxChars(name, 8);
        dx.Text(101, secret);
        dx.MaxChars(secret, 5);
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_gui::App();
        // Records each request and answers IDOK without showing a box; tests that need real boxes
        // install an empty presenter, and TearDown does the same so no test inherits this one.
        InstallMessagePresenter([this](const MessageRequest& r) {
            shown.push_back(r);
            return IDOK;
        });
    }
    void TearDown() override { InstallMessagePresenter({}); }
    // qobject_cast gives nullptr when the control is not of that widget class.
    QLineEdit* EditOf(Dialog& d, int id) { return qobject_cast<QLineEdit*>(d.GetDlgItem(id)); }
    QPushButton* ButtonOf(Dialog& d, int id) { return qobject_cast<QPushButton*>(d.GetDlgItem(id)); }
    // Shows the dialog without waiting, as a modeless window the test drives.
    static void Show(Dialog& d) {
        // Create builds the widgets without running a modal loop; showing and activating lets
        // focus and key events reach them.
        d.Create();
        d.Widget()->show();
        d.Widget()->activateWindow();
    }
    // The widget can be gone after the dialog ends, as the DoModal test shows, hence the null
    // check.
    static bool IsOpen(const Dialog& d) { return d.Widget() != nullptr && d.Widget()->isVisible(); }

    TestApp app;
    std::vector<MessageRequest> shown;
};

TEST_F(DialogTest, BuildsTheControlsOfTheTemplateInDialogUnits) {
    TestDialog d;
    d.Create();
    QDialog* w = d.Widget();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Test Dialog");
    const DialogUnits& u = d.Units();
    // Template sizes are dialog units; Units turns them into pixels from the dialog's font.
    EXPECT_EQ(w->size(), QSize(u.X(200), u.Y(80)));
    EXPECT_EQ(d.GetDlgItem(100)->geometry(), u.ToPixels(90, 10, 80, 12));
    EXPECT_EQ(EditOf(d, 100)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(EditOf(d, 101)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(ButtonOf(d, IDOK)->isDefault());
    EXPECT_FALSE(ButtonOf(d, IDCANCEL)->isDefault());
    // Tab order is template order; each label's mnemonic leads to the edit on its line.
    EXPECT_EQ(d.GetDlgItem(100)->nextInFocusChain(), d.GetDlgItem(101));
    EXPECT_EQ(d.GetDlgItem(101)->nextInFocusChain(), d.GetDlgItem(IDOK));
    std::vector<QWidget*> buddies;
    // The expectation requires the labels to be found in template order, each paired with the edit
    // on its line.
    for (QLabel* label : w->findChildren<QLabel*>()) buddies.push_back(label->buddy());
    EXPECT_EQ(buddies, (std::vector<QWidget*>{d.GetDlgItem(100), d.GetDlgItem(101)}));
    EXPECT_GT(u.base_x, 2);
    EXPECT_GT(u.base_y, 8);
}

TEST_F(DialogTest, InitialisationFillsTheControlsAndFocusesTheFirst) {
    TestDialog d;
    Show(d);
    EXPECT_EQ(EditOf(d, 100)->text(), "preset");
    EXPECT_TRUE(d.name_edit.IsAttached());
    EXPECT_EQ(d.Widget()->focusWidget(), d.GetDlgItem(100));
    d.EndDialog(IDCANCEL);
}

TEST_F(DialogTest, ValidationRefusesTooLongTextsAndKeepsTheDialogOpen) {
    TestDialog d;
    Show(d);
    EditOf(d, 100)->setText("short");
    EditOf(d, 101)->setText("toolong");
    // Edit 101 holds 7 characters against a limit of 5, so OK is refused, with one message and
    // Result still 0.
    QTest::mouseClick(ButtonOf(d, IDOK), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Please enter no more than 5 characters.");
    EXPECT_EQ(shown[0].caption, "testapp");
    EXPECT_EQ(d.Result(), 0);
    EXPECT_TRUE(IsOpen(d));
    EXPECT_EQ(d.Widget()->focusWidget(), d.GetDlgItem(101));

    EditOf(d, 101)->setText("ok");
    // Now both fields fit, so OK ends the dialog, copies the texts into the fields and shows no
    // second message.
    QTest::mouseClick(ButtonOf(d, IDOK), Qt::LeftButton);
    EXPECT_EQ(d.Result(), IDOK);
    EXPECT_EQ(d.name, "short");
    EXPECT_EQ(d.secret, "ok");
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(DialogTest, EveryWayOfEndingGivesItsAnswer) {
    struct Case {
        const char* how;
        std::function<void(TestDialog&)> act;
        int result;
    };
    // Each case uses a fresh dialog; the close box ends with IDCANCEL, the same as Escape.
    const std::vector<Case> cases = {
        {"OK button", [this](TestDialog& d) { QTest::mouseClick(ButtonOf(d, IDOK), Qt::LeftButton); }, IDOK},
        {"Enter in an edit", [this](TestDialog& d) { QTest::keyClick(EditOf(d, 100), Qt::Key_Return); }, IDOK},
        {"Cancel button", [this](TestDialog& d) { QTest::mouseClick(ButtonOf(d, IDCANCEL), Qt::LeftButton); }, IDCANCEL},
        {"Escape", [this](TestDialog& d) { QTest::keyClick(EditOf(d, 100), Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](TestDialog& d) { d.Widget()->close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        TestDialog d;
        Show(d);
        c.act(d);
        EXPECT_EQ(d.Result(), c.result) << c.how;
        EXPECT_FALSE(IsOpen(d)) << c.how;
    }
}

// Enter presses the push button that holds the focus, else the default one: in a dialog from
// a template and in every kind of message box, each button focused in turn.
TEST_F(DialogTest, EnterPressesTheFocusedButtonElseTheDefault) {
    // Focus on edit 100 is on no button, so Enter presses the default OK; focus on Cancel presses
    // Cancel although OK is the default.
    const std::vector<std::pair<int, int>> focused_answer = {{100, IDOK}, {IDOK, IDOK}, {IDCANCEL, IDCANCEL}};
    for (const auto& [focused, answer] : focused_answer) {
        TestDialog d;
        Show(d);
        d.GetDlgItem(focused)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(d.GetDlgItem(focused), Qt::Key_Return);
        EXPECT_EQ(d.Result(), answer) << "focus on " << focused;
        EXPECT_FALSE(IsOpen(d));
    }

    // Real message boxes from here on, so the keys reach actual buttons.
    InstallMessagePresenter({});
    const std::vector<std::pair<MbButtons, std::vector<QMessageBox::StandardButton>>> boxes = {
        {MbButtons::Ok, {QMessageBox::Ok}},
        {MbButtons::OkCancel, {QMessageBox::Ok, QMessageBox::Cancel}},
        {MbButtons::YesNo, {QMessageBox::Yes, QMessageBox::No}},
        {MbButtons::YesNoCancel, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}},
        {MbButtons::RetryCancel, {QMessageBox::Retry, QMessageBox::Cancel}},
    };
    for (const auto& [buttons, order] : boxes) {
        for (QMessageBox::StandardButton focused : order) {
            QMessageBox::StandardButton pressed = QMessageBox::NoButton;
            // ShowMessage blocks in the box's own loop, so this timer, queued first, presses the
            // focused button from inside that loop; pressed is read once ShowMessage returns.
            QTimer::singleShot(20, [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    if (box == nullptr || !box->isVisible()) continue;
                    QObject::connect(box, &QMessageBox::buttonClicked,
                                     [&](QAbstractButton* b) { pressed = box->standardButton(b); });
                    box->button(focused)->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(box->button(focused), Qt::Key_Return);
                }
            });
            ShowMessage(MessageRequest{nullptr, "text", "caption", buttons, MbIcon::None});
            EXPECT_EQ(pressed, focused) << "box " << static_cast<int>(buttons);
        }
    }
}

TEST_F(DialogTest, DoModalRunsUntilTheDialogEnds) {
    TestDialog d;
    testing_gui::WhenDialogShown([](QDialog* w) {
        // The second line edit found, which the test expects to be the secret edit 101.
        auto* edit = w->findChildren<QLineEdit*>().at(1);
        QTest::keyClicks(edit, "abc");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // DoModal returns only after Enter ends the dialog, and the widget is gone afterwards.
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.secret, "abc");
    EXPECT_EQ(d.Widget(), nullptr);
}

TEST_F(DialogTest, F1AsksTheApplicationForHelp) {
    TestDialog d;
    Show(d);
    // F1 goes to the application's OnHelp and leaves the dialog open.
    QTest::keyClick(d.Widget(), Qt::Key_F1);
    EXPECT_EQ(app.help_calls, 1);
    EXPECT_TRUE(IsOpen(d));
    d.EndDialog(IDCANCEL);
}

TEST_F(DialogTest, EditLimitStopsTyping) {
    TestDialog d;
    Show(d);
    Edit edit;
    // A second Edit on the same control: its limit of 4 stops typing at "1234", apart from the
    // exchange's limit of 5, which is only checked on OK.
    edit.Attach(EditOf(d, 101));
    edit.SetLimitText(4);
    QTest::keyClicks(EditOf(d, 101), "123456");
    EXPECT_EQ(EditOf(d, 101)->text(), "1234");
    d.EndDialog(IDCANCEL);
}

TEST_F(DialogTest, TableMessageBoxesUseTheApplicationsTextAndName) {
    // The presenter answers IDOK; the text comes from string 500 and the caption from the
    // application's name.
    EXPECT_EQ(MessageBoxFromTable(500, MbButtons::OkCancel, MbIcon::Stop), IDOK);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Something went wrong");
    EXPECT_EQ(shown[0].caption, "testapp");
    EXPECT_EQ(shown[0].buttons, MbButtons::OkCancel);
    EXPECT_EQ(shown[0].icon, MbIcon::Stop);
}

TEST_F(DialogTest, StandardBoxesShowTheirButtonsAndIconAndAnswer) {
    InstallMessagePresenter({});
    struct Case {
        MbButtons buttons;
        MbIcon icon;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::Icon qt_icon;
    };
    const std::vector<Case> cases = {
        {MbButtons::Ok, MbIcon::Warning, QMessageBox::Ok, IDOK, QMessageBox::Warning},
        {MbButtons::OkCancel, MbIcon::Information, QMessageBox::Cancel, IDCANCEL, QMessageBox::Information},
        {MbButtons::YesNo, MbIcon::Question, QMessageBox::Yes, IDYES, QMessageBox::Question},
        {MbButtons::YesNo, MbIcon::Stop, QMessageBox::No, IDNO, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        MessageRequest r{nullptr, "text", "caption", c.buttons, c.icon};
        // Checks only the icon mapping; Stop maps to Qt's Critical.
        EXPECT_EQ(BuildMessageBox(r)->icon(), c.qt_icon);
        // c is captured by reference, which holds because ShowMessage runs the timer within this
        // iteration.
        QTimer::singleShot(20, [&c] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->button(c.press)->click();
        });
        EXPECT_EQ(ShowMessage(r), c.answer);
    }
}

}  // namespace
