// watchadm's command line, run as the real program on a machine root of its own: the exit
// code, the messages, and the schedule key as the run left it.
#include <ctime>
#include <string>
#include <vector>

#include "tests/watchadm/program_machine.h"

namespace {

using progtest::Machine;

// The schedule key under HKEY_LOCAL_MACHINE. schedule_key and the other tests here read it back
// through the progtest helpers, which open it on the machine root that is current.
constexpr const char* kKey = "SOFTWARE\\ROVODizidov\\ChkConSchedule";
// The output must begin with exactly this text. The test checks it as a prefix and searches for
// the expected fragment only after it, so a fragment cannot be matched inside the banner itself.
constexpr const char* kBanner = "\n\nWATCHADM.EXE Version : 3.02(KX) Jan-24-2002\n\n";

// The schedule key in one line: "no key", or every value ("-" when it is not there).
std::string schedule_key() {
    // A missing key comes back as one word rather than as eight "-" fields. That keeps "nothing
    // written" apart from a key that exists but lacks values: the SMART cases, for example, expect
    // every schedule field to be "-".
    if (!progtest::reg_key_exists(kKey)) return "no key";
    // Turns a DWORD value into decimal text, or into "-" when reg_dword gives nothing because the
    // value is absent or the key cannot be opened.
    auto dw = [](const char* name) {
        auto v = progtest::reg_dword(kKey, name);
        return v ? std::to_string(*v) : std::string("-");
    };
    auto date = progtest::reg_string(kKey, "DateOfYear");
    std::string d = date ? *date : "-";
    // watchadm's default date is the current local date, which changes from day to day. Writing it
    // as TODAY keeps the expected strings in the table fixed.
    if (d == progtest::local_date_now()) d = "TODAY";
    // The fields always come out in this order, so every expected key string in kCases must list
    // them in the same order.
    return "date=" + d + " day=" + dw("DayOfWeek") + " hour=" + dw("HourOfDay") + " week=" +
           dw("WeekOfMonth") + " enable=" + dw("ChkConEnableFlag") + " smart=" + dw("SMARTCheck") +
           " interval=" + dw("SMARTChkInterval") + " prog=" + dw("ReportChkonProgInterval");
}

// What a bare "-cons" leaves: today's date, day 0, hour 18, week 1, enabled, and no SMART or
// progress values.
const std::string kDefaults = "date=TODAY day=0 hour=18 week=1 enable=1 smart=- interval=- prog=-";
// The machines in the table never have the service entry, so the service actions in it (abort,
// start, pause, resume, stop, del) expect this message.
const std::string kNoService = "OpenService : LastErr: 1060\n";
// Expected for an argument not accepted where it stands, for no arguments at all, and for a
// malformed -SMART value.
const std::string kWrong = "\nWrong action specified in cmd line\n";
// Plain-mode writers such as -disChkCon and -LogProg only open an existing key. Without an earlier
// -cons they print this message and still exit 0.
const std::string kCannotOpen = "\nUnable to Open <SOFTWARE\\ROVODizidov\\ChkConSchedule> Registry Key\n";

struct Case {
    std::string name;
    // An empty setup means a fresh machine. Otherwise the setup run must exit 0 before the run
    // under test is judged.
    std::vector<std::string> setup;  // an earlier run of watchadm on the same machine
    std::vector<std::string> args;
    int exit_code;                   // as the shell sees it: 0xFFFF arrives as 255
    // Found by a substring search after the banner. An empty string therefore always matches, and
    // then only the exit code and the key are checked.
    std::string output;              // a part of the output after the banner
    std::string key;                 // the schedule key afterwards
};
// GoogleTest uses this overload to print a parameter. Printing only the name keeps failure
// messages short.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every row runs on a fresh Machine. For example, EveryScheduleOptionAtItsLimit uses the highest
// accepted values (-h23, -d6, -w24, 12/31/2038). The next value above each (-h24, -d7, -w25,
// 01/01/2039) is refused with exit 255, and no key is created.
const std::vector<Case> kCases = {
    // Schedule mode.
    {"ConsAloneWritesTheDefaults", {}, {"-cons"}, 0, "", kDefaults},
    {"EveryScheduleOptionAtItsLimit", {}, {"-cons", "-h23", "-d6", "-w24", "-date12/31/2038", "-disChkCon", "-LogProg30"},
     0, "\nSet CheckConsistencyProgressInterval to 30\n",
     "date=12/31/2038 day=6 hour=23 week=24 enable=0 smart=- interval=- prog=30"},
    {"ConsAsSecondArgumentAndLowLimits", {}, {"-h0", "-CONS", "-d0", "-w0"}, 0, "",
     "date=TODAY day=0 hour=0 week=0 enable=1 smart=- interval=- prog=-"},
    {"HourAboveRange", {}, {"-cons", "-h24"}, 255, "\nInvalid -h option", "no key"},
    {"NegativeHour", {}, {"-cons", "-h-1"}, 255, "\nInvalid -h option", "no key"},
    {"DayAboveRange", {}, {"-cons", "-d7"}, 255, "\nInvalid -d option", "no key"},
    {"WeekAboveRange", {}, {"-cons", "-w25"}, 255, "\nInvalid -w option", "no key"},
    {"OptionsWithoutDigitsChangeNothing", {}, {"-cons", "-hx", "-d", "-w"}, 0, "", kDefaults},
    {"CapitalHIsNoHourCapitalDIsADay", {}, {"-cons", "-H5", "-D3"}, 0, "",
     "date=TODAY day=3 hour=18 week=1 enable=1 smart=- interval=- prog=-"},
    {"LeapDayOf1900Accepted", {}, {"-cons", "-date02/29/1900"}, 0, "",
     "date=02/29/1900 day=0 hour=18 week=1 enable=1 smart=- interval=- prog=-"},
    {"LeapDayOfCommonYearRefused", {}, {"-cons", "-date02/29/2001"}, 255, "\nInvalid -date option\n", "no key"},
    {"MonthThirteenRefused", {}, {"-cons", "-date13/01/2001"}, 255, "\nInvalid -date option\n", "no key"},
    {"April31Refused", {}, {"-cons", "-date04/31/2001"}, 255, "\nInvalid -date option\n", "no key"},
    {"ShortDateRefused", {}, {"-cons", "-date1/1/2001"}, 255, "\nInvalid -date option\n", "no key"},
    {"YearAfter2038Refused", {}, {"-cons", "-date01/01/2039"}, 255,
     "Invalid Year : Valid values 1900..2038\n\nInvalid -date option\n", "no key"},
    {"LastOfEnableDisableWins", {}, {"-cons", "-enChkCon", "-DISCHKCON"}, 0, "",
     "date=TODAY day=0 hour=18 week=1 enable=0 smart=- interval=- prog=-"},
    {"LastOfDisableEnableWins", {}, {"-cons", "-disChkCon", "-ENCHKCON"}, 0, "", kDefaults},
    {"NegativeProgressIntervalIsZero", {}, {"-cons", "-LogProg-5"}, 0,
     "\nSet CheckConsistencyProgressInterval to 0\n",
     "date=TODAY day=0 hour=18 week=1 enable=1 smart=- interval=- prog=0"},
    {"AbortOnlyAsksForTheAbort", {}, {"-cons", "-h5", "-abort"}, 1, kNoService, "no key"},
    {"ArgumentWithoutDashIsWrong", {}, {"-cons", "-h5", "nonsense"}, 255, kWrong, "no key"},
    // Plain mode: the last of the options chooses what is written.
    {"DisableNeedsTheKey", {}, {"-disChkCon"}, 0, kCannotOpen, "no key"},
    {"ProgressIntervalNeedsTheKey", {}, {"-LogProg5"}, 0, kCannotOpen, "no key"},
    {"DisableThenProgressWritesOnlyTheInterval", {"-cons"}, {"-disChkCon", "-LogProg5"}, 0,
     "\nSet CheckConsistencyProgressInterval to 5\n",
     "date=TODAY day=0 hour=18 week=1 enable=1 smart=- interval=- prog=5"},
    {"ProgressThenDisableWritesOnlyTheFlag", {"-cons"}, {"-LogProg5", "-disChkCon"}, 0, "",
     "date=TODAY day=0 hour=18 week=1 enable=0 smart=- interval=- prog=-"},
    {"EnableWritesTheFlag", {"-cons", "-disChkCon"}, {"-EnChkCon"}, 0, "", kDefaults},
    {"ProgressOptionInAnyCase", {"-cons"}, {"-logprog700"}, 0, "\nSet CheckConsistencyProgressInterval to 700\n",
     "date=TODAY day=0 hour=18 week=1 enable=1 smart=- interval=- prog=700"},
    {"ScheduleOptionWithoutConsIsWrong", {}, {"-h5"}, 255, kWrong, "no key"},
    {"NoArguments", {}, {}, 255, kWrong, "no key"},
    // SMART.
    {"SmartAloneDisables", {}, {"-SMART"}, 0, "", "date=- day=- hour=- week=- enable=- smart=0 interval=0 prog=-"},
    {"SmartUpTo20UsesTwentySeconds", {}, {"-SMART12"}, 0, "",
     "date=- day=- hour=- week=- enable=- smart=1 interval=20 prog=-"},
    {"SmartAbove20InAnyCase", {}, {"-smart21"}, 0, "", "date=- day=- hour=- week=- enable=- smart=1 interval=21 prog=-"},
    {"SmartFourDigits", {}, {"-SMART9999"}, 0, "",
     "date=- day=- hour=- week=- enable=- smart=1 interval=9999 prog=-"},
    {"SmartZeroes", {}, {"-SMART0000"}, 0, "", "date=- day=- hour=- week=- enable=- smart=0 interval=0 prog=-"},
    {"SmartFiveDigitsIsWrong", {}, {"-SMART12345"}, 255, kWrong, "no key"},
    {"SmartWithLetterIsWrong", {}, {"-SMART12x"}, 255, kWrong, "no key"},
    {"SmartKeepsTheSchedule", {"-cons", "-h3"}, {"-SMART30"}, 0, "",
     "date=TODAY day=0 hour=3 week=1 enable=1 smart=1 interval=30 prog=-"},
    // Start: the schedule and SMART are written before the service is asked.
    {"StartIgnoresHourWithoutCons", {}, {"-start", "-h5"}, 1, "\nSet CheckConsistencyProgressInterval to 0\n" + kNoService,
     "date=TODAY day=0 hour=18 week=1 enable=1 smart=1 interval=20 prog=0"},
    {"StartWithConsTakesTheSchedule", {}, {"-START", "-cons", "-h5", "-LogProg9"}, 1, kNoService,
     "date=TODAY day=0 hour=5 week=1 enable=1 smart=1 interval=20 prog=9"},
    {"StartWithBadHourWritesNothing", {}, {"-start", "-cons", "-h99"}, 255, "\nInvalid -h option", "no key"},
    {"StartWithNonOption", {}, {"-start", "x"}, 255, kWrong, "no key"},
    // Usage and service actions without the service.
    {"QuestionMarkShowsUsage", {}, {"?"}, 0, " ----------- Watchadm.Exe: 3.02(KX) Jan-24-2002 -----------\n", "no key"},
    {"HelpShowsUsage", {}, {"-help"}, 0, " Usage:  watchadm arg1", "no key"},
    {"SlashQuestionShowsUsage", {}, {"/?"}, 0, " Usage:  watchadm arg1", "no key"},
    {"HelpIsCaseSensitive", {}, {"-HELP"}, 255, kWrong, "no key"},
    {"PauseWithoutService", {}, {"-PAUSE"}, 1, kNoService, "no key"},
    {"ResumeWithoutService", {}, {"-Resume"}, 1, kNoService, "no key"},
    {"StopWithoutService", {}, {"-stop", "ignored"}, 1, "StopTarvService..Open..\n" + kNoService, "no key"},
    {"RemoveWithoutService", {}, {"-del"}, 1, kNoService, "no key"},
};

// The fixture holds no state; each test builds its own Machine.
class WatchadmCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(WatchadmCommandLine, ExitCodeMessagesAndScheduleKey) {
    const Case& c = GetParam();
    // A Machine per parameter keeps the key one case writes from reaching another case.
    Machine machine;
    if (!c.setup.empty()) {
        // This is an ASSERT, so a failed setup stops the test before the main run's key is
        // compared against a partial one.
        ASSERT_EQ(machine.run("watchadm", c.setup).exit_code, 0);
    }
    const progtest::RunResult r = machine.run("watchadm", c.args);
    // Streaming r.out shows the whole program output when the check fails.
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    // rfind with position 0 returns 0 only for a prefix match. It is an ASSERT because the next
    // check starts its search at the banner's length.
    ASSERT_EQ(r.out.rfind(kBanner, 0), 0u) << r.out;
    EXPECT_NE(r.out.find(c.output, std::string(kBanner).size()), std::string::npos) << r.out;
    // The key is read after the run, on the same machine root that Machine made current.
    EXPECT_EQ(schedule_key(), c.key);
}

// The generator names each test after Case::name. The names must therefore be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, WatchadmCommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(WatchadmUsage, FivePagesWithAPauseBetween) {
    Machine machine;
    // run gives the program an empty standard input, so no one answers the pauses between pages.
    // The test still expects the full text.
    const progtest::RunResult r = machine.run("watchadm", {"?"});
    const std::string prompt = "\n   ....Press <ENTER> To Continue...\n";
    size_t prompts = 0;
    // Each search starts one past the previous match, so every occurrence of the prompt is
    // counted.
    for (size_t at = r.out.find(prompt); at != std::string::npos; at = r.out.find(prompt, at + 1)) ++prompts;
    // Five pages have four pauses between them, with none after the last page.
    EXPECT_EQ(prompts, 4u);
    const std::string last = " 11. watchadm -SMART0\n       Disable SMART log checking\n";
    // The output must end with the last usage entry, so nothing may follow the final page.
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

TEST(WatchadmSchedule, DateIsStoredWithItsTerminatorAndTheKeyClass) {
    Machine machine;
    // A value with a fixed date, so its stored bytes can be compared exactly.
    ASSERT_EQ(machine.run("watchadm", {"-cons", "-date08/06/1999"}).exit_code, 0);
    rs::sys::RegKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
    // get_value returns the raw type and bytes, so the terminator and the value's type can be
    // checked directly.
    auto value = key.get_value("DateOfYear");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, REG_SZ);
    // The length 11 builds the ten date characters plus the '\0'. The stored data must therefore
    // carry its terminator.
    EXPECT_EQ(std::string(value->data.begin(), value->data.end()), std::string("08/06/1999", 11));
    // The class is listed with the key by its parent.
    rs::sys::RegKey parent;
    // A key's class is reported only when the key is enumerated from its parent, so the parent is
    // opened as well.
    ASSERT_EQ(parent.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\ROVODizidov"), ERROR_SUCCESS);
    char name[32] = {}, class_name[32] = {};
    // Both sizes go in as the buffer capacities (32 each) and come back holding the lengths
    // written.
    DWORD name_size = sizeof name, class_size = sizeof class_name;
    // Index 0 is the first subkey. On a fresh machine root, the schedule key is expected to be the
    // one found there.
    ASSERT_EQ(RegEnumKeyEx(parent.get(), 0, name, &name_size, nullptr, class_name, &class_size, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "ChkConSchedule");
    EXPECT_STREQ(class_name, "longbyte");
    // The numeric schedule fields must be stored as REG_DWORD, not as strings.
    EXPECT_EQ(key.get_value("DayOfWeek")->type, REG_DWORD);
}

}  // namespace
