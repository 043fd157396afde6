// The confirmation pattern of the configuration commands: a question window of the screen
// file, shown until the user answers it.
#pragma once

// Builds the named window, centres it, gives its prompts the prompt palette and waits for
// its OK (14001) or Cancel (14002); the window is then taken away. -1 when the window left
// the window manager without an answer (closed by its close box). With the model of the adapter
// the question is about, an OK given after that adapter's configuration read failed (the
// question was asked before) is refused with message 872 and answered as Cancel: nothing is
// changed from images the console no longer knows to be the adapter's. So is an OK after a
// drive or logical drive took another place on the adapter while the question was open
// (message 897): the number the question named may name another now.
class AdapterModel;
int ask_window(const char* name, const AdapterModel* model = nullptr);
