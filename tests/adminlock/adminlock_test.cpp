// adminlock: the dialog's rules and raidpass.val as the program writes it, on the offscreen
// platform and a machine root of the test's own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "adapter/password_file.h"
#include "adminlock/admin_lock_app.h"
#include "adminlock/new_password_dlg.h"
#include "platform/dialog/message_box.h"
#include "platform/system/machine_check.h"
#include "tests/platform/dialog/offscreen_app.h"

namespace {

namespace fs = std::filesystem;

// These tests run the adminlock dialog on the offscreen platform and check the password file it
// leaves under a temporary machine root. Each test's SetUp points SystemRoot at a fresh temporary
// directory and builds the machine root there. It also routes every message box into messages_ and
// captions_, answering each with OK. RunProgram registers a callback that finds the dialog's
// fields and buttons once it is shown, then runs the program's instance. Expected file contents
// come from Scrambled, which runs scramble_password over a copy of the plain text, so the tests
// compare exact bytes.
std::string Scrambled(std::string text) {
    scramble_password(text.data());
    return text;
}

// A file that cannot be opened gives an empty string, because the failed stream yields no
// characters.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AdminlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_gui::App();
        // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/adminlock-test-XXXXXX";
        root_ = mkdtemp(pattern);
        // An unset variable leaves previous_root_ empty, and TearDown then unsets SystemRoot
        // instead of restoring it.
        if (const char* previous = getenv("SystemRoot")) previous_root_ = previous;
        setenv("SystemRoot", root_.c_str(), 1);
        ASSERT_EQ(rs::sys::make_machine_root(), ERROR_SUCCESS);
        // Answering with IDOK keeps any box from blocking the run, and the tests compare the
        // recorded texts as exact, ordered vectors.
        dlgfw::InstallMessagePresenter([this](const dlgfw::MessageRequest& r) {
            messages_.push_back(r.text);
            captions_.push_back(r.caption);
            return dlgfw::IDOK;
        });
    }
    void TearDown() override {
        // The installed lambda captures this, so it is cleared before the fixture and its vectors
        // go away.
        dlgfw::InstallMessagePresenter({});
        if (previous_root_) {
            setenv("SystemRoot", previous_root_->c_str(), 1);
        } else {
            unsetenv("SystemRoot");
        }
        // This also removes the password file and any directory a test created in its place.
        fs::remove_all(root_);
    }
    fs::path PasswordFile() const { return RaidpassPath(); }

    // Runs the program's one instance with `act` working the dialog.
    void RunProgram(std::function<void(QDialog*, std::vector<QLineEdit*>, QPushButton*, QPushButton*)> act) {
        // The callback runs once the dialog shows: a push button labelled exactly "OK" becomes ok,
        // and any other push button is taken as cancel, the last one found winning.
        testing_gui::WhenDialogShown([act](QDialog* d) {
            // The tests take edits[0] as the new-password field and edits[1] as the retype field,
            // in the order findChildren returns them.
            auto edits = d->findChildren<QLineEdit*>();
            QPushButton* ok = nullptr;
            QPushButton* cancel = nullptr;
            for (QPushButton* b : d->findChildren<QPushButton*>()) (b->text() == "OK" ? ok : cancel) = b;
            act(d, std::vector<QLineEdit*>(edits.begin(), edits.end()), ok, cancel);
        });
        // InitInstance is expected to return false whether the password was saved, refused or
        // cancelled.
        EXPECT_FALSE(app_.InitInstance());
    }

    fs::path root_;
    std::optional<std::string> previous_root_;  // the launcher's
    adminlock::CAdminLockApp app_;
    std::vector<std::string> messages_;
    std::vector<std::string> captions_;
};

TEST_F(AdminlockTest, ConfirmedEntriesBecomeTheFileTheServerChecksAgainst) {
    struct Case {
        const char* what;
        std::string first, second;
    };
    // The second case is exactly at the field limit: "Ab1!Z" plus 35 'x' makes 40 characters, so
    // nothing is cut off.
    const std::vector<Case> cases = {
        {"ordinary", "Disk$Admin7", "Disk$Admin7"},
        {"forty characters", std::string(40, 'x').replace(0, 5, "Ab1!Z"), std::string(40, 'x').replace(0, 5, "Ab1!Z")},
    };
    for (const Case& c : cases) {
        messages_.clear();
        RunProgram([&](QDialog*, std::vector<QLineEdit*> edits, QPushButton* ok, QPushButton*) {
            QTest::keyClicks(edits[0], QString::fromStdString(c.first));
            QTest::keyClicks(edits[1], QString::fromStdString(c.second));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        EXPECT_TRUE(messages_.empty()) << c.what;
        ASSERT_TRUE(fs::exists(PasswordFile())) << c.what;
        EXPECT_EQ(ReadFile(PasswordFile()), Scrambled(c.first)) << c.what;
        // Masking with perms::all keeps only the nine rwx bits, so the file must be exactly owner
        // read and write.
        EXPECT_EQ(fs::status(PasswordFile()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write) << c.what;

        const std::string scrambled = Scrambled(c.first);
        // The value-initialised record is zero-filled, so the zeros after the copied bytes end the
        // text, since memcpy copies no terminator.
        PasswordRecord record{};
        std::memcpy(record.password, scrambled.data(), scrambled.size());
        EXPECT_EQ(VerifyPasswordCmd(record, 0), 0) << c.what;
        // Adding one trailing character checks that the comparison covers the whole text and not
        // only a matching prefix.
        const std::string wrong = Scrambled(c.first + "?");
        PasswordRecord other{};
        std::memcpy(other.password, wrong.data(), wrong.size());
        EXPECT_EQ(VerifyPasswordCmd(other, 0), -1) << c.what;
    }
}

TEST_F(AdminlockTest, RefusedEntriesKeepTheDialogAndTheOldFile) {
    struct Case {
        const char* first;
        const char* second;
        const char* message;
    };
    const Case cases[] = {
        {"Secret", "secret", "Invalid Password Enter Again"},  // differing in letter case
        {"", "", "Empty Password Not Allowed Enter Again"},    // would let anyone in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages_.clear();
        captions_.clear();
        // A known old file is written before each run, so the final check shows that the refusal
        // left it untouched.
        std::ofstream(PasswordFile(), std::ios::binary) << Scrambled("old");
        bool stayed_open = false;
        bool focus_on_first = false;
        RunProgram([&](QDialog* d, std::vector<QLineEdit*> edits, QPushButton* ok, QPushButton* cancel) {
            QTest::keyClicks(edits[0], c.first);
            QTest::keyClicks(edits[1], c.second);
            QTest::mouseClick(ok, Qt::LeftButton);
            // These are sampled inside the callback right after OK, while the dialog is still up;
            // Cancel then ends the run so that InitInstance returns.
            stayed_open = d->isVisible();
            focus_on_first = d->focusWidget() == edits[0];
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        EXPECT_EQ(messages_, std::vector<std::string>{c.message});
        EXPECT_EQ(captions_, std::vector<std::string>{"adminlock"});
        EXPECT_TRUE(stayed_open);
        EXPECT_TRUE(focus_on_first);
        EXPECT_EQ(ReadFile(PasswordFile()), Scrambled("old"));
    }
}

TEST_F(AdminlockTest, CancelKeepsTheOldFile) {
    const std::string old = Scrambled("previous");
    std::ofstream(PasswordFile(), std::ios::binary) << old;
    // Way 0 clicks Cancel and way 1 presses Escape, and both must leave the old bytes in place.
    for (int way = 0; way < 2; ++way) {
        RunProgram([way](QDialog* d, std::vector<QLineEdit*> edits, QPushButton*, QPushButton* cancel) {
            QTest::keyClicks(edits[0], "new");
            QTest::keyClicks(edits[1], "new");
            if (way == 0)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                QTest::keyClick(d, Qt::Key_Escape);
        });
        EXPECT_EQ(ReadFile(PasswordFile()), old);
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(AdminlockTest, FieldsTakeNoFortyFirstCharacter) {
    RunProgram([](QDialog*, std::vector<QLineEdit*> edits, QPushButton* ok, QPushButton*) {
        // The fields hold at most 40 characters, so the last five keystrokes in each are dropped.
        // Both fields then hold 40 'a', they match, and those 40 are written.
        QTest::keyClicks(edits[0], QString(45, 'a'));
        QTest::keyClicks(edits[1], QString(45, 'a'));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(ReadFile(PasswordFile()), Scrambled(std::string(40, 'a')));
}

TEST_F(AdminlockTest, AMissingDirectoryIsReportedAndNothingIsWritten) {
    // A regular file stands where a directory would be, so a SystemRoot beneath it can neither
    // exist nor be created.
    const fs::path blocker = root_ / "not-a-directory";
    std::ofstream(blocker) << "x";
    setenv("SystemRoot", (blocker / "root").c_str(), 1);
    RunProgram([](QDialog*, std::vector<QLineEdit*> edits, QPushButton* ok, QPushButton*) {
        QTest::keyClicks(edits[0], "pw");
        QTest::keyClicks(edits[1], "pw");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(messages_, std::vector<std::string>{"Path doesn't exist"});
    EXPECT_FALSE(fs::exists(blocker / "root"));
}

// A directory where raidpass.val belongs is named as what stands there, not as a missing path,
// and stays as it was. Before, the box said "Path doesn't exist".
TEST_F(AdminlockTest, ADirectoryInThePasswordFilesPlaceIsNamed) {
    // The directory takes the password file's exact path, so writing the file must fail on it.
    ASSERT_TRUE(fs::create_directory(PasswordFile()));
    RunProgram([](QDialog*, std::vector<QLineEdit*> edits, QPushButton* ok, QPushButton*) {
        QTest::keyClicks(edits[0], "pw");
        QTest::keyClicks(edits[1], "pw");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(messages_, std::vector<std::string>{PasswordFile().string() + " cannot be written: it is a directory"});
    EXPECT_TRUE(fs::is_directory(PasswordFile()));
    EXPECT_TRUE(fs::is_empty(PasswordFile()));
}

TEST_F(AdminlockTest, TheDialogHidesWhatIsTyped) {
    // The dialog is created directly, without RunProgram, so that its widgets can be inspected
    // while it is open.
    adminlock::CNewPasswordDlg dlg;
    dlg.Create();
    QDialog* w = dlg.Widget();
    EXPECT_EQ(w->windowTitle(), "Setting Password");
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        EXPECT_EQ(e->maxLength(), 40);
    }
    QStringList labels;
    for (QLabel* l : w->findChildren<QLabel*>()) labels << l->text();
    // The labels are compared in findChildren order, and the trailing space in the last one is
    // part of the expected text.
    EXPECT_EQ(labels, (QStringList{"&New Password", "&Retype Password",
                                   "Choose a password for Remote TarvRAID Administrator "}));
    EXPECT_FALSE(w->windowIcon().isNull());
    // Closing with IDCANCEL ends the dialog without any OK handling.
    dlg.EndDialog(dlgfw::IDCANCEL);
}

}  // namespace
