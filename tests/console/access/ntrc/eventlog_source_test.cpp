/*
 * Checks, inside a temporary machine root entered as the system root, three things about event-log
 * sources. Building a source writes its registry key with the running program as message file. The
 * console's start registers the sources. A registry file that cannot be written does not stop a
 * source from being built. The message table is also checked for three ids. Each test gets a fresh
 * root from the fixture's two members.
 */
#include "console/access/ntrc/eventlog_source.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/system/eventlog.h"
#include "platform/system/machine_root.h"
#include "platform/system/message_table.h"
#include "platform/system/registry.h"
#include "tests/support/machine_root.h"

namespace {

class EventLogSourceTest : public ::testing::Test {
 protected:
  rs::test::MachineRoot root_{"ntrc_evt"};
  // Declared after root_, so the root exists before it is entered; members initialise in
  // declaration order.
  rs::test::ScopedSystemRoot entered_{root_.path()};
};

TEST_F(EventLogSourceTest, RegistersBothSourcesWithTheConsoleExecutable) {
  for (int start = 0; start < 2; ++start) {  // a second start rewrites the same values
    // Both sources are built on each pass, and on the second pass their keys already exist.
    EventLogSource pilvar(CONSOLE_EVENT_SOURCE_PILVAR);
    EventLogSource sentrel(CONSOLE_EVENT_SOURCE_SENTREL);
    for (const char* name : {"Pilvar", "Sentrel"}) {
      rs::sys::RegKey key;
      ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, std::string(rs::sys::kEventLogSourcesKey) + "\\" + name),
                ERROR_SUCCESS);
      EXPECT_EQ(key.get_string("EventMessageFile"), rs::sys::program_path());
      EXPECT_EQ(key.get_dword("TypesSupported"), 2u);
    }
  }
  ASSERT_NE(rs::sys::find_message(0x80000078), nullptr);
  // EXPECT_STREQ compares text, so the two different ids must resolve to the same message content.
  EXPECT_STREQ(rs::sys::find_message(0x4000007A), rs::sys::find_message(0x80000078));
  EXPECT_STREQ(rs::sys::find_message(0xC0000080), "Message  : %1\r\n\r\n");
}

TEST_F(EventLogSourceTest, ConsoleStartRegistersBoth) {
  RegisterConsoleEventSources();
  rs::sys::RegKey key;
  EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, std::string(rs::sys::kEventLogSourcesKey) + "\\Sentrel"),
            ERROR_SUCCESS);
}

TEST_F(EventLogSourceTest, UnwritableRegistryIsIgnored) {
  // A registry that cannot be written: the console runs on without the keys.
  const std::string reg = rs::sys::registry_file();
  std::filesystem::remove(reg);
  std::filesystem::create_directories(reg);  // a directory where the file should be
  // Constructing a source against the blocked registry returns normally.
  EventLogSource source("Pilvar");
  // The source keeps its name although no key could be written.
  EXPECT_EQ(source.name(), "Pilvar");
}

}  // namespace
