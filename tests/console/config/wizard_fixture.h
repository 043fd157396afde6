// A wizard engine over an adapter model of free disks (channel, target, MB), for the
// planning tests and the plans written to an emulated adapter.
#pragma once

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <tuple>

#include "adapter/password_file.h"
#include "adapter/password_record.h"
#include "adapter/trc_opcodes.h"
#include "console/access/config_records.h"
#include "console/access/console_routes.h"
#include "console/access/engine_services.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/request_queue.h"
#include "console/config/wizard_engine.h"
#include "emulator/cli.h"
#include "tests/console/config/config_fixture.h"
#include "tests/support/machine_root.h"
#include "tests/console/config/model_image.h"

namespace configtest {

using Disk = std::tuple<int, int, std::uint32_t>;  // channel, target, size in MB

// Each test builds an adapter model from an image, gets a fresh WizardEngine over it, drives the
// engine's planning calls and can then prove the result on an emulated adapter. The engine is
// replaced on every Open, so one test may reopen many times in a loop.
class WizardTest : public ModelTest {
 protected:
  // The model of an adapter with the given free disks and no configuration; 8-LD firmware
  // (span format 4 or 8) when `eight`.
  void Open(std::initializer_list<Disk> disks, bool eight = false, int span_format = 8,
            WizardMode mode = WIZARD_CUSTOM) {
    // Adapter8LdFlags and the span format are globals for adapter 0 that the engine reads. They
    // are set before the image is loaded. Without `eight` the span format is always 8.
    Adapter8LdFlags[0] = eight ? 1 : 0;
    SetSpanFormat(0, eight ? span_format : 8);
    auto image = FreshImage();
    // Sizes are given in MB and stored in blocks, so {0, 1, 1000} becomes a 1000 MB disk at
    // channel 0, target 1.
    for (const auto& [c, t, mb] : disks) AddDisk(*image, {c, t}, mb * BLOCKS_PER_MB);
    load_image(model, *image);
    engine = std::make_unique<WizardEngine>(mode);
    engine->LoadFromModel(model);
  }
  // A new array of the given drives, closed.
  int Array(std::initializer_list<Drive> drives) {
    // The new array's number is the table's current count. Every drive must be accepted (1), and
    // the array is then closed with EndArray, whose result is returned.
    const int a = static_cast<int>(engine->table().count);
    for (const Drive& d : drives) EXPECT_EQ(engine->AddDriveToArray(a, d.first, d.second), 1) << d.first << ":" << d.second;
    return engine->EndArray();
  }
  // `first` is reset to NO_ARRAY and `last` to 0 before every plan. The return is what the tests
  // compare with a logical drive number: 0 on an empty adapter, 2 after two existing drives, and
  // -1 when refused.
  int Plan(int* level, std::uint32_t* mb, int* first, int* last) {
    *first = NO_ARRAY, *last = 0;
    return engine->PlanLogicalDrive(level, mb, first, last);
  }

  // Finalises the plan, writes it through the request engine to an emulated adapter with the
  // plan's disks and reads it back: the adapter must hold what was planned.
  void ExpectAdapterTakesIt() {
    engine->Finalize();
    // `eight` picks both the adapter class written to the topology and, further down, the write
    // and read opcodes.
    const bool eight = Adapter8LdFlags[0] != 0;
    rs::test::MachineRoot root("wizard-plan");
    rs::test::ScopedSystemRoot entered(root.path());
    std::ostringstream topology;
    // int{} makes the channel count print as a number.
    topology << "adapter class=" << (eight ? 8 : 40) << " channels=" << int{ChannelCount};
    if (eight) topology << " span-format=" << GetSpanFormat(0);
    topology << "\n";
    // Every disk of the planned image, over each channel and its 16 targets, becomes a disk of the
    // emulated adapter, so the emulated adapter holds every disk the plan uses.
    for (int c = 0; c < ChannelCount; ++c) {
      for (int t = 0; t < 16; ++t) {
        const DeviceRecord& d = device_of(engine->image(), c, t);
        if (d.type == DEV_TYPE_DISK) topology << "disk " << c << " " << t << " size=" << d.size_blocks / BLOCKS_PER_MB + 8 << "M\n";
      }
    }
    std::ofstream(root.path() + "/topology.txt") << topology.str();
    std::ostringstream out, err;
    // The adapter must be created from the topology before any request is posted to it.
    ASSERT_EQ(rs::emu::run_emulator_cli(root.path(), {"create", "--topology", root.path() + "/topology.txt"}, out, err), 0)
        << err.str();
    // The password written here is the one the check request sends below, so that check can
    // succeed.
    ASSERT_EQ(write_admin_password("plan"), RaidpassWrite::ok);
    ConsoleRoutes routes;
    set_route_selector(&routes);
    install_config_converters();
    EngineServices services;
    set_engine_services(&services);
    RequestQueue queue;
    // Each request's status is read right after post_request returns. The block starts as
    // REQUEST_PENDING, so a request that has not finished by then shows as pending and fails the
    // checks.
    const auto run = [&queue](int code, void* data, int param = 0) {
      RequestBlock block;
      block.data = data;
      block.status = REQUEST_PENDING;
      queue.post_request(code, param, store_request_status, &block);
      return block.status;
    };
    std::int32_t session = 0;
    PasswordRecord password{};
    std::strcpy(password.user, PASSWORD_USER_NAME);
    std::strcpy(password.password, "plan");
    scramble_password(password.password);
    // The order is: open a session, pass the password check, then write the image and read it back
    // into a fresh image.
    const int opened = run(34, &session);
    const int checked = run(79, &password);
    PollState = POLL_BUSY;
    // The 8-LD adapter writes with 2 and reads with 1; the 40-LD adapter writes with 87 and reads
    // with 86.
    const int written = run(eight ? 2 : 87, &engine->image());
    auto again = FreshImage();
    const int read = run(eight ? 1 : 86, again.get());
    // The globals are torn down before the ASSERTs, because a failing ASSERT returns from the
    // method and would otherwise leave them installed for the next test.
    CloseLocalLayer();
    set_engine_services(nullptr);
    set_route_selector(nullptr);
    set_config_converters(nullptr);
    ASSERT_EQ(opened, TRC_ST_OK);
    ASSERT_EQ(checked, TRC_ST_OK);
    ASSERT_EQ(written, TRC_ST_OK);
    ASSERT_EQ(read, TRC_ST_OK);
    const ConfigImage& plan = engine->image();
    ASSERT_EQ(again->ld_count, plan.ld_count);
    // Only the first ld_count records are compared byte for byte. For disks, only the state and
    // the logical drive each is dedicated to are compared.
    EXPECT_EQ(std::memcmp(again->ld, plan.ld, plan.ld_count * sizeof(LdRecord)), 0);
    for (int c = 0; c < ChannelCount; ++c) {
      for (int t = 0; t < 16; ++t) {
        if (device_of(plan, c, t).type != DEV_TYPE_DISK) continue;
        EXPECT_EQ(device_of(*again, c, t).state, device_of(plan, c, t).state) << c << ":" << t;
        EXPECT_EQ(device_of(*again, c, t).dedicated_ld, device_of(plan, c, t).dedicated_ld) << c << ":" << t;
      }
    }
  }

  AdapterModel model;
  std::unique_ptr<WizardEngine> engine;
};

}  // namespace configtest
