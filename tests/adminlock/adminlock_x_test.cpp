// adminlock as a person uses it: on an X server of the test's own (Xvfb, keys through xdotool),
// against a machine root of the test's own, checking the raidpass.val it leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adapter/password_file.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"
#include "tests/support/program_process.h"
#include "tests/support/waits.h"
#include "tests/support/x_display.h"

namespace {

std::string Scrambled(std::string text) {
    scramble_password(text.data());
    return text;
}

// Enter presses the push button that holds the focus, else the default one (OK), in the
// password dialog and in the box it shows: the keys of each row are given after both fields
// were typed, the focus on the second.
TEST(AdminlockOnX, EnterPressesTheFocusedButtonElseTheDefault) {
    struct Case {
        const char* what;
        const char* retyped;
        std::vector<std::string> keys;  // each a step; "box" waits for the message box and answers it with Enter
        bool written;
        const char* shot = nullptr;  // a picture of the dialog before the last key (build/screenshots)
    };
    const std::vector<Case> cases = {
        {"Enter in the second field presses OK", "Typed-Secret1", {"Return"}, true},
        {"Enter on OK", "Typed-Secret1", {"Tab", "Return"}, true},
        {"Enter on Cancel", "Typed-Secret1", {"Tab", "Tab", "Return"}, false, "adminlock_cancel_focused"},
        {"Enter on Cancel, back to OK", "Typed-Secret1", {"Tab", "Tab", "shift+Tab", "Return"}, true},
        {"the box's OK, then Cancel", "Typed-Secret2", {"Return", "box", "Tab", "Tab", "Tab", "Return"}, false},
    };
    rs::test::XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    rs::test::MachineRoot root("adminlock-x");
    const std::string file = root.path() + "/System32/drivers/etc/raidpass.val";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(write_admin_password_to(file, "Old-Secret"), RaidpassWrite::ok);
        rs::test::Child program = rs::test::start_program(rs::test::program_path("adminlock"), {}, root.path(),
                                                          root.path() + "/adminlock.out", root.path() + "/adminlock.err");
        const std::string dialog = display.wait_window("^Setting Password$", program.pid());
        ASSERT_FALSE(dialog.empty()) << program.errors();
        ASSERT_TRUE(display.settle(dialog));
        display.type(dialog, "Typed-Secret1");
        display.press("Tab");
        display.type_here(c.retyped);
        for (const std::string& key : c.keys) {
            if (c.shot != nullptr && &key == &c.keys.back()) {
                ASSERT_TRUE(display.settle(dialog));
                const std::string dir = std::string(RAIDSUITE_BIN_DIR) + "/../screenshots";
                std::filesystem::create_directories(dir);
                EXPECT_TRUE(display.screenshot(dir + "/" + c.shot + ".png", dialog));
            }
            if (key != "box") {
                display.press(key);
                continue;
            }
            const std::string box = display.wait_window("^adminlock$", program.pid());
            ASSERT_FALSE(box.empty());
            ASSERT_TRUE(display.settle(box));
            display.press("Return");
            ASSERT_TRUE(display.wait_window_gone("^adminlock$", program.pid()));
            ASSERT_FALSE(display.windows("^Setting Password$", program.pid()).empty()) << "the dialog stays";
        }
        const std::optional<int> ended = program.wait(std::chrono::seconds(30));
        ASSERT_TRUE(ended.has_value()) << "adminlock did not end";
        EXPECT_EQ(*ended, 0) << program.errors();
        EXPECT_EQ(rs::test::read_file(file), Scrambled(c.written ? "Typed-Secret1" : "Old-Secret"));
    }
}

}  // namespace
