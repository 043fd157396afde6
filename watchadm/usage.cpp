/*
 * Prints the usage text in pages, filling the version into the first page and pausing for ENTER
 * before each later page.
 */
#include "watchadm/usage.h"

#include <cstdio>

#include "watchadm/schedule.h"

void WaitForEnter() {
    std::fputs("\n   ....Press <ENTER> To Continue...\n", stdout);
    std::fflush(stdout);
    std::getchar();
}

void PrintUsage() {
    std::printf(kUsagePages[0], kWatchadmVersion);
    for (int page = 1; page < kUsagePageCount; ++page) {
        WaitForEnter();
        std::fputs(kUsagePages[page], stdout);
    }
}
