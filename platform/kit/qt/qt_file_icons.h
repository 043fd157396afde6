// File pictures that never look into a file. Qt's file models ask the MIME database for each
// file's icon and type, which reads the file's first bytes: a file that blocks its reader
// (/proc/kmsg, a FIFO) hung the GUI thread as soon as a path was typed into a completing
// field or a file dialog showed its folder. Every file dialog and every file-name completer of
// the application gets a provider that goes by the kind of entry alone.
#pragma once

#include <memory>

class QObject;

namespace kit::qt {

// Watches the application for file dialogs and completing line edits as they are first
// shown, and gives their file models the provider; it stops with the object answered.
std::unique_ptr<QObject> WatchFileModels();

}  // namespace kit::qt
