// The view-only gate: in a view-only session the console refuses, with one message and before
// anything is sent, every command that would change an adapter or its configuration.
#pragma once

class RaidWindowManager;

// True for the event codes of commands that change an adapter or its configuration.
bool command_changes_adapter(int code);

// 1 when the command may run; 0 when it was refused (message 46 has been shown). Only
// AccessMode 1 (view only) refuses.
int CheckViewOnly(RaidWindowManager* windows, int code);
