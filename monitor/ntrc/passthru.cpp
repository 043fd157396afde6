// Pass-through commands to drives, the worker threads of the long drive commands and the
// drive test.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "adapter/trc.h"
#include "monitor/ntrc/cmd_tables.h"
#include "monitor/ntrc/library.h"
#include "monitor/ntrc/library_state.h"
#include "platform/driver/device.h"
#include "platform/system/clock.h"

namespace monitor::ntrc {

using detail::State;

namespace {

// Each drive test runs this many steps, and each step writes and then reads one group of 8
// sectors. Progress after a step is (step + 1) * 100 / 4096, so step 40 gives 1 and only the last
// step gives 100.
constexpr int kDriveTestSteps = 4096;
constexpr std::uint32_t kDriveTestBytes = 4096;

// Moved by value into a detached thread. `buffer` shares the caller's command buffer, so that
// buffer stays alive after the call that started the thread has returned.
struct WorkerRecord {
  int adapter = 0;
  std::uint8_t opcode = 0;
  std::uint8_t mode = 0;  // drive test: 2 sequential blocks, else random ones
  std::uint32_t last_block = 0;
  int channel = 0;
  int target = 0;
  std::uint8_t extra = 0;
  CmdBuffer buffer;
};

detail::AdapterRow& Row(int adapter) { return State().adapters[adapter]; }

WorkerEntry& Entry(int adapter, int channel, int target) {
  // The index channel * 16 + target fills the 64 entries only for channel 0 to 3 and target 0 to
  // 15. Callers check these ranges before they get here.
  return State().workers[adapter][channel * 16 + target];
}

// The pass-through block at offset 36 for one drive, addressed by the adapter's class.
PassthruBlock* PrepareBlock(int adapter, int channel, int target, const CmdBuffer& buffer) {
  // Clears the whole block first, so fields that one command sets do not carry into the next.
  // Class 40 addresses the drive on channel 0 with a flat target number, so channel 2, target 5
  // becomes target 37.
  auto* block = reinterpret_cast<PassthruBlock*>(buffer->data() + MIOCTL_INFO_SIZE);
  std::memset(block, 0, sizeof *block);
  // This is the base value of the flags. Commands that bring data back from the drive add 1, and
  // the long commands add 4.
  block->flags = 8;
  if (Row(adapter).fw_class == 40) {
    block->channel = 0;
    block->target = static_cast<std::uint8_t>(channel * 16 + target);
  } else {
    block->channel = static_cast<std::uint8_t>(channel);
    block->target = static_cast<std::uint8_t>(target);
  }
  block->sense_length = 32;
  block->scsi_status = PASSTHRU_SCSI_STATUS_PRESET;
  block->data_address = PASSTHRU_DATA_OFFSET;  // the adapter finds the data at offset 96
  return block;
}

int SendPassThru(HANDLE device, std::uint32_t transfer, std::uint8_t* buffer) {
  const std::uint8_t none[6] = {};
  // The length the driver gets covers the pass-through block plus the data transfer. No mailbox
  // parameters are used.
  return IssueMailboxCmd(device, TRC_PASSTHRU, none, PASSTHRU_BLOCK_SIZE + transfer, buffer);
}

void PutBlockAddress(std::uint8_t* cdb, std::uint32_t lba, std::uint16_t sectors) {
  // Writes the READ(10)/WRITE(10) layout, big-endian: the LBA goes in bytes 2 to 5 and the sector
  // count in bytes 7 and 8. For example, LBA 24 with 8 sectors gives cdb[5] = 0x18 and cdb[8] = 8.
  cdb[2] = static_cast<std::uint8_t>(lba >> 24);
  cdb[3] = static_cast<std::uint8_t>(lba >> 16);
  cdb[4] = static_cast<std::uint8_t>(lba >> 8);
  cdb[5] = static_cast<std::uint8_t>(lba);
  cdb[7] = static_cast<std::uint8_t>(sectors >> 8);
  cdb[8] = static_cast<std::uint8_t>(sectors);
}

void SetTestProgress(const WorkerRecord& r, std::uint8_t progress) {
  // Takes the lock because the worker thread writes this entry while DriveTestCommand reads it
  // from the caller's thread.
  std::lock_guard<std::mutex> lock(State().workers_mutex);
  Entry(r.adapter, r.channel, r.target).test_progress = progress;
}

bool TestAborted(const WorkerRecord& r) {
  std::lock_guard<std::mutex> lock(State().workers_mutex);
  return Entry(r.adapter, r.channel, r.target).test_abort != 0;
}

// WRITE(10) and READ(10) of 8 sectors per step, the read data compared with the written.
void RunDriveTest(HANDLE device, WorkerRecord& r) {
  // One buffer for every command, cleared before each: a read that brings no data must not
  // find the written pattern still there.
  auto io = std::make_shared<std::vector<std::uint8_t>>(PASSTHRU_DATA_OFFSET + kDriveTestBytes);
  std::mt19937 random(std::random_device{}());
  // Random blocks are drawn from [0, span). For last_block 1000, span is 1001; for last_block 0,
  // every step uses block 0. In mode 2 the block simply counts up by one per step.
  const std::uint32_t span = std::min<std::uint32_t>(kDriveTestSteps, r.last_block + 1);
  std::uint32_t block = 0;
  for (int step = 0; step < kDriveTestSteps; ++step) {
    // Step 0 always starts at block 0.
    if (step > 0) block = r.mode == 2 ? block + 1 : random() % span;
    std::vector<std::uint32_t> pattern(kDriveTestBytes / 4);
    // The pattern's words are block + k, so each block gets different data. Block 5 holds 5, 6, 7,
    // and so on, which means a read from the wrong place fails the compare.
    for (std::uint32_t k = 0; k < pattern.size(); ++k) pattern[k] = block + k;
    // Each step writes the pattern (0x2A) and then reads it back (0x28).
    for (std::uint8_t cdb_opcode : {std::uint8_t{0x2A}, std::uint8_t{0x28}}) {
      // The abort flag is checked before every command. A progress of 255 marks the test as ended
      // without success.
      if (TestAborted(r)) return SetTestProgress(r, 255);
      Sleep(10);
      std::fill(io->begin(), io->end(), 0);
      PassthruBlock* blk = PrepareBlock(r.adapter, r.channel, r.target, io);
      blk->flags += cdb_opcode == 0x28 ? 1 : 0;
      blk->cdb_length = 10;
      blk->cdb[0] = cdb_opcode;
      // Test blocks are counted in units of 8 sectors, so block 3 starts at LBA 24.
      PutBlockAddress(blk->cdb, block * 8, 8);
      blk->data_length = kDriveTestBytes;
      if (cdb_opcode == 0x2A) {
        std::memcpy(io->data() + PASSTHRU_DATA_OFFSET, pattern.data(), kDriveTestBytes);
      }
      // Any status other than OK ends the test with progress 255.
      if (SendPassThru(device, kDriveTestBytes, io->data()) != TRC_ST_OK) {
        return SetTestProgress(r, 255);
      }
      if (cdb_opcode == 0x28) {
        if (TestAborted(r)) return SetTestProgress(r, 255);
        if (std::memcmp(io->data() + PASSTHRU_DATA_OFFSET, pattern.data(), kDriveTestBytes) != 0) {
          return SetTestProgress(r, 255);
        }
      }
    }
    SetTestProgress(r, static_cast<std::uint8_t>((step + 1) * 100 / kDriveTestSteps));
  }
  // An abort that arrives after the last step still turns the final 100 into 255.
  if (TestAborted(r)) SetTestProgress(r, 255);
}

void CmdWorkerThread(WorkerRecord r) {
  switch (r.opcode) {
    case TRC_SCSI_FORMAT: case TRC_SCSI_ERASE: case TRC_SCSI_REZERO: case TRC_SCSI_START_STOP: {
      // Opens its own device from the adapter's device name instead of sharing the row's handle.
      // The status it gets is stored as a byte in the drive's entry, under the lock.
      rs::driver::Device device(Row(r.adapter).device_name);
      const int status = SendPassThru(device.get(), 0, r.buffer->data());
      std::lock_guard<std::mutex> lock(State().workers_mutex);
      WorkerEntry& entry = Entry(r.adapter, r.channel, r.target);
      entry.status = static_cast<std::uint8_t>(status);
      entry.extra = r.extra;
      break;
    }
    case TRC_DRIVE_TEST_START: {
      rs::driver::Device device(Row(r.adapter).device_name);
      RunDriveTest(device.get(), r);
      break;
    }
    default:
      // Only the four long commands and the drive test start are expected here.
      std::printf("\nntrc_unknthread");
      std::fflush(stdout);
      break;
  }
}

bool StartWorker(WorkerRecord record) {
  try {
    // A failure to create the thread surfaces as std::system_error and becomes false. The thread
    // is detached, and its result is found only through the worker entry.
    std::thread(CmdWorkerThread, std::move(record)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

int ExecPassThruCmd(int adapter, std::uint8_t extra, std::uint8_t mode, int channel, int target,
                    std::uint8_t opcode, std::uint32_t* data_length, const CmdBuffer& buffer,
                    std::int32_t /*parameter*/) {
  // Rejects channels outside 0 to 3 and targets outside 0 to 15 before any entry index or block
  // field is built from them.
  if (channel < 0 || channel >= 4 || target < 0 || target >= 16) {
    *data_length = 0;
    return TRC_ST_FAILED;
  }
  PassthruBlock* block = PrepareBlock(adapter, channel, target, buffer);
  const int fw_class = Row(adapter).fw_class;
  // A negative length from DataLen is clamped to a transfer of 0. `answer` is the length reported
  // back to the caller on success.
  const auto transfer = static_cast<std::uint32_t>(std::max(0, DataLen(opcode, 0, fw_class)));
  std::uint32_t answer = 0;
  switch (opcode) {
    case TRC_SCSI_INQUIRY:
      block->flags += 1;
      block->cdb_length = 6;
      block->cdb[0] = 0x12;
      // INQUIRY with an allocation length of 54, which matches the 54-byte data area.
      block->cdb[4] = 54;
      block->data_length = 54;
      answer = 54;
      break;
    case TRC_SCSI_READ_CAPACITY:
      block->flags += 1;
      block->cdb_length = 10;
      block->cdb[0] = 0x25;
      block->data_length = 8;
      answer = 8;
      break;
    case TRC_ENCL_SLOT_OPERATION:
    case TRC_MAKE_HOT_SPARE_PACKED:
      block->cdb_length = 10;
      // This is SCSI READ BUFFER with 100 bytes requested. cdb[2] is 0 for the slot operation and
      // 1 for the hot-spare one. The data area is cleared so that bytes the drive does not write
      // read as 0.
      block->cdb[0] = 0x3C;
      block->cdb[1] = 1;
      block->cdb[2] = opcode == TRC_ENCL_SLOT_OPERATION ? 0 : 1;
      block->cdb[8] = 100;
      block->data_length = 100;
      std::memset(buffer->data() + PASSTHRU_DATA_OFFSET, 0, 100);
      answer = 100;
      break;
    default: {  // FORMAT UNIT, 0x19, REZERO UNIT, START STOP UNIT: long commands
      block->flags += 4;
      block->cdb_length = 6;
      block->cdb[0] = opcode == TRC_SCSI_FORMAT ? 0x04
                      : opcode == TRC_SCSI_ERASE ? 0x19
                      : opcode == TRC_SCSI_REZERO ? 0x01
                                                  : 0x1B;
      block->data_length = 0;
      HANDLE device = Row(adapter).handle;
      *data_length = 0;
      // In sync mode the command runs here on the adapter's open handle, and its status is
      // returned directly.
      if (mode == TRC_CALL_MODE_SYNC) return SendPassThru(device, 0, buffer->data());
      WorkerRecord record;
      record.adapter = adapter;
      record.opcode = opcode;
      record.mode = 3;
      record.channel = channel;
      record.target = target;
      record.extra = extra;
      record.buffer = buffer;
      // Here OK means only that the thread started. The command's real status appears later in the
      // drive's WorkerEntry.
      return StartWorker(std::move(record)) ? TRC_ST_OK : TRC_ST_FAILED;
    }
  }
  const int status = SendPassThru(Row(adapter).handle, transfer, buffer->data());
  *data_length = status == TRC_ST_OK ? answer : 0;
  return status;
}

namespace detail {

// p1 is the channel and p2 the target. A progress value above 100 (255) means no test is running,
// or the last test did not end well.
int DriveTestCommand(int adapter, std::uint8_t opcode, std::uint8_t extra, std::int32_t p1,
                     std::int32_t p2, std::int32_t p3, std::uint32_t* data_length,
                     const CmdBuffer& buffer) {
  auto& state = State();
  *data_length = 0;
  if (p1 < 0 || p1 >= 4 || p2 < 0 || p2 >= 16) return TRC_ST_FAILED;
  if (opcode == TRC_DRIVE_TEST_PROGRESS) {
    std::lock_guard<std::mutex> lock(state.workers_mutex);
    const std::uint8_t progress = Entry(adapter, p1, p2).test_progress;
    (*buffer)[MIOCTL_INFO_SIZE] = progress;
    *data_length = 1;
    // The progress byte goes at the start of the data area.
    return progress > 100 ? TRC_ST_FAILED : TRC_ST_OK;
  }
  if (opcode == TRC_DRIVE_TEST_ABORT) {
    std::lock_guard<std::mutex> lock(state.workers_mutex);
    WorkerEntry& entry = Entry(adapter, p1, p2);
    // An abort with no test running fails. Otherwise the flag is set, and the worker sees it at
    // its next check.
    if (entry.test_progress > 100) {
      entry.test_progress = 255;
      return TRC_ST_FAILED;
    }
    entry.test_abort = 1;
    return TRC_ST_OK;
  }
  {
    std::lock_guard<std::mutex> lock(state.workers_mutex);
    WorkerEntry& entry = Entry(adapter, p1, p2);
    // A start is refused while a test runs (progress 0 to 99). Progress 100 or 255 lets it start.
    // Progress stays 255 if READ CAPACITY fails.
    if (entry.test_progress <= 99) return TRC_ST_FAILED;
    entry.test_progress = 255;
  }
  auto capacity = std::make_shared<std::vector<std::uint8_t>>(PASSTHRU_DATA_OFFSET + 8, 0);
  std::uint32_t length = 8;
  if (ExecPassThruCmd(adapter, extra, TRC_CALL_MODE_SYNC, p1, p2, TRC_SCSI_READ_CAPACITY, &length,
                      capacity, 0) != TRC_ST_OK) {
    return TRC_ST_FAILED;
  }
  const std::uint8_t* c = capacity->data() + PASSTHRU_DATA_OFFSET;
  const std::uint32_t last_lba = std::uint32_t{c[0]} << 24 | std::uint32_t{c[1]} << 16 |
                                 std::uint32_t{c[2]} << 8 | c[3];
  // The last LBA less 32 is rounded down to a multiple of 2048. For last LBA 1,000,000: 999,968
  // becomes 999,424, which divided by 8 gives 124,928, so last_block is 124,927.
  const std::uint32_t usable = (last_lba - 32) & ~std::uint32_t{0x7FF};
  WorkerRecord record;
  record.adapter = adapter;
  record.opcode = opcode;
  record.mode = static_cast<std::uint8_t>(p3);
  record.buffer = buffer;
  record.last_block = usable / 8 > 0 ? usable / 8 - 1 : 0;
  record.channel = p1;
  record.target = p2;
  record.extra = extra;
  {
    std::lock_guard<std::mutex> lock(state.workers_mutex);
    WorkerEntry& entry = Entry(adapter, p1, p2);
    // Progress and the abort flag are reset before the thread exists, so a progress query right
    // after the start reports 0 and the thread's first abort check sees 0.
    entry.test_progress = 0;
    entry.test_abort = 0;
  }
  if (!StartWorker(std::move(record))) {
    std::lock_guard<std::mutex> lock(state.workers_mutex);
    // If the thread could not be created, the drive returns to the "not running" progress.
    Entry(adapter, p1, p2).test_progress = 255;
    return TRC_ST_FAILED;
  }
  return TRC_ST_OK;
}

}  // namespace detail

}  // namespace monitor::ntrc
