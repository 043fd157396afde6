// raidsuite svc install: the entries RAID_SERVER and ROLL_KEEPER of a machine made with
// raidsuite machine init, so that svc boot starts the registration server and the RAID
// server, and the RAID server registers with it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/system/process.h"
#include "tests/raidserver/service_machine.h"
#include "tests/support/program_end.h"
#include "tests/support/test_addresses.h"
#include "tests/support/tool_run.h"

namespace srvtest {
namespace {

using rs::test::ToolRun;

ToolRun Raidsuite(const std::string& root, const std::string& args) {
  return rs::test::run_raidsuite(root, args);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}


TEST(RaidserverSvcInstall, BootStartsTheRegistrationServerAndTheRaidServer) {
  rs::test::MachineRoot dir("raidserver-svc");
  const std::string root = dir.path() + "/india";
  ASSERT_EQ(Raidsuite(root, "machine init " + root +
                                " --host INDIA --address " + rs::test::test_address("raidserver_service.INDIA").text() +
                                " --clock-scale 60").code, 0);
  ASSERT_EQ(Raidsuite(root, "emu create --preset 8ld").code, 0);
  // The machine is its own registration server.
  std::ofstream(root + "/System32/drivers/etc/rollkeep.dat") << "INDIA\n";

  ToolRun install = Raidsuite(root, "svc install");
  ASSERT_EQ(install.code, 0) << install.out;
  EXPECT_TRUE(Contains(install.out, "RAID_SERVER: installed")) << install.out;
  EXPECT_TRUE(Contains(install.out, "ROLL_KEEPER: installed")) << install.out;
  install = Raidsuite(root, "svc install raid_server");
  EXPECT_EQ(install.code, 0);
  EXPECT_TRUE(Contains(install.out, "RAID_SERVER: already installed")) << install.out;
  EXPECT_EQ(Raidsuite(root, "svc install CACHEDEVICE").code, 2);

  const ToolRun query = Raidsuite(root, "svc query RAID_SERVER");
  EXPECT_TRUE(Contains(query.out, "AUTO_START")) << query.out;
  EXPECT_TRUE(Contains(query.out, "%SystemRoot%\\System32\\raidserver.exe")) << query.out;

  const ToolRun boot = Raidsuite(root, "svc boot");
  ASSERT_EQ(boot.code, 0) << boot.out;
  EXPECT_TRUE(Contains(boot.out, "RAID_SERVER: RUNNING")) << boot.out;
  EXPECT_TRUE(Contains(boot.out, "ROLL_KEEPER: RUNNING")) << boot.out;

  // Booted in name order, the RAID server may come up before the registration server; its
  // renewal (every 3 s at this clock scale) registers it all the same.
  ::setenv("SystemRoot", root.c_str(), 1);
  EXPECT_TRUE(Eventually([&] {
    rs::sys::run_process(std::string(RAIDSUITE_BIN_DIR) + "/roll_call", {"3", "hostname"}, std::chrono::minutes(1));
    std::ifstream list(root + "/System32/drivers/etc/servlist.dat");
    std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    return Contains(text, "INDIA (Windows NT");
  }));

  for (const char* name : {"RAID_SERVER", "ROLL_KEEPER"}) {
    const ToolRun stop = Raidsuite(root, std::string("svc stop ") + name);
    EXPECT_EQ(stop.code, 0) << stop.out;
    EXPECT_TRUE(rs::test::ended_cleanly(rs::test::service_end(root, name), std::nullopt));
  }
}

TEST(RaidserverSvcInstall, RootWithoutThePrograms) {
  rs::test::MachineRoot machine("raidserver-svc");  // a machine whose System32 holds no program
  const std::string& root = machine.path();
  const ToolRun install = Raidsuite(root, "svc install ROLL_KEEPER");
  EXPECT_EQ(install.code, 1);
  EXPECT_TRUE(Contains(install.out, "roll_keep is missing")) << install.out;
  EXPECT_TRUE(Contains(Raidsuite(root, "svc list").out, "NAME")) << "the manager still works";
  EXPECT_FALSE(Contains(Raidsuite(root, "svc list").out, "ROLL_KEEPER"));
}

}  // namespace
}  // namespace srvtest
