/*
 * Sets the machine's administrator password from a stream. On a terminal it asks twice with echo
 * off and insists that both answers match; otherwise it takes the first line as it is.
 * write_admin_password then checks and writes the password, and each outcome becomes an exit code
 * and a message through failure.
 */
#include "tools/raidsuite/machine_password.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "adapter/password_file.h"
#include "tools/raidsuite/command.h"

namespace rs::tool {

namespace {

constexpr const char* kName = "machine";

// One line asked on the terminal with its echo off.
bool ask_hidden(std::istream& in, const char* prompt, std::string& line) {
    std::cerr << prompt << std::flush;
    termios saved{};
    // tcgetattr fails when standard input is not a terminal, so echo is switched off and later
    // restored only when it succeeded; the line is read either way.
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(in, line));
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Ends the prompt's line, since the Enter the user typed was not echoed.
    std::cerr << "\n";
    return read;
}

}  // namespace

int set_machine_password(std::istream& in, bool on_terminal) {
    std::string password;
    if (on_terminal) {
        std::string again;
        if (!ask_hidden(in, "New password: ", password) || !ask_hidden(in, "Retype the password: ", again))
            return failure(kName, "no password given");
        if (password != again) return failure(kName, "the two passwords differ; nothing written");
    } else if (!std::getline(in, password)) {
        return failure(kName, "no password on standard input");
    }
    int error = 0;
    switch (write_admin_password(password.c_str(), &error)) {
        case RaidpassWrite::ok:
            std::cout << "The administrator password is set (" << RaidpassPath() << ").\n";
            return 0;
        case RaidpassWrite::empty:
            return failure(kName, "an empty password would give anyone full access; nothing written");
        case RaidpassWrite::too_long:
            return failure(kName, "the password is longer than " + std::to_string(MAX_PASSWORD_LENGTH) +
                                      " characters; nothing written");
        case RaidpassWrite::path_missing:
            return failure(kName, RaidpassWriteFault(error));
    }
    // Reached only when write_admin_password answers a value that none of the four cases names.
    return 1;
}

}  // namespace rs::tool
