// The confirmation pattern of the configuration commands: a question window of the screen
// file, shown until the user answers it.
#pragma once

// Builds the named window, centres it, gives its prompts the prompt palette and waits for
// its OK (14001) or Cancel (14002); the window is then taken away. -1 when the window left
// the window manager without an answer (closed by its close box).
int ask_window(const char* name);
