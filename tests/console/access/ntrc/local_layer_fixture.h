// A temporary machine root with emulated adapters, a manual clock and a notifier that
// records the layer's boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/password_file.h"
#include "adapter/trc.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/ntrc/notifier.h"
#include "emulator/cli.h"
#include "platform/system/clock.h"
#include "tests/support/machine_root.h"

// Keeps every box the layer raises instead of showing it. captions and texts grow together, so
// index i of both belongs to the same box, and an empty captions vector means no box was raised.
class RecordingNotifier : public LayerNotifier {
 public:
  void ShowBox(const std::string& caption, const std::string& text) override {
    captions.push_back(caption);
    texts.push_back(text);
  }
  std::vector<std::string> captions;
  std::vector<std::string> texts;
};

// SetUp installs the manual clock and the recording notifier before any layer call. TearDown
// closes the layer first and only then clears both, so work done while closing still sees them.
class LocalLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rs::sys::set_clock(&clock_);
    set_layer_notifier(&notifier_);
  }

  void TearDown() override {
    CloseLocalLayer();
    set_layer_notifier(nullptr);
    rs::sys::set_clock(nullptr);
  }

  // Creates the machine from topology text.
  void Machine(const std::string& topology) {
    const std::string path = root_.path() + "/topology.txt";
    // The temporary ofstream is flushed and closed at the end of this statement, before the
    // emulator reads the file.
    std::ofstream(path) << topology;
    ASSERT_EQ(Emu({"create", "--topology", path}), 0);
  }

  int Emu(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int rc = rs::emu::run_emulator_cli(root_.path(), args, out, err);
    // A failing emulator command becomes a test failure carrying its stderr, yet its code is still
    // returned so callers can ASSERT on it.
    if (rc != 0) ADD_FAILURE() << "raidemu " << args[0] << ": " << err.str();
    return rc;
  }

  // One call through exec_cmd with `data` as the caller's buffer (resized to hold maxdata).
  int Call(std::uint8_t opcode, int adapter, std::int32_t p1, std::int32_t p2, std::int32_t p3,
           std::uint32_t maxdata, std::vector<std::uint8_t>& data, std::uint32_t* datasz,
           std::uint8_t mode = 0) {
    // Grows the buffer to maxdata but never shrinks it, so a larger caller buffer keeps its tail
    // bytes for overrun checks.
    if (data.size() < maxdata) data.resize(maxdata);
    // The adapter is narrowed to one byte of the command word, and the command word's third field
    // is always 0 here.
    return exec_cmd(TrcCommandWord(opcode, static_cast<std::uint8_t>(adapter), 0, mode), p1, p2,
                    p3, maxdata, datasz, data.data());
  }

  // A call without data.
  int Simple(std::uint8_t opcode, int adapter = 0, std::int32_t p1 = 0, std::int32_t p2 = 0,
             std::int32_t p3 = 0) {
    std::vector<std::uint8_t> data;
    std::uint32_t datasz = 0;
    return Call(opcode, adapter, p1, p2, p3, 0, data, &datasz);
  }

  // Opens a view-only session; answers its index (or -status on failure).
  int OpenViewOnly() {
    std::vector<std::uint8_t> data(4);
    std::uint32_t datasz = 0;
    const int status = Call(TRC_OPEN_SESSION, 0, TRC_ACCESS_VIEW_ONLY, 0, 0, 4, data, &datasz);
    // A failure comes back negated, so it cannot be confused with an index, which is 0 or more.
    if (status != TRC_ST_OK) return -status;
    EXPECT_EQ(datasz, 4u);
    std::uint32_t index;
    std::memcpy(&index, data.data(), 4);
    return static_cast<int>(index);
  }

  int CheckPassword(const std::string& clear, std::int32_t entry = 0) {
    // The record is zeroed first, so the strncpy bounded to size - 1 always leaves a terminating
    // zero before scrambling.
    PasswordRecord rec{};
    std::strcpy(rec.user, PASSWORD_USER_NAME);
    std::strncpy(rec.password, clear.c_str(), sizeof(rec.password) - 1);
    scramble_password(rec.password);
    std::vector<std::uint8_t> data(sizeof(rec));
    std::memcpy(data.data(), &rec, sizeof(rec));
    // The record goes in as input through datasz, while maxdata stays 0 because no answer data is
    // expected.
    std::uint32_t datasz = sizeof(rec);
    return Call(TRC_CHECK_PASSWORD, 0, entry, 0, 0, 0, data, &datasz);
  }

  // Full access with the administrator password checked.
  void OpenFullChecked(const std::string& password = "secret") {
    // The order matters: the password file must exist before the check, and the check is made on
    // the full-access session opened just before it.
    ASSERT_EQ(write_admin_password(password.c_str()), RaidpassWrite::ok);
    ASSERT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
    ASSERT_EQ(CheckPassword(password), 0);
  }

  // One change poll of a session; `event` gets the answer when the status is 0.
  int Poll(int session, ChangeEvent* event, std::uint32_t* datasz, int adapter = 0) {
    std::vector<std::uint8_t> data(sizeof(ChangeEvent));
    const int status = Call(TRC_POLL_CHANGES, adapter, session, 0, 0, sizeof(ChangeEvent), data,
                            datasz);
    // The event is copied whatever the status, so callers read it only after checking that the
    // status is 0.
    std::memcpy(event, data.data(), sizeof(ChangeEvent));
    return status;
  }

  rs::test::MachineRoot root_{"ntrc_root"};
  rs::test::ScopedSystemRoot entered_{root_.path()};
  // Installed as the system clock in SetUp. Tests move it with advance() and read it with
  // tick_ms(), so idle limits and retry pauses are measured exactly.
  rs::sys::ManualClock clock_;
  RecordingNotifier notifier_;
};
