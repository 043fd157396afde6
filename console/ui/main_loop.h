// The console's one event loop: the notifications of adapter changes handed to the main
// window on its timer ticks, the adapter notice boxes, and the dispatch with its exit rules.
#pragma once

#include "platform/kit/event.h"

class ConsoleWindow;
class RaidWindowManager;

inline constexpr int NOTIFICATION_DELIVERED = 30003;  // sent to the front window for a drive change

// One pass for one event: answers kit::L_EXIT (1000) to end, kit::S_NO_WINDOW (-3) when no
// window is left, else the dispatch's answer.
int main_loop_pass(RaidWindowManager& windows, ConsoleWindow& main, const kit::KitEvent& event);

// Takes at most one notification from the queue and hands it to the main window (a record it
// cannot take yet goes back to the end of the queue).
void deliver_notification(RaidWindowManager& windows, ConsoleWindow& main);

// Runs passes until one answers L_EXIT or S_NO_WINDOW (or the event manager has no more).
void run_main_loop(RaidWindowManager& windows, ConsoleWindow& main);

// The window manager's exit function: with the main window in front and MayExit 1, the
// session ends and the answer is L_EXIT; otherwise S_WAKE (go on).
int console_exit_function(RaidWindowManager& windows);

// An event handed to the windows by a wait below a pass (a window's own wait, a command's busy
// wait), which the main loop does not see: an exit confirmed there (File, Exit and the close box
// of the main window stay usable beside the window waited on) ends the console at once. The
// dispatch's answer otherwise.
int dispatch_in_wait(const kit::KitEvent& event);

// The adapter notices that reached a wait (dispatch_in_wait keeps them), shown now in the order
// they came: the main loop and a window's wait call it before they take their next event.
void show_notices_of_waits(RaidWindowManager& windows);

// A window's wait calls it before it takes its next event: the drive changes the change poll
// found meanwhile are shown at once (states only, ConsoleWindow::RefreshStates); their
// notifications are handed to the main window, with its full refresh, after the wait.
void show_drive_changes_in_wait(RaidWindowManager& windows);
