// The small formats between manager and service: image paths, start arguments, the control
// socket's lines and the status record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "platform/service/control_socket.h"
#include "platform/service/detached_spawn.h"
#include "platform/service/launch_env.h"
#include "platform/service/service_runtime.h"
#include "platform/system/machine_root.h"
#include "service_test_support.h"

namespace rs::service::detail {
namespace {

// root.activate() comes first so machine_root() names this root's directory, the one %SystemRoot%
// must map to.
TEST(ImagePath, SystemRootPathFindsTheExecutableWithoutExeInAnyCase) {
    test::TempRoot root;
    root.activate();
    std::string system32 = rs::sys::machine_root() + "/System32";
    // An empty file is enough for the executable to be found; the temporary stream closes it at
    // once.
    std::ofstream(system32 + "/raidwatch") << "";
    // The path gives "system32" and ".exe", yet it must find "System32/raidwatch".
    ImageCommand c = parse_image_path("%SystemRoot%\\system32\\raidwatch.exe");
    EXPECT_EQ(c.program, system32 + "/raidwatch");
    EXPECT_TRUE(c.args.empty());
}

TEST(ImagePath, QuotedProgramWithBlanksAndArguments) {
    // Leading blanks are skipped, quotes group words into one argument, and runs of blanks
    // separate arguments.
    ImageCommand c = parse_image_path("  \"/opt/my dir/svc\" -a \"two words\"  b");
    EXPECT_EQ(c.program, "/opt/my dir/svc");
    EXPECT_EQ(c.args, (std::vector<std::string>{"-a", "two words", "b"}));
    // An unquoted path is taken as given, even though no such file exists.
    ImageCommand plain = parse_image_path("/usr/bin/nothing-here -x");
    EXPECT_EQ(plain.program, "/usr/bin/nothing-here");
    EXPECT_EQ(plain.args, (std::vector<std::string>{"-x"}));
    EXPECT_TRUE(parse_image_path("   ").program.empty());
}

TEST(StartArguments, RoundTripIncludingEmptyArguments) {
    // No arguments, one empty argument and an empty one among others must all decode back to
    // exactly these lists.
    std::vector<std::vector<std::string>> cases = {{}, {""}, {"a", "", "b c"}};
    for (const auto& args : cases) {
        auto encoded = encode_service_args(args);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(decode_service_args(*encoded), args);
    }
    // A value holding that control byte is refused, so it cannot be encoded.
    EXPECT_FALSE(encode_service_args({"bad\x1fvalue"}));
}

TEST(ControlLines, RoundTripAndRefuseGarbage) {
    ControlRequest request;
    request.query = false;
    request.control = 129;
    // The last character of the formatted line is cut off before parsing, as parse_request takes a
    // line without its ending.
    auto parsed = parse_request(format_request(request).substr(0, format_request(request).size() - 1));
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->query);
    EXPECT_EQ(parsed->control, 129u);
    EXPECT_TRUE(parse_request("query")->query);
    EXPECT_FALSE(parse_request("control"));
    // A number too large for a DWORD makes the line invalid.
    EXPECT_FALSE(parse_request("control 99999999999"));
    EXPECT_FALSE(parse_request("stop"));

    ControlReply reply;
    reply.error = 1052;
    // State 4 is SERVICE_RUNNING, and 3 accepts stop and pause/continue.
    reply.status = SERVICE_STATUS{0x10, 4, 3, 0, 0, 0, 0};
    auto back = parse_reply(format_reply(reply));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->error, 1052u);
    EXPECT_EQ(back->status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(back->status.dwControlsAccepted, 3u);
    EXPECT_FALSE(parse_reply("status 1 2 3"));
}

TEST(StatusRecord, RoundTripAndRejectDamagedFile) {
    test::TempRoot root;
    std::string dir = root.path() + "/svc";
    // The service directory must exist before a record can be written into it.
    ASSERT_EQ(make_service_dir(root.path(), dir), NO_ERROR);
    StatusRecord record;
    record.pid = 4242;
    record.connected = true;
    record.status = SERVICE_STATUS{0x10, SERVICE_PAUSED, 3, 5, 6, 7, 8};
    ASSERT_EQ(write_status_record(dir, record), NO_ERROR);
    auto back = read_status_record(dir);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pid, 4242u);
    EXPECT_TRUE(back->connected);
    // All seven status fields must survive the round trip byte for byte.
    EXPECT_EQ(0, std::memcmp(&back->status, &record.status, sizeof(SERVICE_STATUS)));

    // A record that lacks most of its fields must not read as valid.
    std::ofstream(status_file(dir)) << "pid 1\nstate 4\n";
    EXPECT_FALSE(read_status_record(dir));
    // A damaged record of a service nobody runs reads as never started.
    bool alive = true;
    StatusRecord effective = effective_status("Damaged", dir, SERVICE_WIN32_OWN_PROCESS, &alive);
    EXPECT_FALSE(alive);
    EXPECT_EQ(effective.status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(effective.status.dwWin32ExitCode, ERROR_SERVICE_NEVER_STARTED);
}

TEST(ServiceNames, RefuseWhatCannotBeAServiceName) {
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "tab\there"}) {
        EXPECT_FALSE(valid_service_name(bad)) << bad;
    }
    EXPECT_FALSE(valid_service_name(std::string(257, 'x')));
    EXPECT_TRUE(valid_service_name("Sentrel"));
    EXPECT_TRUE(valid_service_name("RAID_SERVER"));
    // The directory sits under "services" with the name lowered, so names that differ only in case
    // share one directory.
    EXPECT_EQ(service_dir("/r", "RAID_Server"), "/r/services/raid_server");
}

}  // namespace
}  // namespace rs::service::detail
