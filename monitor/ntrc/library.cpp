/*
 * The command library finds adapters and carries numbered commands to them. On first use, MR_Init
 * opens numbered scsi ports and probes each one for its class. exec_cmd sizes a shared buffer from
 * the tables, copies caller data in, runs ExecServerCmd and copies the answer out. ExecServerCmd
 * answers session and count commands itself, hands pass-through and drive-test commands to their
 * own functions, and sends the rest as mailbox commands. All state lives in one static
 * LibraryState, and ResetLibrary closes the handles and re-arms first-use probing.
 */
#include "monitor/ntrc/library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "adapter/trc.h"
#include "monitor/event_report.h"
#include "monitor/ntrc/cmd_tables.h"
#include "monitor/ntrc/library_state.h"
#include "platform/driver/device.h"
#include "platform/system/clock.h"

namespace monitor::ntrc {

namespace detail {
LibraryState& State() {
  static LibraryState state;
  return state;
}
}  // namespace detail

using detail::State;

namespace {

// An allocation failure becomes a null buffer instead of an exception, so each caller has to test
// the result.
CmdBuffer NewBuffer(std::size_t size) {
  try {
    return std::make_shared<std::vector<std::uint8_t>>(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Mailbox with p1..p3 from the call's parameters.
int SendMailbox(int adapter, std::uint8_t opcode, std::int32_t p1, std::int32_t p2,
                std::int32_t p3, std::uint32_t length, const CmdBuffer& buffer) {
  // Only the low byte of each parameter is sent; for example, p1 = 0x105 goes out as 0x05.
  const std::uint8_t params[6] = {static_cast<std::uint8_t>(p1), static_cast<std::uint8_t>(p2),
                                  static_cast<std::uint8_t>(p3), 0, 0, 0};
  // The whole buffer is passed, header included, because IssueMailboxCmd writes the request header
  // in front of the data.
  return IssueMailboxCmd(State().adapters[adapter].handle, opcode, params, length, buffer->data());
}

std::uint32_t LengthOf(std::uint8_t opcode, std::uint8_t sub, int fw_class) {
  const int length = DataLen(opcode, sub, fw_class);
  // An opcode the table does not know is sent with no data bytes.
  return length < 0 ? 0 : static_cast<std::uint32_t>(length);
}

}  // namespace

using detail::DriveTestCommand;

int IssueMailboxCmd(HANDLE device, std::uint8_t opcode, const std::uint8_t params[6],
                    std::uint32_t data_length, std::uint8_t* ioctl_buffer) {
  auto* buf = reinterpret_cast<ioctl_buf*>(ioctl_buffer);
  FillMailboxRequest(buf, data_length, MAILBOX_TIMEOUT_SERVICE, opcode, params);
  // The transfer covers the request header plus the data, and the same buffer carries both the
  // request and the answer.
  const DWORD length = data_length + MIOCTL_INFO_SIZE;
  DWORD returned = 0;
  // The driver call's own result is not examined: a command it did not carry keeps 0xAA.
  rs::driver::DeviceIoControl(device, IOCTL_SCSI_MINIPORT, ioctl_buffer, length, ioctl_buffer,
                              length, &returned);
  return buf->mbox.status;
}

void MR_Init() {
  auto& state = State();
  state.adapter_count = 0;
  {
    std::lock_guard<std::mutex> lock(state.workers_mutex);
    // The worker table is cleared under its mutex, because worker threads share it.
    for (auto& row : state.workers) row.fill(WorkerEntry{});
  }
  for (auto& row : state.adapters) row = detail::AdapterRow{};
  CmdBuffer probe = NewBuffer(MIOCTL_INFO_SIZE + 1024);
  // Without the probe buffer no adapter is recorded, so adapter_count stays 0 and every later
  // command fails the adapter check in ExecServerCmd.
  if (!probe) {
    Report(EV_OUT_OF_MEMORY, "MR_Init: malloc failed: Service Program will be dummy", " ");
    return;
  }
  int count = 0;
  // Ports are tried in order until one fails to open or the table is full. A port that opens but
  // answers neither probe is closed and does not take a row, so the next port reuses the same row.
  for (int port = 0; count < kMaxAdapters; ++port) {
    detail::AdapterRow& row = state.adapters[count];
    row.fw_class = kClassProbing;
    std::snprintf(row.device_name, sizeof row.device_name, "\\\\.\\scsi%d:", port);
    row.handle = rs::driver::OpenDevice(row.device_name);
    if (row.handle == INVALID_HANDLE_VALUE) {
      row = detail::AdapterRow{};
      break;
    }
    const std::uint8_t enquiry3[6] = {TRC_EXT_PRODUCT_INFO, 0, 0, 0, 0, 0};
    const std::uint8_t none[6] = {};
    // The buffer is zeroed before each probe, so a second probe never reads the first probe's
    // answer.
    std::fill(probe->begin(), probe->end(), 0);
    if (IssueMailboxCmd(row.handle, TRC_EXT_CMD, enquiry3, 1024, probe->data()) == TRC_ST_OK) {
      row.fw_class = 40;
    } else if (std::fill(probe->begin(), probe->end(), 0),
               IssueMailboxCmd(row.handle, TRC_ENQUIRY, none, 562, probe->data()) == TRC_ST_OK) {
      row.fw_class = 8;
    } else {
      rs::driver::CloseDevice(row.handle);
      row = detail::AdapterRow{};
      continue;
    }
    ++count;
  }
  state.adapter_count = count;
}

int PollConfigChange() { return TRC_ST_FAILED; }

int exec_cmd_entry(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                   std::uint32_t max_data, std::uint32_t* data_length, std::uint8_t* data) {
  return exec_cmd(cmd, p1, p2, p3, max_data, data_length, data);
}

int exec_cmd(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
             std::uint32_t /*max_data*/, std::uint32_t* data_length, std::uint8_t* data) {
  auto& state = State();
  // first_use is cleared before MR_Init, so initialisation runs once on the first command of the
  // process or after ResetLibrary.
  if (state.first_use) {
    state.first_use = false;
    MR_Init();
  }
  const std::uint8_t opcode = TrcOpcode(cmd);
  const std::uint8_t sub = static_cast<std::uint8_t>(p1);
  // Polling for changes skips the table lookup and the copies and uses a header-only buffer.
  if (opcode == TRC_POLL_CHANGES) {
    CmdBuffer buffer = NewBuffer(MIOCTL_INFO_SIZE);
    return ExecServerCmd(cmd, p1, p2, p3, data_length, buffer);
  }
  const bool extended = opcode == TRC_EXT_CMD || opcode == TRC_EXT2_CMD;
  const int adapter = TrcAdapter(cmd);
  // An adapter index past the count falls back to class 8 only for sizing; ExecServerCmd then
  // rejects it.
  const int fw_class = adapter < state.adapter_count ? state.adapters[adapter].fw_class : 8;
  int table_length = extended ? datalen_for_subop(opcode, sub) : DataLen(opcode, sub, fw_class);
  if (table_length < 0) {
    Report(EV_SERVICE_INFO, "Datalen Not Set", " ");
    table_length = 0;
  }
  const std::uint32_t size = static_cast<std::uint32_t>(table_length) + MIOCTL_INFO_SIZE;
  // The caller's length may exceed the table length by at most the header size. For example, with
  // opcode 0x04 on class 8, up to 178 plus MIOCTL_INFO_SIZE is accepted; anything more fails
  // before any allocation.
  if (*data_length > size) {
    *data_length = 0;
    return TRC_ST_FAILED;
  }
  const bool passthru = NeedsPassThruArea(opcode);
  CmdBuffer buffer = NewBuffer(size + (passthru ? PASSTHRU_BLOCK_SIZE : 0));
  if (!buffer) {
    Report(EV_OUT_OF_MEMORY, "exec_cmd: malloc failed", " ");
    return TRC_ST_FAILED;
  }
  std::uint8_t* area = buffer->data() + (passthru ? PASSTHRU_DATA_OFFSET : MIOCTL_INFO_SIZE);
  // room bounds both copies, so neither runs past the buffer whatever length the caller or the
  // driver reports.
  const std::size_t room = buffer->size() - static_cast<std::size_t>(area - buffer->data());
  const int direction = extended ? direction_for_subop(opcode, sub) : DirectionForCmd(opcode, sub);
  if ((direction & kDirIn) && data != nullptr) {
    std::memcpy(area, data, std::min<std::size_t>(*data_length, room));
  }
  const int status = ExecServerCmd(cmd, p1, p2, p3, data_length, buffer);
  // A status above TRC_ST_LAST_WITH_DATA carries no answer, so the zeroed length makes the
  // copy-out below copy nothing.
  if (status > TRC_ST_LAST_WITH_DATA) *data_length = 0;
  if ((direction & kDirOut) && data != nullptr) {
    std::memcpy(data, area, std::min<std::size_t>(*data_length, room));
  }
  return status;
}

int ExecServerCmd(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                  std::uint32_t* data_length, const CmdBuffer& buffer) {
  auto& state = State();
  const std::uint8_t opcode = TrcOpcode(cmd);
  const int adapter = TrcAdapter(cmd);
  // Every command, including local ones such as the session commands, needs an adapter index below
  // the probed count.
  if (adapter >= state.adapter_count) {
    *data_length = 0;
    return TRC_ST_FAILED;
  }
  const int fw_class = state.adapters[adapter].fw_class;
  // The answer length is kept only for a status that TrcStatusHasData says carries data; otherwise
  // it becomes 0.
  auto answer = [&](int status, std::uint32_t length) {
    *data_length = TrcStatusHasData(status) ? length : 0;
    return status;
  };
  switch (opcode) {
    case TRC_RECONSTRUCT: {
      // Sent with the caller's length, which exec_cmd lets exceed the record by up to the
      // header size: the driver must not run past the buffer made for the record.
      const std::uint32_t length = std::min<std::uint32_t>(
          *data_length, static_cast<std::uint32_t>(buffer->size()) - MIOCTL_INFO_SIZE);
      return answer(SendMailbox(adapter, opcode, p1, 0, 0, length, buffer), length);
    }
    case TRC_RECONSTRUCT_PROGRESS:
      return answer(SendMailbox(adapter, opcode, p1, 0, 0, 1, buffer), 1);
    case TRC_EXT_CMD: {
      const std::uint8_t sub = static_cast<std::uint8_t>(p1);
      // Only these sub-operations are sent to the adapter; any other fails without a mailbox.
      if (sub != 0x04 && sub != 0x0E && sub != 0x0F && sub != 0xC0 && sub != 0xE0) {
        *data_length = 0;
        return TRC_ST_FAILED;
      }
      const std::uint32_t length = static_cast<std::uint32_t>(datalen_for_subop(opcode, sub));
      return answer(SendMailbox(adapter, opcode, sub, p2, 0, length, buffer), length);
    }
    case TRC_EXT2_CMD: {
      const std::uint8_t sub = static_cast<std::uint8_t>(p1);
      if (sub != 0x02 && sub != 0x13 && sub != 0x26) {
        *data_length = 0;
        return 16;
      }
      const std::uint32_t length = static_cast<std::uint32_t>(datalen_for_subop(opcode, sub));
      return answer(SendMailbox(adapter, opcode, sub, p2, 0, length, buffer), length);
    }
    case TRC_ADAPTER_COUNT:
      (*buffer)[MIOCTL_INFO_SIZE] = static_cast<std::uint8_t>(state.adapter_count);
      *data_length = 1;
      return TRC_ST_OK;
    case TRC_IO_STATISTICS: {
      const int status = SendMailbox(adapter, opcode, 0, 0, 0, 192, buffer);
      *data_length = status == TRC_ST_OK ? 192 : 0;
      return status;
    }
    case TRC_SCSI_INQUIRY: case TRC_SCSI_READ_CAPACITY: case TRC_SCSI_FORMAT:
    case TRC_SCSI_ERASE: case TRC_SCSI_REZERO: case TRC_SCSI_START_STOP:
    case TRC_ENCL_SLOT_OPERATION: case TRC_MAKE_HOT_SPARE_PACKED:
      return ExecPassThruCmd(adapter, TrcRequestSlot(cmd), TrcCallMode(cmd), p1, p2, opcode,
                             data_length, buffer, p3);
    case TRC_MAKE_HOT_SPARE: {
      // p3's four bytes become the command data, sent as a set-device-state mailbox that marks the
      // drive as a hot spare.
      std::memcpy(buffer->data() + MIOCTL_INFO_SIZE, &p3, sizeof p3);
      const int status = SendMailbox(adapter, TRC_SET_DEVICE_STATE, p1, p2, TRC_DEV_HOT_SPARE,
                                     sizeof p3, buffer);
      *data_length = 0;
      return status;
    }
    case TRC_DRIVE_TEST_START: case TRC_DRIVE_TEST_PROGRESS: case TRC_DRIVE_TEST_ABORT:
      return DriveTestCommand(adapter, opcode, TrcRequestSlot(cmd), p1, p2, p3, data_length,
                              buffer);
    case TRC_READ_LD_SECTOR0: {
      const int status = SendMailbox(adapter, opcode, p1, 0, 0, 512, buffer);
      *data_length = status == TRC_ST_OK ? 512 : 0;
      return status;
    }
    case TRC_POLL_CHANGES:
      state.session_time_ms = GetTickCount();
      *data_length = 0;
      return PollConfigChange();
    case TRC_OPEN_SESSION:
      *data_length = 0;
      // Only one session can be open at a time; a second open is refused until a close.
      if (state.session_open) return TRC_ST_FULL_ACCESS_TAKEN;
      state.session_time_ms = GetTickCount();
      state.session_counters.fill(0);
      state.session_open = true;
      return TRC_ST_OK;
    case TRC_CLOSE_SESSION:
      state.session_time_ms = GetTickCount();
      state.session_open = false;
      *data_length = 0;
      return TRC_ST_OK;
    case TRC_KEEP_ALIVE:
      state.session_time_ms = GetTickCount();
      // A keep-alive refreshes the session time and clears this adapter's keep-alive counter.
      state.keep_alive[adapter] = 0;
      *data_length = 0;
      return TRC_ST_OK;
    default:
      break;
  }
  // An opcode at or above TRC_FIRST_LAYER_OPCODE that no case handled fails here and is never sent
  // as a mailbox.
  if (opcode >= TRC_FIRST_LAYER_OPCODE) {
    *data_length = 0;
    return TRC_ST_FAILED;
  }
  // Every remaining opcode is sent as a plain mailbox with the table length for the adapter's
  // class.
  const std::uint32_t length = LengthOf(opcode, static_cast<std::uint8_t>(p1), fw_class);
  return answer(SendMailbox(adapter, opcode, p1, p2, p3, length, buffer), length);
}

// Every valid handle is closed and its row cleared. first_use is set again, so the next exec_cmd
// probes the adapters from the start.
void ResetLibrary() {
  auto& state = State();
  for (auto& row : state.adapters) {
    if (row.handle != INVALID_HANDLE_VALUE) rs::driver::CloseDevice(row.handle);
    row = detail::AdapterRow{};
  }
  state.adapter_count = 0;
  state.first_use = true;
  state.session_open = false;
}

}  // namespace monitor::ntrc
