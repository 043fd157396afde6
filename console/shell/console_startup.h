// raidgui from start to end: the program's directory, language.dll, one console per machine,
// the kit, the screen file, the choice of a server, the main window, the login, the main loop
// and the shutdown. Answers the exit code.
#pragma once

// A backend must be installed (kit::InstallBackend) before. The password given with
// "-password" is blanked in argv once read.
int run_console(int argc, char** argv);
