// Fetching the server list into servlist.dat with roll_call, for the server-list commands.
// The fetch waits on the registration server, so it runs outside the command lock, one at a
// time: a command that asks while a fetch of its kind is under way shares its result.
#pragma once

// roll_call's list operations.
inline constexpr char kListInParts[] = "3";
inline constexpr char kWholeList[] = "2";

// Runs roll_call with the operation (kListInParts or kWholeList) and "hostname", or waits for
// the run of that operation already under way; roll_call's exit code (0: servlist.dat was
// written, or the registration server could not be reached and the last list stays). A
// roll_call that overruns its own deadline is ended, which counts as a failed fetch.
int FetchServerList(const char* operation);
