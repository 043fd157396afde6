// The usage text, shown in pages with a pause for ENTER between them.
#pragma once

inline constexpr int kUsagePageCount = 5;
extern const char* const kUsagePages[kUsagePageCount];

// Prints "\n   ....Press <ENTER> To Continue...\n" and reads one character.
void WaitForEnter();
// The five pages, WaitForEnter after each of the first four.
void PrintUsage();
