// The adapter's behaviour on its model: state transitions with their notifications, long
// operations, record rendering and parsing. Internal to the emulator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/model.h"

namespace rs::emu {

// Statuses the emulated firmware answers for refusals (no data follows).
constexpr uint8_t kStatusInvalid = 0x10;   // unknown opcode, bad parameters
constexpr uint8_t kStatusRefused = 0x11;   // valid command refused in the present state
// A check consistency or background initialisation that stopped before its end: answered with
// the per cent reached. Not 1 (the end with corrections) nor 3 (what the console's request
// layer makes of an end at 100 %).
constexpr uint8_t kStatusCheckStopped = 0x04;
// The failure-history reason of a drive that no longer answers its selection.
constexpr uint8_t kReasonSelectTimeout = 4;

// --- addressing --------------------------------------------------------------------------
// Device index (channel * 16 + target) from mailbox p1/p2: 8-LD p1 channel, p2 target; 40-LD
// p1 0 means p2 = channel * 16 + target, otherwise (p1, p2) = (channel, target).
// -1 when outside the adapter's channels.
int device_index(const Adapter& a, uint8_t p1, uint8_t p2);
Drive* drive_at(Adapter& a, int index);
bool is_member(const Adapter& a, int index, int* ld_out = nullptr);
// A rebuild rewrites a member from the other members of its span: it needs a redundant level
// (not RAID 0) and every other member of the span online.
bool can_rebuild(const Adapter& a, int index);

// --- state changes (events.cpp) -------------------------------------------------------------
// Also on an empty target: a removed member's slot reads failed until it is cleared.
void set_device_state(Adapter& a, int index, uint8_t state, int64_t now_ms);
void recompute_ld_states(Adapter& a, int64_t now_ms);
// LD state byte: state in bits 0-3, activity bits in 4-5.
uint8_t ld_state_byte(const Adapter& a, int ld);
void notify_ld_byte(Adapter& a, int ld);
// An event every console re-reads the adapter for (40-LD parameter id 4, the 8-LD
// notification counter): LD states, and drives put in or taken out whose state byte does not
// change (an empty target and a ready drive both read 0).
void notify_adapter_event(Adapter& a);
void notify_param(Adapter& a, uint8_t id, uint16_t value);
void notify_operation(Adapter& a, int ld, uint8_t operation, uint8_t status);
void notify_config_written(Adapter& a);
void set_battery(Adapter& a, uint8_t value);
void set_rebuild_rate(Adapter& a, uint8_t rate);
// A sense entry for a drive into the log ring; raises the sense-alert counter.
void add_sense_entry(Adapter& a, int index, uint8_t key, uint8_t asc, uint8_t ascq,
                     int64_t wall_time);
void add_failure_history(Adapter& a, int index, uint8_t reason);
void set_predicted_failure(Adapter& a, int index, bool on, int64_t wall_time);
// Fails a drive (from any cause): state 4, LDs recomputed, a hot spare takes over.
void fail_drive(Adapter& a, int index, uint8_t reason, int64_t now_ms);
// Takes a drive out of its target: a member reads failed (a hot spare takes over), any other
// drive leaves an empty target (state 0). The INQUIRY of the target answers nothing.
void remove_drive(Adapter& a, int index, int64_t now_ms);

// --- long operations (operations.cpp) -----------------------------------------------------
Operation* running_op(Adapter& a, OpKind kind, int target);
// The latest operation of a kind on a target (running or finished).
Operation* latest_op(Adapter& a, OpKind kind, int target);
Operation& start_op(Adapter& a, OpKind kind, int target, int64_t now_ms);
uint32_t op_percent(const Operation& op, int64_t now_ms);
// Finishes operations whose time is up; call before every command.
void advance(Adapter& a, int64_t now_ms);
void abort_op(Adapter& a, Operation& op, int64_t now_ms);
// Starts a rebuild of a failed member (or of a spare that took its place).
bool start_rebuild(Adapter& a, int index, int64_t now_ms);
bool start_bgi(Adapter& a, int ld, int64_t now_ms);
// The running operation of that kind on the target ends now, as if its time had run; false
// when none runs.
bool end_op(Adapter& a, OpKind kind, int target, int64_t now_ms);
// A check consistency or background initialisation needs every member: when its logical drive
// loses one it stops where it got to, with kStatusCheckStopped. The caller notifies the LD byte.
void stop_checks_of_ld(Adapter& a, int ld, int64_t now_ms);

// --- records (records.cpp) ----------------------------------------------------------------
std::vector<uint8_t> render_enquiry8(const Adapter& a);
std::vector<uint8_t> render_enquiry3(const Adapter& a);
std::vector<uint8_t> render_adapter_inquiry(const Adapter& a);
std::vector<uint8_t> render_product_info(const Adapter& a);
std::vector<uint8_t> render_config8(const Adapter& a, int spans);
std::vector<uint8_t> render_config40(const Adapter& a);
// Replaces the configuration from a written record; false (nothing changed) when invalid.
bool apply_config8(Adapter& a, const uint8_t* data, uint32_t length, int spans, int64_t now_ms);
bool apply_config40(Adapter& a, const uint8_t* data, uint32_t length, int64_t now_ms);
// Every request moves this many blocks.
constexpr uint32_t kBlocksPerRequest = 16;
std::vector<uint8_t> render_io_statistics(const Adapter& a, int64_t now_ms);
// Takes the counters' growth so far into their stored values, before a change of the load or
// of which logical drives carry it.
void settle_io_counters(Adapter& a, int64_t now_ms);
std::vector<uint8_t> render_sense_dump(const Adapter& a, uint32_t length);
std::vector<uint8_t> render_ext_sense_log(const Adapter& a);
std::vector<uint8_t> render_failure_history(const Adapter& a, bool layout_af);
std::vector<uint8_t> render_fw65(const Adapter& a);
std::vector<uint8_t> render_flag_map(const Adapter& a);
std::vector<uint8_t> render_bgi_map(const Adapter& a);
std::vector<uint8_t> render_background(const Adapter& a);
// The usable size the console computes from READ CAPACITY (last LBA L): ((L - 32) with the
// low 11 bits cleared) - 2048. Configured drive sizes use it so that both agree.
uint32_t usable_blocks(uint32_t capacity_blocks);
// The configuration a drive stores (READ BUFFER mode 1 buffer 0): 23360 bytes on 40-LD
// adapters, 1600 on 8-LD; unused entries begin with 0xFF. Non-members hold none.
std::vector<uint8_t> render_drive_config(const Adapter& a, int index);
void notify_format(Adapter& a, int index, bool running);

// --- firmware (firmware.cpp) -------------------------------------------------------------
struct Command {
  uint8_t opcode = 0;
  uint8_t p[6] = {};
  uint8_t* data = nullptr;   // the data area (buffer offset 36)
  uint32_t length = 0;       // data length (Length - 8)
  int port = 0;
  std::string emulator_dir;  // where the drives' data lives
  // Set by a long device command: the caller gets its answer this much machine time later, or
  // sooner when its operation (kind and drive) was ended meanwhile.
  mutable int64_t hold_ms = 0;
  mutable OpKind hold_kind = OpKind::DeviceCmd;
  mutable int hold_target = 0;
};
// Executes one mailbox command; returns the status byte. Writes at most `length` bytes.
uint8_t execute(Adapter& a, const Command& cmd, int64_t now_ms, int64_t wall_time);

}  // namespace rs::emu
