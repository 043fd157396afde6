// watchadm's command line: one action per run, options filling the schedule copy.
#pragma once

#include <string>

#include "watchadm/schedule.h"

// The action code (WatchadmAction); fills the schedule copy. Prints the usage for "?", and
// the invalid-option message when an option value is out of range.
int ParseArgs(int argc, const char* const* argv, ChkConSchedule& schedule);

// 1 for a "MM/DD/YYYY" date of the years 1900 to 2038, else 0.
int IsValidDate(const char* text);

// The first `length` characters of the text (at most 255).
std::string LeftString(const char* text, int length);
