// Gateway plug-ins and the IDE adapter library in process: which registry entries load,
// which plug-in serves an adapter byte, the poll ticks, and libraries without their exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "adapter/trc.h"
#include "raidserver/gateway_plugins.h"
#include "raidserver/ide_bridge.h"
#include "raidserver/server_log.h"
#include "tests/raidserver/plugin_test_root.h"

namespace srvtest {
namespace {

std::string Answer(const std::vector<std::uint8_t>& data, std::uint32_t datasz) {
  return std::string(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), datasz));
}

int PollCount(const char* library) {
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  auto count = reinterpret_cast<int (*)()>(::dlsym(handle, "fake_poll_count"));
  const int polls = count != nullptr ? count() : -1;
  ::dlclose(handle);
  return polls;
}

// Plug-ins load once per process and stay loaded: a test of their loading runs in a process of
// its own (a fork of this one), where the loading starts afresh and what it loads goes with it.
void InOwnProcess(const std::function<void()>& body) {
  EXPECT_EXIT(
      {
        body();
        std::fflush(stdout);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RaidserverGatewayPlugins, RegistryEntriesServingAndPolling) {
  InOwnProcess([] {
    TempRoot root;
    AddServerMessageTable();
    // Enumerated in name order: "a-first" and "b-second" claim the same adapter byte.
    AddGatewayPlugin("a-first", FAKE_GATEWAY_A, 7, 5);
    AddGatewayPlugin("b-second", FAKE_GATEWAY_B, 7, 0);
    AddGatewayPlugin("c-no-poll-value", FAKE_GATEWAY_A, 8, -1);
    AddGatewayPlugin("d-text-client-id", FAKE_GATEWAY_A, 9, 1, true);
    AddGatewayPlugin("e-missing-library", root.path() + "/System32/none.dll", 10, 1);
    AddGatewayPlugin("f-without-exports", FAKE_IDEBRIDGE, 11, 1);
    EXPECT_EQ(LoadGatewayPlugins(), 2);

    struct Case {
      std::uint8_t adapter;
      int status;
      std::string answer;
    };
    const Case cases[] = {
        {7, TRC_ST_OK, "B value=4660 p=1,2,3 max=64 in=3"},  // the one enumerated last
        {8, TRC_ST_NO_GATEWAY, ""},
        {9, TRC_ST_NO_GATEWAY, ""},
        {10, TRC_ST_NO_GATEWAY, ""},
        {11, TRC_ST_NO_GATEWAY, ""},
        {12, TRC_ST_NO_GATEWAY, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(static_cast<int>(c.adapter));
      std::vector<std::uint8_t> data(TRC_MAX_FRAME_DATA, 0);
      std::uint32_t datasz = 3;
      const std::uint32_t cmd = 0x12340000u | (static_cast<std::uint32_t>(c.adapter) << 8) | TRC_GATEWAY_CMD;
      EXPECT_EQ(GatewayExecCmd(cmd, 1, 2, 3, 64, &datasz, data.data(), TRC_MAX_FRAME_DATA), c.status);
      EXPECT_EQ(Answer(data, datasz), c.answer);
      if (c.status != TRC_ST_OK) {
        EXPECT_EQ(datasz, 0u);
      }
    }

    // A plug-in that claims more than the data area holds is cut to it.
    std::vector<std::uint8_t> data(TRC_MAX_FRAME_DATA, 0);
    std::uint32_t datasz = 0;
    EXPECT_EQ(GatewayExecCmd(0x07FD, -1, 0, 0, 0, &datasz, data.data(), TRC_MAX_FRAME_DATA), 0);
    EXPECT_EQ(datasz, TRC_MAX_FRAME_DATA);

    // Poll 5: ticks 0, 5 and 10 of eleven; Poll 0: never.
    for (int tick = 0; tick < 11; ++tick) GatewayPollTick();
    EXPECT_EQ(PollCount(FAKE_GATEWAY_A), 3);
    EXPECT_EQ(PollCount(FAKE_GATEWAY_B), 0);

    bool reported = false;
    for (const ServerEvent& e : ServerEvents(root.path())) {
      if (e.type == "Warning" && e.text.find("f-without-exports") != std::string::npos &&
          e.text.find("RemoteExecCmd") != std::string::npos) {
        reported = true;
      }
    }
    EXPECT_TRUE(reported) << "a library without RemoteExecCmd is skipped with a warning";
  });
}

TEST(RaidserverGatewayPlugins, NoRegistryKeyMeansNoPlugins) {
  InOwnProcess([] {
    TempRoot root;
    EXPECT_EQ(LoadGatewayPlugins(), 0);
    std::vector<std::uint8_t> data(16);
    std::uint32_t datasz = 4;
    EXPECT_EQ(GatewayExecCmd(0x00FD, 0, 0, 0, 16, &datasz, data.data(), 16), TRC_ST_NO_GATEWAY);
    EXPECT_EQ(datasz, 0u);
    GatewayPollTick();  // nothing to poll, nothing happens
  });
}

TEST(RaidserverIdeBridge, CountHostExecAndClose) {
  TempRoot root;
  CopyFile(FAKE_IDEBRIDGE, root.path() + "/System32/idebridge.dll");
  std::ofstream(root.path() + "/fake_ide_adapters") << 3;
  EXPECT_EQ(LoadIdeAdapterDll(), 3);

  std::vector<std::uint8_t> data(TRC_MAX_FRAME_DATA, 0);
  std::uint32_t datasz = 0;
  EXPECT_EQ(IdeHostExec(0x0205, 0, 0, 0, 152, &datasz, data.data(), TRC_MAX_FRAME_DATA), 0);
  EXPECT_EQ(Answer(data, datasz), "IDE adapter 2 opcode 5");
  EXPECT_EQ(IdeHostExec(0x0205, 0x7FFFFFFF, 0, 0, 0, &datasz, data.data(), TRC_MAX_FRAME_DATA), 0);
  EXPECT_EQ(datasz, TRC_MAX_FRAME_DATA) << "an oversized answer is cut to the data area";

  CloseIdeAdapterDll();
  EXPECT_TRUE(std::filesystem::exists(root.path() + "/fake_ide_closed"));
  datasz = 8;
  EXPECT_EQ(IdeHostExec(0x0205, 0, 0, 0, 0, &datasz, data.data(), TRC_MAX_FRAME_DATA),
            TRC_ST_FAILED) << "an unloaded library answers 255";
  EXPECT_EQ(datasz, 0u);
}

TEST(RaidserverIdeBridge, LibraryWithoutItsExportsServesNoAdapters) {
  struct Case {
    const char* library;  // copied in as idebridge.dll, or null for none
    const char* missing;  // the export the warning names, or null for no warning
  };
  const Case cases[] = {
      {nullptr, nullptr},
      {FAKE_GATEWAY_A, "fnGetNoOfIDEAdapters"},  // a gateway plug-in is no IDE library
      {FAKE_IDEBRIDGE_NO_HOST_EXEC, "host_exec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library != nullptr ? c.library : "none");
    TempRoot root;
    AddServerMessageTable();
    if (c.library != nullptr) CopyFile(c.library, root.path() + "/System32/idebridge.dll");
    EXPECT_EQ(LoadIdeAdapterDll(), 0);
    std::vector<std::uint8_t> data(16);
    std::uint32_t datasz = 4;
    EXPECT_EQ(IdeHostExec(0x0005, 0, 0, 0, 16, &datasz, data.data(), 16), TRC_ST_FAILED);
    EXPECT_EQ(datasz, 0u);
    int warnings = 0;
    for (const ServerEvent& e : ServerEvents(root.path())) {
      if (e.type == "Warning" && c.missing != nullptr &&
          e.text.find(std::string("has no ") + c.missing) != std::string::npos) {
        ++warnings;
      }
    }
    EXPECT_EQ(warnings, c.missing != nullptr ? 1 : 0);
    CloseIdeAdapterDll();
  }
}

}  // namespace
}  // namespace srvtest
