// The raidsuite tool as a program: each case runs the built binary on its own machine root.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "adapter/password_file.h"
#include "platform/system/eventlog.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "platform/system/message_table.h"
#include "platform/system/registry.h"
#include "tests/platform/system/temp_root.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(RAIDSUITE_BIN_DIR) + "/raidsuite";

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

std::string read_fd(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

// Starts the program (the tool unless named) with stdin from the file; the caller reads the pipes.
pid_t start(const std::vector<std::string>& args, int& out_fd, int& err_fd,
            const std::string& input = "/dev/null", const std::string& program = kTool) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    out_fd = out[0];
    err_fd = err[0];
    return pid;
}

Result run(const std::vector<std::string>& args, const std::string& input = "/dev/null",
           const std::string& program = kTool) {
    int out_fd, err_fd;
    pid_t pid = start(args, out_fd, err_fd, input, program);
    Result r;
    std::thread err_reader([&] { r.err = read_fd(err_fd); });
    r.out = read_fd(out_fd);
    err_reader.join();
    close(out_fd);
    close(err_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(RaidsuiteTool, EveryCommandHasHelpAndBadArgumentsFail) {
    rs::test::TempRoot root;
    Result top = run({"--help"});
    EXPECT_EQ(top.code, 0);
    // The help names the reference page, and each command its section there.
    EXPECT_TRUE(contains(top.out, "docs/raidsuite.md")) << top.out;
    EXPECT_TRUE(contains(top.out, "docs/machine.md")) << top.out;
    EXPECT_TRUE(fs::is_regular_file(std::string(RAIDSUITE_SOURCE_DIR) + "/docs/machine.md"));
    for (const char* command : {"reg", "events", "machine", "svc", "emu"}) {
        EXPECT_TRUE(contains(top.out, command)) << command;
        const std::string section = std::string("docs/raidsuite.md#") + command;
        for (const std::vector<std::string>& asked :
             {std::vector<std::string>{command, "--help"}, std::vector<std::string>{"help", command}}) {
            Result help = run(asked);
            EXPECT_EQ(help.code, 0) << command;
            EXPECT_TRUE(contains(help.out, std::string("raidsuite ") + command)) << help.out;
            EXPECT_TRUE(contains(help.out, section)) << help.out;
        }
        // The section is there to be found.
        EXPECT_TRUE(contains(rs::test::read_file(std::string(RAIDSUITE_SOURCE_DIR) + "/docs/raidsuite.md"),
                             std::string("\n## ") + command + "\n"))
            << command;
    }
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "usage: raidsuite"},
        {{"nonsense"}, "is not a raidsuite command"},
        {{"reg"}, "missing operation"},
        {{"reg", "query", "HKCU\\Software"}, "invalid key"},
        {{"reg", "add", "HKLM\\SOFTWARE\\X", "/v", "N", "/t", "REG_DWORD", "/d", "12x"}, "invalid data"},
        {{"reg", "add", "HKLM\\SOFTWARE\\X", "/v", "N", "/t", "REG_FLOAT"}, "unknown type"},
        {{"reg", "add", "HKLM\\SOFTWARE\\X", "/v"}, "needs a value"},
        {{"events", "--color"}, "unexpected argument"},
        {{"machine", "init"}, "needs the machine root"},
        {{"machine", "init", root.path() + "/m", "--address", "127.0.2"}, "invalid IPv4 address"},
        {{"machine", "init", root.path() + "/m", "--clock-scale", "0"}, "invalid clock scale"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
    EXPECT_FALSE(fs::exists(root.path() + "/m"));
}

TEST(RaidsuiteTool, MachineInitCreatesARootWithItsIdentity) {
    rs::test::TempRoot scratch;
    const std::string root = scratch.path() + "/alpha";
    Result r = run({"machine", "init", root, "--host", "alpha", "--address", "127.0.2.20", "--clock-scale", "60"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(root + "/System32/drivers/etc"));
    EXPECT_TRUE(fs::exists(root + "/System32/raidsuite"));
    ::setenv("SystemRoot", root.c_str(), 1);
    EXPECT_EQ(rs::sys::machine_host_name(), "alpha");
    ASSERT_TRUE(rs::sys::machine_address());
    EXPECT_EQ(rs::sys::format_ipv4(*rs::sys::machine_address()), "127.0.2.20");
    auto resolved = rs::sys::resolve_host("ALPHA");
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(rs::sys::format_ipv4(resolved[0]), "127.0.2.20");
    Result show = run({"machine", "show"});
    EXPECT_TRUE(contains(show.out, "127.0.2.20")) << show.out;
    EXPECT_TRUE(contains(show.out, "clock scale: 60")) << show.out;
    // --root names the machine instead of the environment (here another machine's), wherever
    // it is typed; without its directory it is refused.
    scratch.select();
    const std::vector<std::vector<std::string>> placements = {
        {"--root", root, "machine", "show"}, {"machine", "--root", root, "show"}, {"machine", "show", "--root", root}};
    for (const auto& args : placements) {
        Result other = run(args);
        EXPECT_EQ(other.code, 0) << other.err;
        EXPECT_TRUE(contains(other.out, "host name:   alpha")) << other.out;
    }
    Result missing = run({"machine", "show", "--root"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(contains(missing.err, "--root needs a directory")) << missing.err;
}

TEST(RaidsuiteTool, MachineInitLinksTheBuiltProgramsAlsoFromAnotherMachinesLinks) {
    rs::test::TempRoot scratch;
    const std::string first = scratch.path() + "/first", second = scratch.path() + "/second";
    ASSERT_EQ(run({"machine", "init", first, "--address", rs::test::test_address("tool.FIRST").text()}).code, 0);
    // The tool as the first machine's System32 offers it makes the second machine.
    Result r = run({"machine", "init", second, "--address", rs::test::test_address("tool.SECOND").text()}, "/dev/null",
                   first + "/System32/raidsuite");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : {"raidgui", "language.dll", "raidscrn.dat", "raidsuite"}) {
        const fs::path link = fs::path(second) / "System32" / name;
        ASSERT_TRUE(fs::is_symlink(link)) << name;
        EXPECT_EQ(fs::read_symlink(link), fs::canonical(fs::path(RAIDSUITE_BIN_DIR) / name)) << name;
    }
    // The machine's own raidsuite, as the README's shell finds it first on PATH, links a
    // program whose link was deleted again.
    fs::remove(fs::path(first) / "System32" / "raidserver");
    r = run({"machine", "init", first}, "/dev/null", first + "/System32/raidsuite");
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path relinked = fs::path(first) / "System32" / "raidserver";
    ASSERT_TRUE(fs::is_symlink(relinked));
    EXPECT_EQ(fs::read_symlink(relinked), fs::canonical(fs::path(RAIDSUITE_BIN_DIR) / "raidserver"));
    // A tool without the suite's programs beside it says each link it cannot make, and fails.
    const std::string lonely = scratch.path() + "/lonely";
    fs::create_directory(lonely);
    fs::copy_file(kTool, lonely + "/raidsuite");
    const std::string third = scratch.path() + "/third";
    r = run({"machine", "init", third, "--address", rs::test::test_address("tool.THIRD").text()}, "/dev/null",
            lonely + "/raidsuite");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot link " + third + "/System32/raidserver: " + lonely + "/raidserver is missing\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "not every program of the suite is linked into " + third + "/System32")) << r.err;
    EXPECT_FALSE(contains(r.out, "is ready")) << r.out;
    EXPECT_TRUE(fs::is_symlink(fs::path(third) / "System32" / "raidsuite"));
}

// A root typed with a blank is said as one shell word; a root that is a file is no machine
// root, and neither machine init nor another command offers to make one there.
TEST(RaidsuiteTool, MachineInitQuotesARootWithABlankAndRefusesAFile) {
    rs::test::TempRoot scratch;
    const std::string blank = scratch.path() + "/my machine";
    const Result made = run({"machine", "init", blank, "--address", rs::test::test_address("tool.BLANK").text()});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(contains(made.out, "Use it with: export SystemRoot='" + blank + "'\n")) << made.out;

    const std::string file = scratch.path() + "/plain";
    std::ofstream(file) << "not a machine\n";
    const Result init = run({"machine", "init", file});
    EXPECT_EQ(init.code, 1) << init.err;
    EXPECT_TRUE(contains(init.err, "the machine root " + file + " is not a directory")) << init.err;
    const Result list = run({"--root", file, "svc", "list"});
    EXPECT_EQ(list.code, 1) << list.err;
    EXPECT_TRUE(contains(list.err, "the machine root " + file + " is not a directory")) << list.err;
    EXPECT_FALSE(contains(list.err, "machine init")) << list.err;
    EXPECT_EQ(rs::test::read_file(file), "not a machine\n");
}

// A machine with no service installed: its boot and its shutdown say so, and a machine whose
// services are all stopped is already shut down.
TEST(RaidsuiteTool, BootAndShutdownSayWhenThereIsNothingToDo) {
    rs::test::TempRoot scratch;
    const std::string root = scratch.path() + "/m";
    ASSERT_EQ(run({"machine", "init", root, "--address", rs::test::test_address("tool.IDLE").text()}).code, 0);
    const Result boot = run({"--root", root, "svc", "boot"});
    EXPECT_EQ(boot.code, 1) << boot.err;
    EXPECT_TRUE(contains(boot.err, "no service is installed (raidsuite svc install)\n")) << boot.err;
    const Result shutdown = run({"--root", root, "svc", "shutdown"});
    EXPECT_EQ(shutdown.code, 0) << shutdown.err;
    EXPECT_EQ(shutdown.out, "no service is installed (raidsuite svc install)\n");
    ASSERT_EQ(run({"--root", root, "svc", "install"}).code, 0);
    const Result again = run({"--root", root, "svc", "shutdown"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "already shut down\n");
}

TEST(RaidsuiteTool, MachinePasswordWritesRaidpassAsAdminlockDoes) {
    rs::test::TempRoot root;
    ASSERT_EQ(run({"machine", "init", root.path()}).code, 0);
    const std::string raidpass = root.path() + "/System32/drivers/etc/raidpass.val";
    const std::string input = root.path() + "/input";
    struct Case {
        const char* label;
        std::string input;
        int code;
        const char* message;    // on standard error
        const char* stored;     // the password raidpass.val then holds
    };
    const Case cases[] = {
        {"first line", "first secret\nsecond line\n", 0, "", "first secret"},
        {"too long", std::string(MAX_PASSWORD_LENGTH + 1, 'x') + "\n", 1, "longer than 40", "first secret"},
        {"nothing", "", 1, "no password on standard input", "first secret"},
        {"empty line", "\n", 1, "an empty password would give anyone full access", "first secret"},
        {"longest", std::string(MAX_PASSWORD_LENGTH, 'y'), 0, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(input, std::ios::trunc) << c.input;
        Result r = run({"machine", "password"}, input);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        std::string scrambled = c.stored != nullptr ? c.stored : std::string(MAX_PASSWORD_LENGTH, 'y');
        scramble_password(scrambled.data());
        EXPECT_EQ(check_admin_password_in(raidpass, scrambled.c_str(), 0), 1) << "the old file stays on failure";
    }
    struct stat st {};
    ASSERT_EQ(::stat(raidpass.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(run({"machine", "password", "extra"}).code, 2);
}

// What stands where raidpass.val or its directory belongs is named, as adminlock names it, and
// stays as it was. Before, the tool said only "cannot write <path>".
TEST(RaidsuiteTool, MachinePasswordNamesWhatStandsInThePasswordFilesPlace) {
    rs::test::TempRoot root;
    ASSERT_EQ(run({"machine", "init", root.path()}).code, 0);
    const std::string etc = root.path() + "/System32/drivers/etc";
    const std::string input = root.path() + "/input";
    std::ofstream(input) << "secret\n";
    struct Case {
        const char* label;
        const char* blocked;  // what is made a directory, or a file, in the way
        bool directory;
        std::string raidpass;  // the path the tool names
        const char* words;
    };
    const Case cases[] = {
        {"a directory at raidpass.val", "/raidpass.val", true, etc + "/raidpass.val", "it is a directory"},
        {"a file at its directory", "", false, etc + "/raidpass.val", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string blocked = etc + c.blocked;
        fs::remove_all(blocked);
        if (c.directory) {
            ASSERT_TRUE(fs::create_directory(blocked));
        } else {
            std::ofstream(blocked) << "x";
        }
        const Result r = run({"machine", "password"}, input);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.err, "raidsuite machine: " + c.raidpass + " cannot be written: " + c.words + "\n");
        EXPECT_EQ(fs::is_directory(blocked), c.directory);
        fs::remove_all(blocked);
        fs::create_directories(etc);
    }
}

TEST(RaidsuiteTool, RegAddQueryDeleteAsOnWindows) {
    rs::test::TempRoot root;
    const std::string key = "HKLM\\SOFTWARE\\ROVODizidov\\ChkConSchedule";
    EXPECT_EQ(run({"reg", "add", key, "/v", "HourOfDay", "/t", "REG_DWORD", "/d", "0x12"}).code, 0);
    EXPECT_EQ(run({"reg", "add", key, "/v", "DateOfYear", "/d", "12/14/2026"}).code, 0);
    EXPECT_EQ(run({"reg", "add", key, "-v", "Names", "-t", "reg_multi_sz", "-d", "a\\0b c"}).code, 0);
    EXPECT_EQ(run({"reg", "add", key + "\\Sub", "/ve", "/t", "REG_BINARY", "/d", "00ff"}).code, 0);
    // An existing value is kept unless /f says otherwise.
    Result again = run({"reg", "add", key, "/v", "HOUROFDAY", "/t", "REG_DWORD", "/d", "5"});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(run({"reg", "add", key, "/v", "HOUROFDAY", "/t", "REG_DWORD", "/d", "5", "/f"}).code, 0);

    rs::sys::RegKey k;
    ASSERT_EQ(k.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\ROVODizidov\\ChkConSchedule"), ERROR_SUCCESS);
    EXPECT_EQ(k.get_dword("HourOfDay"), 5u);
    EXPECT_EQ(k.get_string("DateOfYear"), "12/14/2026");
    EXPECT_EQ(k.get_value("Names")->data, std::vector<BYTE>({'a', 0, 'b', ' ', 'c', 0, 0}));

    Result q = run({"reg", "query", "HKEY_LOCAL_MACHINE\\software\\rovodizidov\\chkconschedule"});
    EXPECT_EQ(q.code, 0);
    EXPECT_EQ(q.out,
              "\nHKEY_LOCAL_MACHINE\\software\\rovodizidov\\chkconschedule\n"
              "    HourOfDay    REG_DWORD    0x5\n"
              "    DateOfYear    REG_SZ    12/14/2026\n"
              "    Names    REG_MULTI_SZ    a\\0b c\n"
              "\nHKEY_LOCAL_MACHINE\\software\\rovodizidov\\chkconschedule\\Sub\n");
    Result one = run({"reg", "query", key + "\\Sub", "/ve"});
    EXPECT_TRUE(contains(one.out, "    (Default)    REG_BINARY    00FF\n")) << one.out;

    EXPECT_EQ(run({"reg", "delete", key, "/v", "Names"}).code, 1);  // no terminal to ask: refused
    EXPECT_EQ(run({"reg", "delete", key, "/v", "Names", "/f"}).code, 0);
    EXPECT_EQ(run({"reg", "delete", "HKLM\\SOFTWARE\\ROVODizidov", "/f"}).code, 0);
    Result gone = run({"reg", "query", key});
    EXPECT_EQ(gone.code, 1);
    EXPECT_TRUE(contains(gone.err, "unable to find")) << gone.err;

    // The keys every machine is made with, and its identity's values, stay: without them the
    // registry is damaged.
    const std::string identity = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
    ASSERT_EQ(run({"reg", "add", identity, "/v", "Hostname", "/d", "KEPT", "/f"}).code, 0);
    ASSERT_EQ(run({"reg", "add", identity, "/v", "IPAddress", "/d", "127.0.0.1", "/f"}).code, 0);
    const std::vector<std::vector<std::string>> refused = {
        {"reg", "delete", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip", "/f"},
        {"reg", "delete", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application", "/f"},
        {"reg", "delete", "HKLM\\SYSTEM", "/f"},
        {"reg", "delete", identity, "/f"},
        {"reg", "delete", identity, "/v", "IPAddress", "/f"},
        {"reg", "delete", identity, "/v", "hostname", "/f"},
        {"reg", "delete", identity, "/va", "/f"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[2] + " " + args[3]);
        Result kept = run(args);
        EXPECT_EQ(kept.code, 1) << kept.out;
        EXPECT_TRUE(contains(kept.err, "Access is denied")) << kept.err;
        EXPECT_FALSE(contains(kept.out, "completed successfully")) << kept.out;
    }
    Result shown = run({"machine", "show"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_TRUE(contains(shown.out, "host name:   KEPT\n")) << shown.out;
    EXPECT_TRUE(contains(shown.out, "address:     127.0.0.1\n")) << shown.out;
}

// The machine's identity written with reg add is checked as machine init checks it: what init
// would refuse is refused, names what is wrong and machine init, and leaves the identity as it
// was; the machine's services could neither serve nor register under it.
TEST(RaidsuiteTool, RegAddRefusesAnIdentityMachineInitWouldRefuse) {
    rs::test::TempRoot root;
    const std::string identity = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
    const std::string address = rs::test::test_address("tool.TAKEN").text();
    ASSERT_EQ(run({"reg", "add", identity, "/v", "Hostname", "/d", "KEPT", "/f"}).code, 0);
    ASSERT_EQ(run({"reg", "add", identity, "/v", "IPAddress", "/d", address, "/f"}).code, 0);
    const std::string shown = run({"machine", "show"}).out;
    ASSERT_TRUE(contains(shown, "address:     " + address + "\n")) << shown;

    // Another machine serves at the other address: something listens there on 1048.
    const std::string other = rs::test::test_address("tool.OTHER").text();
    const int listener = rs::test::listen_tcp(other, 1048, 4);
    ASSERT_GE(listener, 0);

    struct Case {
        std::vector<std::string> value;  // after the key
        std::string says;
    };
    const Case cases[] = {
        {{"/v", "IPAddress", "/d", "10.9.9.9"}, "10.9.9.9 is not an address of this host"},
        {{"/v", "IPAddress", "/d", "not-an-ip"}, "invalid IPv4 address 'not-an-ip'"},
        {{"/v", "IPAddress"}, "invalid IPv4 address ''"},
        {{"/v", "ipaddress", "/t", "REG_MULTI_SZ", "/d", address}, "the machine's address is a REG_SZ value, not REG_MULTI_SZ"},
        {{"/v", "IPAddress", "/d", other}, "another machine on this host serves at " + other + " already (its port 1048 is taken)"},
        {{"/v", "Hostname", "/d", "has space"}, "invalid host name 'has space'"},
        {{"/v", "Hostname", "/d", "a/b"}, "invalid host name 'a/b'"},
        {{"/v", "Hostname", "/d", ""}, "invalid host name ''"},
        // The hosts file would take the rest as a line of its own, or as a comment.
        {{"/v", "Hostname", "/d", "KEPT\nEVIL"}, "invalid host name: it holds a line end or another control character"},
        {{"/v", "Hostname", "/d", "KEPT#EVIL"}, "invalid host name 'KEPT#EVIL'"},
        {{"/v", "HOSTNAME", "/t", "REG_DWORD", "/d", "5"}, "the machine's host name is a REG_SZ value, not REG_DWORD"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"reg", "add", identity};
        args.insert(args.end(), c.value.begin(), c.value.end());
        args.push_back("/f");
        SCOPED_TRACE(c.says);
        const Result r = run(args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "ERROR: " + c.says)) << r.err;
        EXPECT_TRUE(contains(r.err, "raidsuite machine init " + root.path())) << r.err;
        EXPECT_FALSE(contains(r.out, "completed successfully")) << r.out;
        EXPECT_EQ(run({"machine", "show"}).out, shown);
    }
    ::close(listener);

    // Values init takes are written as before, the same address again too.
    EXPECT_EQ(run({"reg", "add", identity, "/v", "Hostname", "/d", "OTHER", "/f"}).code, 0);
    EXPECT_EQ(run({"reg", "add", identity, "/v", "IPAddress", "/d", address, "/f"}).code, 0);
    EXPECT_EQ(run({"reg", "add", identity, "/v", "IPAddress", "/d", other, "/f"}).code, 0);
    EXPECT_TRUE(contains(run({"machine", "show"}).out, "host name:   OTHER\naddress:     " + other + "\n"));
}

// machine init takes no host name that its hosts file cannot carry.
TEST(RaidsuiteTool, MachineInitRefusesAHostNameTheHostsFileCannotCarry) {
    rs::test::TempRoot scratch;
    for (const std::string host : {"M2\nEVIL", "M2#EVIL", "M2\rX", "M2\tX"}) {
        const std::string root = scratch.path() + "/m";
        const Result r = run({"machine", "init", root, "--host", host, "--address", "127.0.0.1"});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(contains(r.err, "invalid host name")) << r.err;
        EXPECT_FALSE(fs::exists(root));
    }
}

// A new host name or address written with reg add on a machine that is shut down does what
// machine init does: the machine's own hosts line and rollkeep.dat's name of it move along.
TEST(RaidsuiteTool, RegAddOfANewIdentityMovesTheHostsLineAndRollkeepAlong) {
    rs::test::TempRoot scratch;
    const std::string root = scratch.path() + "/m";
    const std::string address = rs::test::test_address("tool.MOVE").text();
    const std::string moved = rs::test::test_address("tool.MOVED").text();
    ASSERT_EQ(run({"machine", "init", root, "--host", "OLDNAME", "--address", address}).code, 0);
    const std::string etc = root + "/System32/drivers/etc";
    std::ofstream(etc + "/rollkeep.dat") << "OLDNAME\n";
    const std::string identity = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

    Result r = run({"--root", root, "reg", "add", identity, "/v", "Hostname", "/d", "NEWNAME", "/f"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Host name OLDNAME -> NEWNAME\n")) << r.out;
    r = run({"--root", root, "reg", "add", identity, "/v", "IPAddress", "/d", moved, "/f"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Address " + address + " -> " + moved + "\n")) << r.out;
    const std::string hosts = rs::test::read_file(etc + "/hosts");
    EXPECT_TRUE(contains(hosts, "\n" + moved + "\tNEWNAME\n")) << hosts;
    EXPECT_FALSE(contains(hosts, "OLDNAME")) << hosts;
    EXPECT_FALSE(contains(hosts, address)) << hosts;
    EXPECT_EQ(rs::test::read_file(etc + "/rollkeep.dat"), "NEWNAME\n");
}

// A log written before records were written whole: lines where a torn record ran into the
// next one. Only whole records are shown, each with its own fields.
TEST(RaidsuiteTool, EventsShowsWholeRecordsOnly) {
    rs::test::TempRoot root;
    const auto record = [](const std::string& time, const std::string& text) {
        return "2026-12-15 " + time + "\tROLL_KEEPER\tInformation\t0x40000098\t1\t" + text;
    };
    std::ofstream(rs::sys::event_log_file(), std::ios::binary)
        << record("18:45:07", "First") << "\n"
        << "2026-12-15 18:45:08\tROLL_KEEPER\tInformation\t0x40000098" << record("18:45:09", "Second") << "\n"
        << record("18:45:10", "Reg") << record("18:45:11", "Third") << "\n";
    Result shown = run({"events"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.out,
              "2026-12-15 18:45:07  Information  ROLL_KEEPER   0x40000098  (1)  First\n"
              "2026-12-15 18:45:09  Information  ROLL_KEEPER   0x40000098  (1)  Second\n"
              "2026-12-15 18:45:11  Information  ROLL_KEEPER   0x40000098  (1)  Third\n");
}

// A source that matches no record (a service's name where its records carry another: the
// monitor Sentrel writes as Sentrel.Log) is said, with the sources the log holds. Before, it
// printed nothing and ended 0, as for a log without that service's records.
TEST(RaidsuiteTool, EventsOfASourceWithoutRecordsNamesTheSourcesTheLogHolds) {
    rs::test::TempRoot root;
    const auto record = [](const std::string& source, const std::string& text) {
        return "2026-12-15 18:45:07\t" + source + "\tInformation\t0x40000098\t1\t" + text + "\n";
    };
    std::ofstream(rs::sys::event_log_file(), std::ios::binary)
        << record("Sentrel.Log", "First") << record("RAID_SERVER", "Second") << record("sentrel.log", "Third");
    Result none = run({"events", "--source", "Sentrel"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "No record of the source Sentrel is in the event log; its sources are: Sentrel.Log, RAID_SERVER.\n");
    Result shown = run({"events", "--source", "sentrel.LOG"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_TRUE(contains(shown.out, "First") && contains(shown.out, "Third")) << shown.out;
    EXPECT_FALSE(contains(shown.out, "No record")) << shown.out;
}

// A drive put in where one is (a failed one too) says to take that one out first; an address
// the adapter does not have names the drives it has. Before: "a drive is present at 0:1" and
// "bad drive address", nothing more.
TEST(RaidsuiteTool, EmuDriveCommandsSayWhatToDoAndWhichDrivesThereAre) {
    rs::test::TempRoot root;
    const std::string topology = root.path() + "/two.topology";
    std::ofstream(topology) << "adapter channels=2\ndisk 0 0\ndisk 0 1\ndisk 1 2\n";
    ASSERT_EQ(run({"emu", "create", "--topology", topology}).code, 0);
    ASSERT_EQ(run({"emu", "fail", "0", "1"}).code, 0);
    Result r = run({"emu", "insert", "0", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "a drive is present at 0:1: take it out first (remove 0 1), then insert the new one"))
        << r.err;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"emu", "fail", "9", "9"}, {"emu", "remove", "0", "x"}, {"emu", "insert", "2", "0"}}) {
        r = run(command);
        EXPECT_EQ(r.code, 1) << command[1];
        EXPECT_TRUE(contains(r.err, "bad drive address " + command[2] + ":" + command[3] +
                                        ": the adapter's drive addresses are CH 0-1 and TGT 0-15 but "))
            << r.err;
        EXPECT_TRUE(contains(r.err, "; drives are at 0:0 0:1 1:2\n")) << r.err;
    }
    ASSERT_EQ(run({"emu", "remove", "0", "1"}).code, 0);
    EXPECT_EQ(run({"emu", "insert", "0", "1"}).code, 0);
}

TEST(RaidsuiteTool, EventsShowsAndFollowsTheLog) {
    rs::test::TempRoot root;
    static const rs::sys::MessageEntry kTable[] = {{0x40000098, "Registration Server Alert%n\r\nMessage  : %1%n"}};
    rs::sys::add_message_table(kTable);
    HANDLE keeper = RegisterEventSource(nullptr, "ROLL_KEEPER");
    HANDLE call = RegisterEventSource(nullptr, "ROLL_CALL");
    LPCSTR text[] = {"Registered"};
    ASSERT_TRUE(ReportEvent(keeper, EVENTLOG_INFORMATION_TYPE, 1, 0x40000098, nullptr, 1, 0, text, nullptr));
    ASSERT_TRUE(ReportEvent(call, EVENTLOG_INFORMATION_TYPE, 1, 0x40000098, nullptr, 1, 0, text, nullptr));

    Result all = run({"events", "--source", "roll_keeper"});
    EXPECT_EQ(all.code, 0);
    EXPECT_TRUE(contains(all.out, "Information  ROLL_KEEPER   0x40000098  (1)  Registration Server Alert / Message  : Registered"))
        << all.out;
    EXPECT_FALSE(contains(all.out, "ROLL_CALL"));

    int out_fd, err_fd;
    pid_t follower = start({"events", "--follow", "--source", "ROLL_CALL"}, out_fd, err_fd);
    LPCSTR later[] = {"Later record"};
    // The later record is written once the follower has shown the log so far; the minute is a
    // guard against a follower that never shows it.
    std::string seen;
    bool reported = false;
    fcntl(out_fd, F_SETFL, O_NONBLOCK);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!contains(seen, "Later record") && std::chrono::steady_clock::now() < give_up) {
        if (!reported && contains(seen, "Message  : Registered"))
            reported = ReportEvent(call, EVENTLOG_INFORMATION_TYPE, 1, 0x40000098, nullptr, 1, 0, later, nullptr) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        char buf[4096];
        ssize_t n;
        while ((n = read(out_fd, buf, sizeof buf)) > 0) seen.append(buf, static_cast<size_t>(n));
    }
    kill(follower, SIGTERM);
    int status = 0;
    waitpid(follower, &status, 0);
    fcntl(err_fd, F_SETFL, O_NONBLOCK);
    const std::string err = read_fd(err_fd);
    close(out_fd);
    close(err_fd);
    EXPECT_TRUE(contains(seen, "Message  : Registered")) << seen;
    EXPECT_TRUE(contains(seen, "Later record")) << seen;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << err;
    DeregisterEventSource(keeper);
    DeregisterEventSource(call);
}

// Stopped as soon as it has shown the log so far, the follower still ends as asked (exit code 0,
// not killed by the signal): the stop can come at any moment once records are seen.
TEST(RaidsuiteTool, EventsFollowerStoppedOnItsFirstRecordsEndsWithZero) {
    rs::test::TempRoot root;
    std::ofstream(rs::sys::event_log_file(), std::ios::binary)
        << "2026-12-15 18:45:07\tROLL_KEEPER\tInformation\t0x40000098\t1\tFirst\n";
    for (int i = 0; i < 10; ++i) {
        int out_fd, err_fd;
        pid_t follower = start({"events", "--follow"}, out_fd, err_fd);
        char first = 0;
        ASSERT_EQ(read(out_fd, &first, 1), 1);
        kill(follower, SIGTERM);
        int status = 0;
        waitpid(follower, &status, 0);
        const std::string err = read_fd(err_fd);
        close(out_fd);
        close(err_fd);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "start " << i << ": wait status " << status << "\n" << err;
    }
}
