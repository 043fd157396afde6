#include "platform/system/display_start.h"

#include <QtGlobal>
#include <QString>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "platform/system/display.h"

namespace rs::sys {
namespace {

// The one line said when there is no display.
void say_no_display(const std::string& program, const DisplayCheck& display, const std::string& note) {
    std::cerr << program << ": " << display_problem(display);
    if (!note.empty()) std::cerr << "; " << note;
    std::cerr << "\n";
}

// What the line names, and the exit code, while the toolkit connects; its other messages
// meanwhile, said once it has connected.
std::string g_program;
std::string g_note;
int g_code = 1;
std::string g_said;

void connecting_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        g_said += text.toStdString() + "\n";
        return;
    }
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    say_no_display(g_program, {DisplayState::unreachable, x != nullptr ? x : "", wayland != nullptr ? wayland : ""}, g_note);
    std::_Exit(g_code);
}

}  // namespace

bool start_on_display(int argc, char** argv, const std::string& program, const std::string& note, int code,
                      const std::function<void()>& connect) {
    if (const DisplayCheck display = check_display(argc, argv); display.state != DisplayState::usable) {
        say_no_display(program, display, note);
        return false;
    }
    g_program = program;
    g_note = note;
    g_code = code;
    const QtMessageHandler before = qInstallMessageHandler(connecting_messages);
    // A display that closes the connection at once would end the program with SIGPIPE at the
    // toolkit's first write, before its fatal message: the write fails instead, and the message
    // follows.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    connect();
    ::sigaction(SIGPIPE, &previous, nullptr);
    qInstallMessageHandler(before);
    std::cerr << g_said;
    g_said.clear();
    return true;
}

}  // namespace rs::sys
