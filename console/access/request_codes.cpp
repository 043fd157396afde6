// The request codes that the engine carries out. The requests that convert configuration
// records (1, 2, 44, 46, 61, 72, 86, 87) wait in their slots until the configuration model
// has installed its converters.
#include "console/access/request_codes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/config_records.h"
#include "console/access/config_requests.h"
#include "console/access/enclosure_requests.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "console/access/notify_queue.h"
#include "console/access/request_calls.h"
#include "console/access/request_helpers.h"
#include "console/access/request_target.h"

using namespace reqcall;

namespace {

// String ids passed to ShowStringBox as the text and caption of the question about view-only
// access.
constexpr int kQuestionViewOnlyText = 317;
constexpr int kQuestionViewOnlyCaption = 319;
constexpr int kProgressFinished = 3;
// Each run of request 6 adds 10 to the device's counter and completes at 100, so the test takes
// ten runs.
constexpr int kDiagnosticStep = 10;
constexpr int kDiagnosticDone = 100;
// Raw opcodes sent by request 51 (0x73) and by requests 52 and 53 (0x74).
constexpr std::uint8_t kLdCommand115 = 0x73;
constexpr std::uint8_t kLdCommand116 = 0x74;

// Device numbers 0-63 of the simulated diagnostic test.
std::int32_t diagnostic_counters[64] = {};

// Progress requests: 3 once the adapter reports 100 per cent.
int progress_status(int status, const RequestSlot& slot) {
  // For example, status OK with a first word of 100 gives 3; a failed call keeps its own status.
  return status == TRC_ST_OK && get_word(slot) >= 100 ? kProgressFinished : status;
}

// The request 34: open the session, offering view-only access when full access is taken.
int open_session(RequestQueue& q, const RequestSlot& slot, bool tcp) {
  // Cleared first, so a failed open leaves no stale session number.
  q.session = 0;
  int status = TRC_ST_FAILED;
  // At most two tries. The second happens only after full access was refused as taken and the user
  // accepted view-only.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (tcp) {
      char* name = static_cast<char*>(slot.block != nullptr ? slot.block->data : nullptr);
      // The name is sent with its terminating zero. The answer room is at least 4, so a session
      // number fits back into the name's buffer.
      const std::uint32_t length = name != nullptr ? std::strlen(name) + 1 : 0;
      status = send({TRC_OPEN_SESSION, AccessMode, 0, 0, length > 4 ? length : 4, name, length, 0});
      // Over TCP the session number comes back in the name's buffer, and it is read only for a
      // view-only session.
      if (status == TRC_ST_OK && AccessMode == TRC_ACCESS_VIEW_ONLY && name != nullptr) {
        std::memcpy(&q.session, name, sizeof q.session);
      }
    } else {
      // On the local route the answer is written straight into q.session.
      status = send({TRC_OPEN_SESSION, AccessMode, 0, 0, 4, &q.session, 0, 0});
    }
    // Stops unless this was a first full-access try that was refused because full access is taken.
    if (status != TRC_ST_FULL_ACCESS_TAKEN || AccessMode != TRC_ACCESS_FULL || attempt > 0) break;
    if (engine_services().ShowStringBox(kQuestionViewOnlyText, kQuestionViewOnlyCaption,
                                        BoxStyle::QuestionYesNo) != BOX_YES) {
      break;
    }
    // AccessMode is global, so both the retry and later opens ask for view-only.
    AccessMode = TRC_ACCESS_VIEW_ONLY;
  }
  SessionOpen = status == TRC_ST_OK ? 1 : 0;
  if (SessionOpen != 0) count_session_opened();
  return status;
}

}  // namespace

// Used as the third parameter of the 40-LD configuration read.
int WriteConfigParam() { return 0; }

RequestOutcome execute_request(RequestQueue& q, int index) {
  // A copy of the slot, so freeing the slot below leaves the values this request and its
  // completion use untouched.
  const RequestSlot slot = q.slots[index];
  const int code = slot.code;
  // param packs channel*16+target; for example, param 35 gives channel 2, target 3.
  const int ch = channel_of(slot), tg = target_of(slot);
  std::uint8_t* data = bytes(slot);
  int status = TRC_ST_OK;

  // Requests whose slot stays put or busy around their calls.
  switch (code) {
    // Request 6 sends nothing to the adapter. An out-of-range device fails at once; otherwise the
    // slot is freed only when the counter reaches 100, so the request runs again on each pass
    // until then.
    case 6: {
      if (slot.param < 0 || slot.param >= 64) {
        q.free_slot(index);
        call_back(slot, TRC_ST_FAILED);
        return RequestOutcome::Done;
      }
      std::int32_t& counter = diagnostic_counters[slot.param];
      counter += kDiagnosticStep;
      if (counter >= kDiagnosticDone) {
        call_back(slot, TRC_ST_OK);
        q.free_slot(index);
        counter = 0;
      }
      return RequestOutcome::Done;
    }
    case 14:
    case 28:
      // Marked busy while its call runs, and freed only after its callback.
      q.slots[index].code |= REQUEST_BUSY;
      status = code == 14 ? send({TRC_FLUSH_CACHE})
                          : send({TRC_DRIVE_TEST_ABORT, ch, tg});
      // The call's own status: a flush or an abort that failed is told, not taken for done.
      call_back(slot, status);
      q.free_slot(index);
      return RequestOutcome::Done;
    case 1:
    case 86: {
      ConfigRecordConverters* conv = config_converters();
      // Skipped leaves the request waiting in its slot until the converters are installed.
      if (conv == nullptr) return RequestOutcome::Skipped;
      read_host_target_ids(slot.param);
      q.free_slot(index);
      if (code == 1) {
        status = read_config8(*conv, slot.param, data);
      } else {
        // The 40-LD record is read into AdapterConfigBuffer40 from adapter slot.param, given in
        // the Call's adapter field.
        status = send({TRC_EXT_CMD, TRC_EXT_READ_CONFIG40, 0, WriteConfigParam(),
                       CONFIG_RECORD40_SIZE, AdapterConfigBuffer40, 0, slot.param});
        if (status == TRC_ST_OK) {
          conv->SetSpanFormat(slot.param, 8);
          status = conv->AdapterRecord40ToConfig(data, AdapterConfigBuffer40);
        }
      }
      call_back(slot, status);
      // The flag map is refreshed after the completion has run.
      refresh_flag_map(slot.param);
      return RequestOutcome::Done;
    }
    case 2: case 44: case 46: case 61: case 72: case 87:
      // Checked before any slot is freed, which is why the later cases can dereference
      // config_converters() directly.
      if (config_converters() == nullptr) return RequestOutcome::Skipped;
      break;
    case 24: case 40: case 41: case 42: {
      const std::uint8_t opcode = code == 24   ? TRC_SCSI_FORMAT
                                  : code == 40 ? TRC_SCSI_REZERO
                                  : code == 41 ? TRC_SCSI_ERASE
                                               : TRC_SCSI_START_STOP;
      // A format takes the bare target; the other three take the LUN-qualified target. For
      // example, aux1 1 with target 3 gives 259.
      const std::int32_t p2 = code == 24 ? tg : lun_target(slot);
      std::uint32_t datasz = 0;
      // Asynchronous, with the slot index in the command word, so the change poll can match the
      // command's end to this slot.
      status = issue_adapter_call(
          TrcCommandWord(opcode, static_cast<std::uint8_t>(CurrentAdapter),
                         static_cast<std::uint8_t>(index), TRC_CALL_MODE_ASYNC),
          ch, p2, 0, 0, &datasz, nullptr);
      if (status == TRC_ST_OK) {
        // The change poll completes it when the command has ended.
        q.slots[index].code |= REQUEST_BUSY;
      } else {
        // A refused start is reported as status 1.
        call_back(slot, 1);
        q.free_slot(index);
      }
      return RequestOutcome::Done;
    }
    default:
      break;
  }

  // Every code listed here frees its slot before its call. Any other code is Skipped and stays in
  // its slot untouched.
  switch (code) {
    case 2: case 10: case 36: case 37: case 44: case 46: case 50: case 61: case 64: case 70:
    case 72: case 80: case 87:
    case 3: case 5: case 11: case 16: case 17: case 18: case 19: case 20: case 21: case 22:
    case 23: case 26: case 27: case 29: case 30: case 31: case 32: case 33: case 34: case 35:
    case 47: case 48: case 49: case 51: case 52: case 53: case 54: case 55: case 56: case 57:
    case 58: case 59: case 60: case 62: case 65: case 66: case 67: case 68: case 71: case 74:
    case 75: case 76: case 77: case 78: case 79: case 81: case 84: case 88: case 90: case 91:
    case 97: case 98: case 99: case 100: case 102:
      q.free_slot(index);
      break;
    default:
      return RequestOutcome::Skipped;
  }

  switch (code) {
    case 2: {
      ConfigRecordConverters& conv = *config_converters();
      // An image the adapter's record cannot hold is refused before anything is sent.
      status = conv.ConfigToAdapterRecord(slot.param, data, AdapterConfigBuffer);
      if (status == TRC_ST_OK) status = write_config8(conv, slot.param);
      break;
    }
    case 44:
      // 8-LD adapters get the zeroed 8-LD buffer written; other adapters get a zeroed 40-LD
      // record.
      if (Adapter8LdFlags[CurrentAdapter & 0xFF] != 0) {
        std::memset(AdapterConfigBuffer, 0, sizeof AdapterConfigBuffer);
        status = write_config8(*config_converters(), CurrentAdapter);
      } else {
        std::memset(AdapterConfigBuffer40, 0, sizeof AdapterConfigBuffer40);
        status = write_config40();
      }
      break;
    case 46:
      status = set_ld_properties(*config_converters(), slot);
      break;
    case 61: {
      const bool eight = Adapter8LdFlags[CurrentAdapter & 0xFF] != 0;
      // The record and the flag are saved, so a build or send that fails can put them back.
      std::uint8_t before[RECONSTRUCTION_RECORD_SIZE];
      std::memcpy(before, ReconstructionRecord, sizeof before);
      const std::int32_t ignore_before = IgnoreNextDriveChange;
      if (!build_reconstruction(*config_converters(), slot, eight)) {
        std::memcpy(ReconstructionRecord, before, sizeof before);
        IgnoreNextDriveChange = ignore_before;
        call_back(slot, TRC_ST_FAILED);
        return RequestOutcome::Done;
      }
      // The block's extra points at the global record that was just built and sent.
      if (slot.block != nullptr) slot.block->extra = ReconstructionRecord;
      status = send_reconstruction(slot.param, eight);
      // When the send fails, the record is restored and the ignore flag is set to 0.
      if (status != TRC_ST_OK) {
        std::memcpy(ReconstructionRecord, before, sizeof before);
        IgnoreNextDriveChange = 0;
      }
      call_back(slot, status);
      return RequestOutcome::Done;
    }
    case 72:
      status = read_drive_config(*config_converters(), ch, tg, data,
                                 Adapter8LdFlags[CurrentAdapter & 0xFF] != 0);
      break;
    case 87:
      status = config_converters()->ConfigToAdapterRecord40(AdapterConfigBuffer40, data);
      if (status == TRC_ST_OK) status = write_config40();
      break;
    case 10:
      status = read_log_tail(console_log_path(), reinterpret_cast<char*>(data));
      break;
    case 36:
      read_perf_sample(slot.block);
      status = 0;
      break;
    case 37:
      read_device_inquiry_record(q, ch, tg, slot.block, slot.aux1);
      status = 0;
      break;
    case 50:
      read_adapter_versions(slot.block, slot.param);
      status = 0;
      break;
    case 80:
      status = read_adapter_identity(slot.block, slot.param);
      break;
    case 64: {
      std::uint8_t scratch[1028] = {};
      const bool eight = Adapter8LdFlags[slot.param & 0xFF] != 0;
      status = eight ? send({TRC_ADP_INQUIRY, 0, 0, 0, 152, scratch, 0, slot.param})
                     : send({TRC_EXT_CMD, TRC_EXT_PRODUCT_INFO, 0, 0, sizeof scratch, scratch, 0,
                             slot.param});
      const std::uint8_t channels =
          status == TRC_ST_OK ? std::min<std::uint8_t>(eight ? scratch[3] : scratch[121], 4) : 2;
      if (data != nullptr) data[0] = data[1] = channels;
      call_back(slot, status);
      // The flag map is cleared and read again; news is posted only when the read answers 1.
      std::fill(std::begin(DeviceFlagMap), std::end(DeviceFlagMap), 0);
      if (engine_services().ReadDeviceFlagMap(true) == 1) {
        post_notification({NOTIFY_FLAG_NEWS, 0, 0, 0, 0});
      }
      engine_services().CheckSenseLog(true);
      return RequestOutcome::Done;
    }
    case 70: {
      const int kind = q.probe_enclosure_kind(ch, tg, slot.aux1);
      if (kind == 1) {
        status = read_enclosure_kind1(ch, tg, data);
      } else if (kind == 2 || kind == 3) {
        status = read_enclosure_safte(ch, tg, kind, data);
      } else {
        status = TRC_ST_FAILED;
      }
      break;
    }
    case 3:
      status = send({TRC_DEVICE_INQUIRY, ch, lun_target(slot), q.session, 56, data});
      // After a failed inquiry, the first 4 data bytes are zeroed.
      if (status != TRC_ST_OK && data != nullptr) std::memset(data, 0, 4);
      break;
    case 5: case 90: {
      std::uint8_t scratch = 0;
      // The size preparation must succeed before the capacity is read.
      status = send({TRC_DEVICE_PREPARE_SIZE, 1, 0, 0, 1, &scratch, 1});
      if (status != TRC_ST_OK) break;
      std::uint8_t capacity[8] = {};
      status = send({TRC_SCSI_READ_CAPACITY, ch, tg, 0, 8, capacity});
      if (status == TRC_ST_OK) {
        // READ CAPACITY gives the last block address big-endian in bytes 0 to 3.
        const std::uint32_t last = std::uint32_t{capacity[0]} << 24 | capacity[1] << 16 |
                                   capacity[2] << 8 | capacity[3];
        // Small disks would wrap below zero: they have no usable size.
        put_word(slot, last < 2080 ? 0 : static_cast<std::int32_t>(((last - 32) & ~0x7FFu) - 2048));
      }
      break;
    }
    case 11:
      status = TRC_ST_OK;
      break;
    case 16:
      status = send({TRC_START_INIT, slot.param});
      break;
    case 17:
      status = progress_status(send({TRC_INIT_PROGRESS, slot.param, 0, 0, 4, data}), slot);
      break;
    case 18:
      status = send({TRC_START_CHKCON, slot.param});
      break;
    case 19: case 99:
      status = progress_status(send({TRC_CHKCON_PROGRESS, slot.param, 0, 0, 4, data}), slot);
      break;
    case 20:
      status = send({TRC_DEVICE_CMD_75, ch, tg, 1});
      break;
    case 21:
      // The flag is set before the call and cleared again if the call fails.
      IgnoreNextDriveChange = 1;
      status = send({TRC_START_REBUILD, ch, tg});
      if (status != TRC_ST_OK) IgnoreNextDriveChange = 0;
      break;
    case 22:
      put_word(slot, 0);
      status = send({TRC_REBUILD_PROGRESS, ch, tg, 0, 4, data});
      if (status != TRC_ST_OK) {
        // A failed progress read reports 1 and clears the ignore flag; 100 per cent reports 3.
        status = 1;
        IgnoreNextDriveChange = 0;
      } else if (get_word(slot) >= 100) {
        status = kProgressFinished;
      }
      break;
    case 23:
      IgnoreNextDriveChange = 0;
      status = send({TRC_ABORT_REBUILD, ch, tg});
      break;
    case 26:
      // The adapter's status is collapsed to 0 for success and 1 for failure.
      status = send({TRC_DRIVE_TEST_START, ch, lun_target(slot), 2}) == TRC_ST_OK ? 0 : 1;
      break;
    case 27: {
      std::uint8_t progress = 0;
      status = send({TRC_DRIVE_TEST_PROGRESS, ch, tg, 0, 1, &progress});
      if (status == TRC_ST_OK) put_word(slot, progress);
      status = status == TRC_ST_OK ? 0 : 1;
      break;
    }
    case 29: case 30:
      IgnoreNextDriveChange = 1;
      // Request 29 sets device state 3 and request 30 sets state 4, with the flag handled as for a
      // rebuild.
      status = send({TRC_SET_DEVICE_STATE, ch, tg, code == 29 ? 3 : 4});
      if (status != TRC_ST_OK) IgnoreNextDriveChange = 0;
      break;
    case 31:
      status = send({TRC_MAKE_HOT_SPARE_PACKED, slot.param, slot.aux1, slot.aux2});
      break;
    case 32:
      status = send({TRC_DEVICE_CMD_75, ch, lun_target(slot), 2});
      break;
    case 33:
      status = send({TRC_DEVICE_CMD_76, ch, lun_target(slot)});
      break;
    case 34:
      status = open_session(q, slot, remote_socket_open());
      break;
    case 35:
      // SessionOpen is cleared before the close call, whatever the call's outcome.
      SessionOpen = 0;
      status = send({TRC_CLOSE_SESSION, q.session, 0, 0, 0, nullptr, 0, 0});
      if (status == TRC_ST_OK) {
        // Only a successful close resets the current adapter and drops the other waiting requests.
        CurrentAdapter = 0;
        forget_version_adapter();
        // Waiters on the cleared requests end with a failure; their callbacks do not run.
        for (int other = 0; other < REQUEST_SLOTS; ++other) {
          if (q.slots[other].code != 0) q.drop_request(other);
        }
      }
      call_back(slot, status);
      // EndRun ends the current queue run after this request.
      return RequestOutcome::EndRun;
    case 47: {
      std::uint8_t rate = 0;
      status = send({TRC_GET_REBUILD_RATE, 0, 0, 0, 1, &rate});
      if (status == TRC_ST_OK) put_word(slot, rate);
      break;
    }
    case 48:
      status = send({TRC_SET_REBUILD_RATE, 0, 0, 0, 1, data, 1});
      break;
    case 49: {
      put_word(slot, 0);
      status = send({TRC_ADAPTER_COUNT, 0, 0, 0, 1, data, 0, 0});
      if (status != TRC_ST_OK) {
        status = 1;
        break;
      }
      std::uint8_t scratch[1028] = {};
      const std::uint8_t current = static_cast<std::uint8_t>(CurrentAdapter);
      // The ENQUIRY3 probe decides the adapter's kind. A failure marks it 8-LD and reads the
      // 152-byte inquiry; a success marks it 40-LD and repeats the enquiry. The result is
      // collapsed to 0 or 1.
      if (send({TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, 0, sizeof scratch, scratch}) != 0) {
        Adapter8LdFlags[current] = 1;
        status = send({TRC_ADP_INQUIRY, 0, 0, 0, 152, scratch});
      } else {
        Adapter8LdFlags[current] = 0;
        status = send({TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, 0, sizeof scratch, scratch});
      }
      status = status == TRC_ST_OK ? 0 : 1;
      break;
    }
    case 51:
      // Requests 51 to 53 ignore the call's status and always report 0.
      send({kLdCommand115, slot.param});
      status = 0;
      break;
    case 52:
      send({kLdCommand116, slot.param, 0});
      status = 0;
      break;
    case 53:
      send({kLdCommand116, slot.param, get_word(slot)});
      status = 0;
      break;
    case 54: {
      std::uint8_t info[8] = {};
      status = send({TRC_CHANNEL_INFO, slot.param, 0, 0, 8, info});
      if (status == TRC_ST_OK && data != nullptr) {
        std::memcpy(data, info, 8);
        data[8] = 0;
      }
      status = status == TRC_ST_OK ? 0 : 1;
      break;
    }
    case 55:
      // A refused abort reports its failure, so that the caller keeps following the
      // initialisation; an accepted one reports 3.
      status = send({TRC_ABORT_INIT, slot.param});
      if (status == TRC_ST_OK) status = kProgressFinished;
      break;
    case 56:
      status = send({TRC_ABORT_CHKCON, slot.param});
      break;
    case 57: {
      // The preset 3 goes out as the single data byte. The answered byte replaces it, and its low
      // byte is stored in the slot.
      std::int32_t alarm = 3;
      std::uint32_t answered = 0;
      send({TRC_ALARM, 0, 0, 0, 1, &alarm, 1}, &answered);
      put_word(slot, alarm & 0xFF);
      status = 0;
      break;
    }
    case 58: case 59: case 60: {
      // Requests 58, 59 and 60 send 0, 1 and 2.
      std::int32_t alarm = code - 58;
      send({TRC_ALARM, 0, 0, 0, 1, &alarm, 1});
      status = 0;
      break;
    }
    case 62:
      status = send({TRC_RECONSTRUCT_PROGRESS, slot.param, 0, 0, 1, data, 1});
      // The ignore flag is cleared whatever the call answered.
      IgnoreNextDriveChange = 0;
      break;
    case 65: case 66: case 67: case 68: {
      const int kind = q.probe_enclosure_kind(ch, tg, slot.aux1);
      // A negative enclosure kind fails without any call.
      if (kind < 0) {
        status = TRC_ST_FAILED;
        break;
      }
      if (code == 65) status = send({TRC_ENCL_ALARM_ON, ch, lun_target(slot), kind});
      if (code == 66) status = send({TRC_ENCL_ALARM_OFF, ch, tg, kind});
      if (code == 67) status = send({TRC_SCSI_SEND_DIAGNOSTIC, ch, lun_target(slot), kind, 4, data});
      if (code == 68) status = send({TRC_ENCL_PROBE, ch, lun_target(slot), kind, 88, data});
      break;
    }
    case 71:
      status = send({TRC_GET_VERSION, 0, 0, 0, 4, data, 0, 0});
      break;
    case 74: case 75:
      // The operation is aux1 plus 64 for request 74, or plus 16 for request 75.
      status = send({TRC_ENCL_SLOT_OPERATION, ch, tg, slot.aux1 + (code == 74 ? 64 : 16)});
      break;
    case 76: case 77: {
      const std::int32_t which = code == 76 ? 1 : 2;
      // Length 1 on 8-LD adapters, 8 otherwise. The completion receives `which` as its param
      // instead of the slot's.
      const std::uint32_t length = Adapter8LdFlags[CurrentAdapter & 0xFF] != 0 ? 1 : 8;
      status = send({TRC_VIRTUAL_SIZE_MAP, which, 0, 0, 1, data, length});
      call_back(slot, status, which);
      return RequestOutcome::Done;
    }
    case 78:
      status = send({TRC_RESET_ERROR_COUNT, ch, tg});
      break;
    case 79:
      status = send({TRC_CHECK_PASSWORD, slot.param, 0, 0, 128, data, 128, 0});
      break;
    case 81: {
      // A static buffer: the inquiry answer is not copied into the slot.
      static std::uint8_t inquiry[56];
      status = send({TRC_SCSI_INQUIRY, ch, tg, 0, sizeof inquiry, inquiry});
      break;
    }
    case 84: {
      std::uint8_t scratch[4] = {};
      status = send({TRC_BATTERY_INFO, 1, 0, 0, 4, scratch});
      // The slot receives the first answer byte, or -1 when the call failed.
      put_word(slot, status == TRC_ST_OK ? scratch[0] : -1);
      break;
    }
    case 88: {
      std::uint8_t scratch[1028] = {};
      status = send({TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, 0, sizeof scratch, scratch, 0,
                     slot.param});
      break;
    }
    case 91:
      status = send({TRC_EXT2_CMD, TRC_EXT2_BOOT_DRIVE, 0, 0, 1, data, 1});
      break;
    case 97:
      status = send({TRC_EXT2_CMD, TRC_EXT2_MULTI_LUN, 0, 0, 1, data, 1, slot.param});
      break;
    case 98:
      status = send({TRC_EXT2_CMD, TRC_EXT2_BGI_MAP, slot.aux1, 0, 5, data, 5});
      break;
    case 100:
      status = send({TRC_EXT2_CMD, TRC_EXT2_SUB_1C, slot.aux1, 0, 4, data, 4, slot.param});
      break;
    case 102:
      // Request 102 makes no call and always reports 2.
      status = 2;
      break;
    default:
      break;
  }
  // The shared completion for every case that broke out of the switch above.
  call_back(slot, status);
  return RequestOutcome::Done;
}
