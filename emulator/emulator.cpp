/*
 * Carries out the emulator's calls against the machine held in a MachineStore, each inside
 * store_.update, which hands the Machine to a callback and reports in an error string when the
 * state cannot be used. miniport checks the caller's ioctl buffer, lets the first matching
 * injected fault replace or alter the answer, otherwise builds a Command for execute, and journals
 * the call when the machine's journal flag is set. Delays and long device commands are waited out
 * only after update has returned. Host disks are derived afresh on each call from the adapters or
 * the explicit host_disks list, so disk numbers follow the current state.
 */
#include "emulator/emulator.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "adapter/ioctl_buf.h"
#include "adapter/trc_opcodes.h"
#include "emulator/adapter_logic.h"
#include "emulator/block_store.h"
#include "emulator/text_tree.h"
#include "platform/system/clock.h"

namespace rs::emu {
namespace {

// Only these two opcodes carry a sub-opcode in p[0], so a fault's sub filter can never match any
// other opcode.
bool has_sub(uint8_t opcode) { return opcode == TRC_EXT_CMD || opcode == TRC_EXT2_CMD; }

// The first fault that matches the command; its count is used up here.
std::optional<Fault> take_fault(Machine& m, int port, const CmdMailbox& mb) {
  // A filter field below zero is a wildcard: port -1, opcode -1 and sub -1 together match every
  // command.
  for (size_t i = 0; i < m.faults.size(); ++i) {
    Fault& f = m.faults[i];
    if (f.port >= 0 && f.port != port) continue;
    if (f.opcode >= 0 && f.opcode != mb.opcode) continue;
    if (f.sub >= 0 && (!has_sub(mb.opcode) || f.sub != mb.p[0])) continue;
    // The copy is taken before the count drops, so a fault erased on its last use is still
    // returned.
    Fault hit = f;
    // A count of zero or below is never decremented, so such a fault fires on every matching
    // command; a count of 2 fires twice and is erased on the second hit.
    if (f.remaining > 0) {
      m.mark_changed();
      if (--f.remaining == 0) m.faults.erase(m.faults.begin() + static_cast<long>(i));
    }
    return hit;
  }
  return std::nullopt;
}

// Combines the header as the caller sent it (`before`, copied before execution) with the data area
// as answered, plus the outcome name and status byte.
std::string journal_line(int port, const std::string& caller, const ioctl_buf& before,
                         const uint8_t* data, uint32_t data_length, const char* outcome,
                         int status) {
  char head[256];
  const CmdMailbox& mb = before.mbox;
  std::snprintf(head, sizeof head,
                "t=%lld pid=%d %s port=%d op=0x%02x p=%02x,%02x,%02x,%02x,%02x,%02x len=%u "
                "timeout=%u %s=0x%02x",
                static_cast<long long>(machine_now_ms()), static_cast<int>(::getpid()),
                caller.empty() ? "-" : caller.c_str(), port, mb.opcode, mb.p[0], mb.p[1], mb.p[2],
                mb.p[3], mb.p[4], mb.p[5], before.srb.Length, before.srb.Timeout, outcome,
                status);
  std::string line = head;
  // Passthrough commands with a whole block show channel, target, LUN and CDB. A zero cdb_length
  // shows 6 bytes, and the count is capped at the cdb array. Other commands show at most the first
  // 16 data bytes.
  if (mb.opcode == TRC_PASSTHRU && data_length >= PASSTHRU_BLOCK_SIZE) {
    PassthruBlock b;
    std::memcpy(&b, data, sizeof b);
    char pt[128];
    std::snprintf(pt, sizeof pt, " ch=%u tg=%u lun=%u xfer=%u cdb=", b.channel, b.target, b.lun,
                  b.data_length);
    line += pt + to_hex(b.cdb, std::min<size_t>(b.cdb_length ? b.cdb_length : 6, sizeof b.cdb));
  } else {
    line += " data=" + to_hex(data, std::min<uint32_t>(data_length, 16));
  }
  return line;
}

}  // namespace

// This is the same clock the hold loop in miniport sleeps on, so a scaled clock moves operation
// progress and the waiting together.
int64_t machine_now_ms() { return static_cast<int64_t>(rs::sys::clock().tick_ms()); }
int64_t machine_wall_time() { return static_cast<int64_t>(rs::sys::clock().wall_time()); }

Emulator::Emulator(std::string root) : store_(std::move(root)) {}

// Even a count goes through update; count stays 0 unless the callback runs.
int Emulator::port_count() {
  if (!store_.exists()) return 0;
  int count = 0;
  store_.update([&](Machine& m) { count = static_cast<int>(m.adapters.size()); });
  return count;
}

// The callback does nothing: the update is run only for the error string it fills.
std::string Emulator::state_fault() {
  if (!store_.exists()) return {};
  std::string error;
  store_.update([](Machine&) {}, &error);
  return error;
}

bool Emulator::miniport(int port, uint8_t* buffer, uint32_t length, const std::string& caller) {
  // The buffer must hold at least the ioctl header. A machine without state fails the call, the
  // same way an unknown port does.
  if (!buffer || length < MIOCTL_INFO_SIZE || !store_.exists()) return false;
  ioctl_buf head;
  // This is a copy taken before the command runs. The journal uses it to show what was asked,
  // while the mailbox in `buffer` is answered in place.
  std::memcpy(&head, buffer, sizeof head);
  // The data length comes from the header; never write beyond the caller's buffer.
  if (head.srb.Length < sizeof(CmdMailbox)) return false;
  // For example, srb.Length = sizeof(CmdMailbox) + 512 gives data_length 512, which must fit in
  // length - MIOCTL_INFO_SIZE.
  uint32_t data_length = head.srb.Length - sizeof(CmdMailbox);
  if (data_length > length - MIOCTL_INFO_SIZE) return false;
  uint8_t* data = buffer + MIOCTL_INFO_SIZE;

  // These locals carry results out of the update callback, because sleeping and holding happen
  // after update returns.
  bool call_ok = true;
  uint32_t delay_ms = 0;
  int64_t hold_ms = 0;
  OpKind hold_kind = OpKind::DeviceCmd;
  int hold_target = 0;
  std::string error;
  bool stored = store_.update([&](Machine& m) {
    if (port < 0 || port >= static_cast<int>(m.adapters.size())) {
      call_ok = false;
      return;
    }
    Adapter& a = m.adapters[static_cast<size_t>(port)];
    // mb aliases the caller's buffer, so every status written here reaches the caller.
    CmdMailbox& mb = reinterpret_cast<ioctl_buf*>(buffer)->mbox;
    std::optional<Fault> fault = take_fault(m, port, mb);
    // The branches are tried in order: call failure, not executed, silent adapter, high fault
    // status, check condition, then normal execution. A silent adapter therefore overrides status,
    // check-condition and delay faults, but not callfail or notexec faults.
    const char* outcome = "status";
    int status = -1;
    if (fault && fault->kind == FaultKind::CallFails) {
      call_ok = false;
      outcome = "callfail";
    } else if (fault && fault->kind == FaultKind::NotExecuted) {
      outcome = "notexec";  // the status byte keeps the sender's 0xAA
      status = mb.status;
    } else if (a.silent) {
      mb.status = kStatusInvalid;
      status = mb.status;
    } else if (fault && fault->kind == FaultKind::Status && fault->status > TRC_ST_LAST_WITH_DATA) {
      mb.status = fault->status;
      status = mb.status;
    } else if (fault && fault->kind == FaultKind::CheckCondition && mb.opcode == TRC_PASSTHRU &&
               data_length >= PASSTHRU_BLOCK_SIZE) {
      // The sense is fixed format: response code 0x70, the key in the low nibble of byte 2,
      // additional length 10, and ASC and ASCQ in bytes 12 and 13. SCSI status 0x02 is CHECK
      // CONDITION, and the mailbox status mirrors it.
      auto* block = reinterpret_cast<PassthruBlock*>(data);
      std::memset(block->sense, 0, sizeof block->sense);
      block->sense[0] = 0x70;
      block->sense[2] = fault->sense[0] & 0x0F;
      block->sense[7] = 10;
      block->sense[12] = fault->sense[1];
      block->sense[13] = fault->sense[2];
      block->scsi_status = 0x02;
      mb.status = 2;
      status = 2;
    } else {
      // A delay fault still runs the command; only the answer is held back, by the sleep after
      // update.
      if (fault && fault->kind == FaultKind::Delay) delay_ms = fault->delay_ms;
      Command cmd;
      cmd.opcode = mb.opcode;
      std::memcpy(cmd.p, mb.p, 6);
      cmd.data = data;
      cmd.length = data_length;
      cmd.port = port;
      // The store directory lets commands that read logical-drive data, such as
      // TRC_READ_LD_SECTOR0, find the drive's file.
      cmd.emulator_dir = store_.dir();
      uint8_t st = execute(a, cmd, machine_now_ms(), machine_wall_time());
      hold_ms = cmd.hold_ms;
      hold_kind = cmd.hold_kind;
      hold_target = cmd.hold_target;
      // Corrupt sets one byte and Short zeroes from the offset to the end; both act only when the
      // offset lies inside the data. For example, data_length 64 and offset 60 zero bytes 60 to
      // 63.
      if (fault && fault->kind == FaultKind::Status) st = fault->status;
      if (fault && fault->kind == FaultKind::Corrupt && fault->offset < data_length) data[fault->offset] = fault->value;
      if (fault && fault->kind == FaultKind::Short && fault->offset < data_length)
        std::memset(data + fault->offset, 0, data_length - fault->offset);
      mb.status = st;
      status = st;
    }
    if (m.journal) store_.append_journal(journal_line(port, caller, head, data, data_length, outcome, status));
  }, &error);
  // A failed update is reported on stderr and fails the call, even if the callback already ran.
  if (!stored) {
    std::fprintf(stderr, "raidemu: %s\n", error.c_str());
    return false;
  }
  // A delayed answer is held back outside the lock, so other commands go on meanwhile.
  if (delay_ms) rs::sys::clock().sleep_ms(delay_ms);
  // A long device command answers when it has run its course, or once it was ended sooner (a
  // test ends it on the command line), and its end is seen by all.
  if (hold_ms > 0) {
    // For example, a hold of 5000 ms started at machine time 1000 waits until 6000.
    const int64_t until = machine_now_ms() + hold_ms;
    // A fifth of a real second between looks, whatever the machine's clock scale.
    const auto step = static_cast<int64_t>(std::max(200.0 * rs::sys::clock_scale(), 1.0));
    for (bool over = false; !over;) {
      // Each sleep lasts at most one step and never runs past `until`; once `until` has passed, it
      // lasts 0 ms.
      rs::sys::clock().sleep_ms(static_cast<uint64_t>(std::clamp<int64_t>(until - machine_now_ms(), 0, step)));
      const bool looked = store_.update([&](Machine& m) {
        // If the adapter list has shrunk under the port, the wait ends.
        if (port >= static_cast<int>(m.adapters.size())) {
          over = true;
          return;
        }
        Adapter& a = m.adapters[static_cast<size_t>(port)];
        // advance lets the operation finish by time. A null running_op means it finished or was
        // aborted, and either ends the wait.
        advance(a, machine_now_ms());
        over = machine_now_ms() >= until || running_op(a, hold_kind, hold_target) == nullptr;
      });
      // An update that fails ends the wait instead of looping on it.
      if (!looked) break;
    }
  }
  // After any waiting, the result still reports only whether the driver call itself failed.
  return call_ok;
}

namespace {

// Dense numbering skips silent adapters: adapters [normal, silent, normal] get 0, -1 and 1.
// Without an explicit list, every LD of every non-silent adapter becomes a disk, in port then LD
// order. With a list, specs on unknown or silent ports are dropped and foreign specs are kept with
// adapter -1, so disk N is the Nth surviving entry.
std::vector<HostDisk> host_disks(const Machine& m) {
  std::vector<int> dense(m.adapters.size(), -1);
  int next = 0;
  for (size_t p = 0; p < m.adapters.size(); ++p)
    if (!m.adapters[p].silent) dense[p] = next++;
  std::vector<HostDisk> disks;
  if (m.host_disks.empty()) {
    for (size_t p = 0; p < m.adapters.size(); ++p)
      for (size_t l = 0; dense[p] >= 0 && l < m.adapters[p].lds.size(); ++l) {
        HostDiskSpec spec;
        spec.port = static_cast<int>(p);
        spec.ld = static_cast<int>(l);
        disks.push_back({spec, dense[p]});
      }
    return disks;
  }
  for (const HostDiskSpec& spec : m.host_disks) {
    bool valid = spec.foreign || (spec.port >= 0 && spec.port < static_cast<int>(m.adapters.size()) &&
                                  dense[static_cast<size_t>(spec.port)] >= 0);
    if (valid) disks.push_back({spec, spec.foreign ? -1 : dense[static_cast<size_t>(spec.port)]});
  }
  return disks;
}

}  // namespace

std::optional<HostDisk> Emulator::host_disk(int disk) {
  std::optional<HostDisk> target;
  if (!store_.exists()) return target;
  store_.update([&](Machine& m) {
    std::vector<HostDisk> disks = host_disks(m);
    // An index outside the freshly derived list leaves target empty.
    if (disk >= 0 && disk < static_cast<int>(disks.size())) target = disks[static_cast<size_t>(disk)];
  });
  return target;
}

bool Emulator::disk_read(int disk, uint64_t offset, uint8_t* buffer, uint32_t length) {
  std::optional<HostDisk> target = host_disk(disk);
  // An unreadable disk fails every read. A foreign disk reads as zeros at any offset. Any other
  // disk reads its LD's data file, the same file TRC_READ_LD_SECTOR0 reads.
  if (!target || target->spec.unreadable) return false;
  if (target->spec.foreign) {
    std::memset(buffer, 0, length);
    return true;
  }
  return read_data(ld_data_path(store_.dir(), target->spec.port, target->spec.ld), offset, buffer, length);
}

bool Emulator::disk_layout(int disk, uint8_t* layout, uint32_t length) {
  std::optional<HostDisk> target = host_disk(disk);
  // At least 33 bytes are needed to reach byte 32; every other byte is zeroed.
  if (!target || length < 33) return false;
  std::memset(layout, 0, length);
  if (target->spec.dynamic) layout[32] = 0x42;  // partition type of the first entry
  return true;
}

int Emulator::disk_count() {
  if (!store_.exists()) return 0;
  int count = 0;
  store_.update([&](Machine& m) { count = static_cast<int>(host_disks(m).size()); });
  return count;
}

bool Emulator::disk_miniport(int disk, uint8_t* buffer, uint32_t length, const std::string& caller) {
  if (!buffer || length < MIOCTL_INFO_SIZE) return false;
  std::optional<HostDisk> target = host_disk(disk);
  if (!target) return false;
  auto* head = reinterpret_cast<ioctl_buf*>(buffer);
  // A foreign disk sets the invalid status but returns true, so the driver call succeeds while the
  // probe fails.
  if (target->spec.foreign) {
    head->mbox.status = kStatusInvalid;  // not an adapter's disk: every probe fails
    return true;
  }
  // Every opcode but TRC_GET_LD_OF_DISK goes to the disk's port as a normal miniport call, with
  // its faults and journal.
  if (head->mbox.opcode != TRC_GET_LD_OF_DISK) return miniport(target->spec.port, buffer, length, caller);
  // The answer needs 2 data bytes, and the data must fit the buffer. It is written here without
  // reading machine state again and without a journal line.
  if (head->srb.Length < sizeof(CmdMailbox) + 2 || head->srb.Length - sizeof(CmdMailbox) > length - MIOCTL_INFO_SIZE)
    return false;
  buffer[MIOCTL_INFO_SIZE] = static_cast<uint8_t>(target->adapter);
  buffer[MIOCTL_INFO_SIZE + 1] = static_cast<uint8_t>(target->spec.ld);
  head->mbox.status = TRC_ST_OK;
  return true;
}

}  // namespace rs::emu
