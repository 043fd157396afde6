/*
 * Turns watchadm's arguments into one action code and fills the schedule copy along the way.
 * ParseArgs first tests the first argument for help, the service verbs and -SMART, each of which
 * ends the parsing at once. Otherwise it walks every argument. In schedule mode, when -cons is the
 * first or second argument, schedule_option reads each option until one ends the parsing. Outside
 * schedule mode only -LogProg, -disChkCon and -EnChkCon count, and the last of them picks the
 * action. A first argument of -start overrides the code the walk would answer.
 */
#include "watchadm/command_line.h"

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "watchadm/usage.h"

namespace {

bool equals_nocase(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }

bool starts_nocase(const char* text, const char* prefix) {
    // Compares only the prefix's length, ignoring case, so "-logprog30" starts with "-LogProg".
    return ::strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The decimal number at `text`, as a C library reads it (blanks, sign, digits). False when no
// digit is there; a number too large for a long reads as LONG_MAX or LONG_MIN.
bool read_number(const char* text, long* value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    *value = v;
    return true;
}

// -d, -h and -w: a number in [low, high] sets the value; no number leaves it.
// False (message printed) when the number is out of range.
bool read_ranged_option(const char* text, long low, long high, const char* message,
                        std::uint32_t* value) {
    long v = 0;
    // No digit leaves the value unchanged and still counts as success, so "-h" alone is accepted.
    if (!read_number(text, &v)) return true;
    if (v < low || v > high) {
        std::fputs(message, stdout);
        return false;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
}

// -LogProgN: the interval in seconds; negative numbers and no number give 0.
void read_progress_interval(const char* text, ChkConSchedule& schedule) {
    long v = 0;
    // "-LogProg" with nothing after it and "-LogProg-5" both give 0.
    if (!read_number(text, &v) || v < 0) v = 0;
    // long may be wider than 32 bits; the cap keeps the stored interval within the positive int32
    // range.
    if (v > INT32_MAX) v = INT32_MAX;
    schedule.progress_interval = static_cast<std::uint32_t>(v);
    schedule.progress_interval_given = true;
}

// -SMARTn: the first argument; 64, or 119 when it is malformed.
int parse_smart(const char* arg, ChkConSchedule& schedule) {
    const size_t length = std::strlen(arg);
    // Allows "-SMART" and at most four more characters, all of which must be digits; the caller
    // has already matched the first six characters.
    if (length > 10) return kActionWrongCommandLine;
    for (const char* p = arg + 6; *p != '\0'; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return kActionWrongCommandLine;
    }
    const long n = std::atol(arg + 6);
    // "-SMART" alone reads as 0 and turns the check off.
    if (n == 0) {
        schedule.smart_check = 0;
    } else {
        // Intervals of 20 or less are raised to 20: "-SMART5" gives 20, and "-SMART300" gives 300.
        schedule.smart_interval = n <= 20 ? 20 : static_cast<std::uint32_t>(n);
        schedule.smart_check = 1;
    }
    return kActionWriteSmart;
}

// One argument of schedule mode: 0 to go on, else the code that ends the parsing.
int schedule_option(const char* arg, ChkConSchedule& schedule) {
    // arg[1] exists because ParseArgs has checked arg[0] == '-'; a lone "-" has '\0' there and
    // falls to default.
    switch (arg[1]) {
    case 'D':
    case 'd':
        if (equals_nocase(arg, "-disChkCon")) {
            schedule.enable_flag = 0;
        } else if (std::strncmp(arg + 2, "ate", 3) == 0) {
            if (!IsValidDate(arg + 5)) {
                std::fputs("\nInvalid -date option\n", stdout);
                return kActionBadOptionValue;
            }
            schedule.date_of_year = arg + 5;
        } else if (arg[2] != '\0' && arg[2] != ' ') {
            if (!read_ranged_option(arg + 2, 0, 6, "\nInvalid -d option", &schedule.day_of_week))
                return kActionBadOptionValue;
        }
        return 0;
    case 'E':
    case 'e':
        if (equals_nocase(arg, "-enChkCon")) schedule.enable_flag = 1;
        return 0;
    // Only lowercase 'a', 'h' and 'w' reach these cases; "-H5" falls to default and is ignored.
    case 'a':
        return equals_nocase(arg, "-abort") ? kActionAbortChkCon : 0;
    case 'h':
        return read_ranged_option(arg + 2, 0, 23, "\nInvalid -h option", &schedule.hour_of_day)
                   ? 0
                   : kActionBadOptionValue;
    case 'w':
        return read_ranged_option(arg + 2, 0, 24, "\nInvalid -w option", &schedule.week_of_month)
                   ? 0
                   : kActionBadOptionValue;
    default:
        // -LogProg is taken in any case; every other unknown option is ignored.
        if (starts_nocase(arg, "-LogProg")) read_progress_interval(arg + 8, schedule);
        return 0;
    }
}

}  // namespace

std::string LeftString(const char* text, int length) {
    // The length is clamped to 0..255, and strnlen stops at an earlier terminator, so
    // LeftString("-add", 6) gives "-add".
    if (length > 255) length = 255;
    if (length < 0) length = 0;
    return std::string(text, ::strnlen(text, static_cast<size_t>(length)));
}

int IsValidDate(const char* text) {
    // Exactly "MM/DD/YYYY" with digits and slashes in place, checked before any field is read.
    if (std::strlen(text) != 10) return 0;
    for (int i = 0; i < 10; ++i) {
        const bool slash = i == 2 || i == 5;
        if (slash ? text[i] != '/' : !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    }
    const int month = (text[0] - '0') * 10 + (text[1] - '0');
    const int day = (text[3] - '0') * 10 + (text[4] - '0');
    const int year = std::atoi(text + 6);
    if (month < 1 || month > 12) return 0;
    // Only a year out of range prints a message; the other failures are silent.
    if (year < 1900 || year > 2038) {
        std::fputs("Invalid Year : Valid values 1900..2038\n", stdout);
        return 0;
    }
    int last_day = 31;
    if (month == 2) {
        // A leap year here is any year divisible by 4: "02/29/2004" passes and "02/29/2003" fails.
        last_day = year % 4 == 0 ? 29 : 28;
    } else if (month == 4 || month == 6 || month == 9 || month == 11) {
        last_day = 30;
    }
    return day >= 1 && day <= last_day ? 1 : 0;
}

int ParseArgs(int argc, const char* const* argv, ChkConSchedule& schedule) {
    if (argc < 2) return kActionWrongCommandLine;
    const char* first = argv[1];
    if (std::strcmp(first, "?") == 0 || std::strcmp(first, "-help") == 0 ||
        std::strcmp(first, "/?") == 0) {
        PrintUsage();
        return kActionUsagePrinted;
    }
    if (equals_nocase(first, "-add")) return kActionInstall;
    if (equals_nocase(first, "-del")) return kActionRemove;
    if (equals_nocase(first, "-stop")) return kActionStop;
    if (equals_nocase(first, "-resume")) return kActionResume;
    if (equals_nocase(first, "-pause")) return kActionPause;
    // LeftString keeps six characters, so "-smart30" compares as "-smart" and parse_smart gets the
    // whole argument.
    if (equals_nocase(LeftString(first, 6).c_str(), "-SMART")) return parse_smart(first, schedule);

    // -cons may come second: in "-start -cons -h3" the hour is set and -start still decides the
    // action.
    const bool schedule_mode =
        equals_nocase(first, "-cons") || (argc > 2 && equals_nocase(argv[2], "-cons"));
    int code = schedule_mode ? kActionWriteSchedule : kActionWrongCommandLine;
    // The walk starts at argv[1], so the first argument is read as an option too; "-cons" itself
    // falls to schedule_option's default and changes nothing.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An argument not starting with '-' ends the parsing as a wrong command line, in either
        // mode.
        if (arg[0] != '-') return kActionWrongCommandLine;
        if (schedule_mode) {
            const int end = schedule_option(arg, schedule);
            if (end != 0) return end;
        } else if (starts_nocase(arg, "-LogProg")) {
            read_progress_interval(arg + 8, schedule);
            code = kActionWriteProgressInterval;
        } else if (equals_nocase(arg, "-disChkCon")) {
            schedule.enable_flag = 0;
            code = kActionDisableChkCon;
        } else if (equals_nocase(arg, "-EnChkCon")) {
            schedule.enable_flag = 1;
            code = kActionEnableChkCon;
        }
    }
    // Reached only when no argument ended the walk early.
    return equals_nocase(first, "-start") ? kActionStart : code;
}
