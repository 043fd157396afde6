#include "platform/dialog/app.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "platform/system/display.h"

namespace dlgfw {
namespace {
App* current_app = nullptr;

// The line said when there is no display, on standard error.
void say_no_display(const std::string& name, const rs::sys::DisplayCheck& display, const std::string& note) {
    std::cerr << name << ": " << rs::sys::display_problem(display);
    if (!note.empty()) std::cerr << "; " << note;
    std::cerr << "\n";
}

// What the line names while the toolkit connects to the display that the check found, and the
// toolkit's other messages meanwhile, said once it has connected.
std::string g_connecting_name;
std::string g_connecting_note;
std::string g_connecting_said;

// The toolkit ends the program with a fatal message when the display went away between the
// check and its own connection: the program says the same line alone as when the check finds
// none, and ends with 1 instead of aborting.
void connecting_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        g_connecting_said += text.toStdString() + "\n";
        return;
    }
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    say_no_display(g_connecting_name,
                   {rs::sys::DisplayState::unreachable, x != nullptr ? x : "", wayland != nullptr ? wayland : ""},
                   g_connecting_note);
    std::_Exit(1);
}
}  // namespace

App::App(std::string name) : name_(std::move(name)) {
    if (!current_app) current_app = this;
}

App::~App() {
    if (current_app == this) current_app = nullptr;
}

App* App::Current() { return current_app; }

int App::Run(int argc, char** argv) {
    std::unique_ptr<QApplication> own;
    if (!QApplication::instance()) {
        if (const rs::sys::DisplayCheck display = rs::sys::check_display(argc, argv);
            display.state != rs::sys::DisplayState::usable) {
            say_no_display(name_, display, WithoutDisplay());
            return 1;
        }
        g_connecting_name = name_;
        g_connecting_note = WithoutDisplay();
        const QtMessageHandler before = qInstallMessageHandler(connecting_messages);
        own = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(before);
        std::cerr << g_connecting_said;
        g_connecting_said.clear();
    }
    QApplication::setApplicationName(QString::fromStdString(name_));
    if (!InitInstance()) return 0;
    return QApplication::exec();
}

bool App::OnCommand(int id) {
    if (id != ID_HELP) return false;
    OnHelp();
    return true;
}

QIcon App::LoadIcon(int id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? QIcon() : it->second;
}

}  // namespace dlgfw
