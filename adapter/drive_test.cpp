/*
 * Keeps a progress byte and an abort flag for each drive in a flat table and runs the drive test.
 * DriveTestCommand dispatches start, progress and abort. A start reads the drive's capacity, sets
 * progress to 0 and detaches a worker thread that runs RunDriveTest. The worker writes one
 * 4096-byte unit per step through passthru WRITE(10) and READ(10) commands and reads it back,
 * moving progress from 0 to 100, or to 255 on failure or abort. The table counts live workers
 * under a mutex, so EndAll can raise every abort flag and block until that count returns to zero.
 */
#include "adapter/drive_test.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "adapter/trc_opcodes.h"
#include "platform/system/clock.h"

namespace {

constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kWrite10 = 0x2A;
// Units are numbered by step and the LBA is unit * 8, so unit 4095 starts at block 32760 and the
// test stays below block 32768.
constexpr std::uint32_t kBlocksPerUnit = 8;
// Length of the READ CAPACITY answer that the start reads before any worker runs.
constexpr std::uint32_t kCapacityLength = 8;

std::uint8_t Byte(std::uint64_t v) { return static_cast<std::uint8_t>(v); }

}  // namespace

// Allocates one Drive for each adapter, channel and target; each starts at progress 255 and abort
// 0 from the member initializers.
DriveTestTable::DriveTestTable(int adapters, int channels, int targets)
    : adapters_(adapters),
      channels_(channels),
      targets_(targets),
      drives_(std::make_unique<Drive[]>(static_cast<std::size_t>(adapters * channels * targets))) {}

void DriveTestTable::Reset() {
  for (int i = 0; i < adapters_ * channels_ * targets_; ++i) {
    drives_[i].progress = DRIVE_TEST_NONE;
    drives_[i].abort = 0;
  }
}

bool DriveTestTable::InRange(int adapter, int channel, int target) const {
  return adapter >= 0 && adapter < adapters_ && channel >= 0 && channel < channels_ &&
         target >= 0 && target < targets_;
}

std::atomic<std::uint8_t>& DriveTestTable::Progress(int adapter, int channel, int target) {
  // Row-major index: with 4 channels and 16 targets, adapter 1, channel 2, target 5 is entry
  // (1*4+2)*16+5 = 101. Nothing here bounds it, so callers check InRange first.
  return drives_[(adapter * channels_ + channel) * targets_ + target].progress;
}

std::atomic<std::uint8_t>& DriveTestTable::Abort(int adapter, int channel, int target) {
  return drives_[(adapter * channels_ + channel) * targets_ + target].abort;
}

void DriveTestTable::WorkerStarting() {
  std::lock_guard<std::mutex> hold(workers_lock_);
  ++workers_;
}

void DriveTestTable::WorkerEnded() {
  std::lock_guard<std::mutex> hold(workers_lock_);
  // Notifying while the lock is held means EndAll cannot miss the last worker's end between its
  // count check and its wait.
  if (--workers_ == 0) workers_ended_.notify_all();
}

void DriveTestTable::EndAll() {
  std::unique_lock<std::mutex> hold(workers_lock_);
  // With no worker running, the abort flags are left as they are.
  if (workers_ == 0) return;
  for (int i = 0; i < adapters_ * channels_ * targets_; ++i) drives_[i].abort = 1;
  workers_ended_.wait(hold, [this] { return workers_ == 0; });
}

void FillTestPattern(std::uint8_t* data, std::uint32_t block) {
  for (std::uint32_t k = 0; k < DRIVE_TEST_BYTES / 4; ++k) {
    // Example: unit 3 holds the words 3, 4, ... 1026, so data that comes back from another unit
    // does not match.
    const std::uint32_t word = block + k;
    std::memcpy(data + 4 * k, &word, sizeof word);
  }
}

bool CheckTestPattern(const std::uint8_t* data, std::uint32_t block) {
  for (std::uint32_t k = 0; k < DRIVE_TEST_BYTES / 4; ++k) {
    std::uint32_t word;
    std::memcpy(&word, data + 4 * k, sizeof word);
    // Stops at the first differing word. An all-zero buffer fails by word 1 at the latest, even
    // for unit 0.
    if (word != block + k) return true;
  }
  return false;
}

int NextTestBlock(std::uint8_t mode, std::int64_t* block, int done, std::mt19937& random) {
  // done counts completed steps, and reaching 4096 ends the loop in RunDriveTest. Sequential mode
  // starts from block -1, so it visits units 0 to 4095 once each; random mode may repeat or skip
  // units.
  if (done >= DRIVE_TEST_STEPS) return TRC_ST_FAILED;
  *block = mode == DRIVE_TEST_SEQUENTIAL ? *block + 1 : static_cast<std::int64_t>(random() % DRIVE_TEST_STEPS);
  return TRC_ST_OK;
}

// Integer percent: 41 steps give 4100/4096 = 1, and only all 4096 steps reach 100, which is
// DRIVE_TEST_DONE.
std::uint8_t TestProgressValue(int done) { return static_cast<std::uint8_t>(done * 100 / DRIVE_TEST_STEPS); }

void RunDriveTest(const DriveTestRun& run) {
  const PassthruDevice& d = run.device;
  std::atomic<std::uint8_t>& progress = run.table->Progress(run.adapter, d.channel, d.target);
  std::atomic<std::uint8_t>& abort = run.table->Abort(run.adapter, d.channel, d.target);
  IoctlBuffer buffer(PASSTHRU_BLOCK_SIZE + DRIVE_TEST_BYTES);
  PassthruContext ctx;
  ctx.buffer = &buffer;
  ctx.device = d;
  std::uint8_t* data = PassthruData(ctx);
  std::mt19937 random(std::random_device{}());
  // Starts at -1 so that the first sequential NextTestBlock yields unit 0.
  std::int64_t block = -1;
  int done = 0;
  auto step = [&](std::uint8_t scsi) {
    const std::uint64_t lba = static_cast<std::uint64_t>(block) * kBlocksPerUnit;
    // READ(10)/WRITE(10) CDB: opcode, flags, big-endian LBA, group, then a two-byte transfer
    // length of 8 blocks. Unit 3 gives LBA 24, so the LBA bytes are 0, 0, 0, 0x18.
    PreparePassthru(ctx, {scsi, 0, Byte(lba >> 24), Byte(lba >> 16), Byte(lba >> 8), Byte(lba), 0, 0,
                          Byte(kBlocksPerUnit), 0},
                    DRIVE_TEST_BYTES);
    // Each command waits 10 ms first, so a full run spends at least 4096 * 2 * 10 ms, about 82
    // seconds, in pauses.
    Sleep(DRIVE_TEST_PAUSE_MS);
    return run.send(buffer, PASSTHRU_BLOCK_SIZE + DRIVE_TEST_BYTES);
  };
  auto fail = [&](const char* caption) {
    run.failed(caption);
    // Progress 255 makes DriveTestProgress refuse and lets a new start go ahead.
    progress = DRIVE_TEST_NONE;
  };
  while (NextTestBlock(run.mode, &block, done, random) == TRC_ST_OK) {
    const auto unit = static_cast<std::uint32_t>(block);
    // The pattern is refilled before every write because the previous read left drive data in the
    // buffer.
    FillTestPattern(data, unit);
    // The abort flag is polled before each command, so an abort costs at most one command. An
    // aborted run ends with progress 255, not a partial percent.
    if (abort.load()) break;
    if (step(kWrite10) != TRC_ST_OK) return fail("Write Error");
    if (abort.load()) break;
    // A read that brings no data must not find the written pattern still there.
    std::memset(data, 0, DRIVE_TEST_BYTES);
    if (step(kRead10) != TRC_ST_OK) return fail("Read Error");
    if (abort.load()) break;
    if (CheckTestPattern(data, unit)) return fail("Diag Data Mismatch Detected");
    ++done;
    progress = TestProgressValue(done);
  }
  // A run that finished all steps keeps progress 100; only an abort resets it here.
  if (abort.load()) progress = DRIVE_TEST_NONE;
}

namespace {

int DriveTestStart(DriveTestTable& table, int adapter, int channel, int target,
                   const std::function<int()>& read_capacity,
                   const std::function<bool()>& start_worker, std::uint32_t* datasz) {
  *datasz = 0;
  if (!table.InRange(adapter, channel, target)) return TRC_ST_FAILED;
  std::atomic<std::uint8_t>& progress = table.Progress(adapter, channel, target);
  // Progress 0-99 means a worker is running. Both 100 (finished) and 255 (none, failed or aborted)
  // allow a new start.
  if (progress.load() < DRIVE_TEST_DONE) return TRC_ST_FAILED;  // a test runs
  // Reset to 255 first, so a failed capacity read leaves the drive idle rather than at its old
  // 100.
  progress = DRIVE_TEST_NONE;
  if (read_capacity() != TRC_ST_OK) return TRC_ST_FAILED;
  // Progress 0 and a cleared abort flag are set before the thread starts, so the worker cannot see
  // a leftover abort request from an earlier run.
  progress = 0;
  table.Abort(adapter, channel, target) = 0;
  if (!start_worker()) {
    progress = DRIVE_TEST_NONE;
    return TRC_ST_FAILED;
  }
  return TRC_ST_OK;
}

int DriveTestProgress(DriveTestTable& table, int adapter, int channel, int target,
                      std::uint8_t* out, std::uint32_t* datasz) {
  *datasz = 0;
  if (!table.InRange(adapter, channel, target)) return TRC_ST_FAILED;
  const std::uint8_t progress = table.Progress(adapter, channel, target).load();
  // Progress 255 answers a failed status with no data, so the caller cannot tell no test from a
  // failed or aborted one.
  if (progress > DRIVE_TEST_DONE) return TRC_ST_FAILED;
  out[0] = progress;
  *datasz = 1;
  return TRC_ST_OK;
}

int DriveTestAbort(DriveTestTable& table, int adapter, int channel, int target,
                   std::uint32_t* datasz) {
  *datasz = 0;
  if (!table.InRange(adapter, channel, target)) return TRC_ST_FAILED;
  // Only progress 255 is refused. A finished test (100) accepts the abort, and the next start
  // clears the flag.
  if (table.Progress(adapter, channel, target).load() > DRIVE_TEST_DONE) {
    table.Progress(adapter, channel, target) = DRIVE_TEST_NONE;
    return TRC_ST_FAILED;
  }
  table.Abort(adapter, channel, target) = 1;
  return TRC_ST_OK;
}

int ReadCapacityOf(const DriveTestRun& run) {
  IoctlBuffer buffer(PASSTHRU_BLOCK_SIZE + kCapacityLength);
  PassthruContext ctx;
  ctx.buffer = &buffer;
  ctx.device = run.device;
  ctx.mailbox_length = PASSTHRU_BLOCK_SIZE + kCapacityLength;
  // The capacity read uses its own buffer and throws away the answer length; only its status
  // decides the start.
  ctx.send = [&](std::uint32_t length) { return run.send(buffer, length); };
  std::uint32_t ignored = 0;
  return ReadCapacity(ctx, &ignored);
}

bool StartWorker(const DriveTestRun& run) {
  DriveTestTable& table = *run.table;
  table.WorkerStarting();
  try {
    // The thread owns a copy of the run, so the caller's DriveTestRun may go away once
    // DriveTestCommand returns.
    std::thread([own = run, &table]() mutable {
      RunDriveTest(own);
      own = DriveTestRun{};  // what the run holds goes before the table hears of the end
      table.WorkerEnded();
    }).detach();
  } catch (const std::system_error&) {
    table.WorkerEnded();
    run.failed("Sync Thread Error");
    return false;
  }
  return true;
}

}  // namespace

int DriveTestCommand(std::uint8_t opcode, const DriveTestRun& run, std::uint8_t* out,
                     std::uint32_t* datasz) {
  DriveTestTable& table = *run.table;
  const int channel = run.device.channel, target = run.device.target;
  if (opcode == TRC_DRIVE_TEST_PROGRESS) {
    return DriveTestProgress(table, run.adapter, channel, target, out, datasz);
  }
  if (opcode == TRC_DRIVE_TEST_ABORT) return DriveTestAbort(table, run.adapter, channel, target, datasz);
  // Any opcode other than progress and abort is taken as a start.
  return DriveTestStart(
      table, run.adapter, channel, target, [&] { return ReadCapacityOf(run); },
      [&] { return StartWorker(run); }, datasz);
}
