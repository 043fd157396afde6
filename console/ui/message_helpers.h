// How every console window talks to the user: message boxes from language.dll numbers or
// ready texts, and the modal wait of a window for one of a set of events.
#pragma once

#include <initializer_list>
#include <string>

namespace kit {
class UIW_WINDOW;
}
class RaidWindowManager;

inline constexpr int ANSWER_OK = 14001;
inline constexpr int ANSWER_CANCEL = 14002;
inline constexpr int NO_MESSAGE = -1;

// A task-modal box without owner: the texts as lines (at most 255 characters in all), the
// caption (string 160 when null), OK and Cancel buttons when cancel_answer is non-zero (else OK
// alone) and the icon of the severity (0 exclamation, 1 question, 2 stop, 3 and above
// information). Answers 14001 for OK, 14002 otherwise.
int message_box_text(RaidWindowManager* windows, const char* caption, int severity, int ok_answer,
                     int cancel_answer, const char* first, const char* second = nullptr,
                     const char* third = nullptr);
// The same with message numbers: message n shows language string n + 1 (NO_MESSAGE for a
// missing second or third).
int message_box_id(RaidWindowManager* windows, const char* caption, int severity, int ok_answer,
                   int cancel_answer, int first, int second = NO_MESSAGE, int third = NO_MESSAGE);

// Handles events until one whose type is among `codes` arrives in the window (it is returned,
// not dispatched). With a non-empty list, F5 key events are dropped and F1 in the window is
// answered 1009 (help). Answers -1 when the window has left the window manager.
// An event is the window's when its target or the object that caused it is in the window;
// otherwise (a key, an event put without either) when the dispatch would hand it to the
// window. Every other event goes to its own window as the main loop would hand it, except an
// answer given in a window that waits below this one (opened earlier): that is kept for it and
// taken in order once its wait goes on. `closing` (0 for none) is the answer that only closes
// the window: given below, it takes the window out at once, and that wait answers -1.
// The window whose handling opened the wait (the asker; never the main window) takes no input
// until the wait ends: its keys, clicks and buttons are dropped and bring the question to the
// front.
int wait_for_events(kit::UIW_WINDOW* window, std::initializer_list<int> codes, int closing = 0);

// Ends every wait of wait_for_events under way: each window waited on leaves the window manager
// (its wait answers -1 once it goes on) and the answers kept for it are dropped.
void end_waiting_windows();
