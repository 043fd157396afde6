// The drive test of the console's local layer and raidserver: a worker thread writes a
// pattern to 4096 units of eight blocks within the first 32768 blocks of a drive, reads each
// back and compares it, while the layer answers its progress and takes an abort request. The
// test overwrites the drive's data in the units it visits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

#include "adapter/passthru_commands.h"

inline constexpr std::uint8_t DRIVE_TEST_NONE = 0xFF;  // no test, failed or aborted
inline constexpr std::uint8_t DRIVE_TEST_DONE = 100;
inline constexpr std::uint8_t DRIVE_TEST_SEQUENTIAL = 2;
inline constexpr int DRIVE_TEST_STEPS = 4096;
inline constexpr std::uint32_t DRIVE_TEST_BYTES = 4096;  // eight blocks per step
inline constexpr std::uint32_t DRIVE_TEST_PAUSE_MS = 10;

// Progress and abort request of each drive, by adapter, channel and target.
class DriveTestTable {
 public:
  DriveTestTable(int adapters, int channels, int targets);
  // Every drive: no test, no abort request.
  void Reset();
  bool InRange(int adapter, int channel, int target) const;
  // Only for drives InRange.
  std::atomic<std::uint8_t>& Progress(int adapter, int channel, int target);
  std::atomic<std::uint8_t>& Abort(int adapter, int channel, int target);
  // A worker counts from before its thread starts to its end.
  void WorkerStarting();
  void WorkerEnded();
  // Asks every running test to stop and waits for their workers (a step each at most): a
  // worker must not outlive the handles and tables it uses.
  void EndAll();

 private:
  struct Drive {
    std::atomic<std::uint8_t> progress{DRIVE_TEST_NONE};
    std::atomic<std::uint8_t> abort{0};
  };
  int adapters_, channels_, targets_;
  std::unique_ptr<Drive[]> drives_;
  std::mutex workers_lock_;
  std::condition_variable workers_ended_;
  int workers_ = 0;
};

// The steps of the test: word k of a unit's 1024 little-endian words is block + k.
void FillTestPattern(std::uint8_t* data, std::uint32_t block);
// True when any word differs from the pattern.
bool CheckTestPattern(const std::uint8_t* data, std::uint32_t block);
// The next unit: 255 once `done` reaches 4096; mode 2 the next in order, else a pseudo-random
// one below 4096; then 0.
int NextTestBlock(std::uint8_t mode, std::int64_t* block, int done, std::mt19937& random);
std::uint8_t TestProgressValue(int done);

struct DriveTestRun {
  DriveTestTable* table = nullptr;
  int adapter = 0;
  std::uint8_t mode = DRIVE_TEST_SEQUENTIAL;
  PassthruDevice device;  // also names the drive's table entry
  // Sends the buffer as mailbox opcode 3 with this data length on the adapter.
  std::function<int(IoctlBuffer& buffer, std::uint32_t mailbox_length)> send;
  // A failed step, with the caption of the console's box ("Write Error", "Read Error",
  // "Diag Data Mismatch Detected").
  std::function<void(const char* caption)> failed;
};

// The worker: runs the test to its end, its failure or its abort.
void RunDriveTest(const DriveTestRun& run);

// The layer's commands TRC_DRIVE_TEST_START, TRC_DRIVE_TEST_PROGRESS and TRC_DRIVE_TEST_ABORT
// for the run's drive, which the layer has checked against its limits. The start refuses
// while a test runs, reads the drive's capacity first and then runs the worker in a thread
// of its own ("Sync Thread Error" when it cannot start). The progress goes to out[0]. Each
// answers the status and sets *datasz.
int DriveTestCommand(std::uint8_t opcode, const DriveTestRun& run, std::uint8_t* out,
                     std::uint32_t* datasz);
