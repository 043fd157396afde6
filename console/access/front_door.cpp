/*
 * Routes each adapter call. Without a selector, or in local mode, it goes straight to the local
 * executor; otherwise it goes over TCP when the selector has a socket and over RPC when it does
 * not, and configuration record transfers are split into 1000-byte pieces. Successful calls that
 * write a configuration or start an initialisation set the exit code bits. The selector, the wait
 * display and the teardown are installed through setters and held as non-owning pointers, and
 * exit_console runs the teardown before ending the process with the collected flags.
 */
#include "console/access/front_door.h"

#include <algorithm>

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/ntrc/local_exec.h"

namespace {

RouteSelector* selector = nullptr;
ConsoleTeardown teardown = nullptr;
CallWaitShow call_wait_show = nullptr;

// The piece opcode of a configuration record transfer, or 0 for any other opcode.
std::uint8_t piece_opcode(std::uint8_t opcode) {
  switch (opcode) {
    case TRC_READ_CONFIG: return TRC_READ_CONFIG_PART;
    case TRC_WRITE_CONFIG: return TRC_WRITE_CONFIG_PART;
    case TRC_READ_CONFIG2: return TRC_READ_CONFIG2_PART;
    case TRC_WRITE_CONFIG2: return TRC_WRITE_CONFIG2_PART;
    default: return 0;
  }
}

int remote_call(AdapterCall& call) {
  // Only reached with a selector installed; a socket takes precedence over RPC.
  return selector->HasSocket() ? selector->SocketCall(call) : selector->RpcCall(call);
}

// Sends the record in pieces of 1000 bytes: maxdata / 1000 + 1 pieces, the piece number in
// param1, until one fails.
int piecewise_transfer(std::uint8_t opcode, std::uint32_t cmd, std::int32_t param2,
                       std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                       std::uint8_t* data) {
  const bool write = opcode == TRC_WRITE_CONFIG_PART || opcode == TRC_WRITE_CONFIG2_PART;
  // Example: maxdata 2500 gives 3 pieces of 1000, 1000 and 500 bytes; an exact multiple such as
  // 2000 still gives a third piece, of length 0.
  const std::uint32_t pieces = maxdata / CONFIG_PIECE_SIZE + 1;
  // The low opcode byte of cmd is replaced by the piece opcode, and the upper 24 bits are kept.
  const std::uint32_t piece_cmd = (cmd & 0xFFFFFF00u) | opcode;
  int status = TRC_ST_OK;
  for (std::uint32_t i = 0; i < pieces && status == TRC_ST_OK; ++i) {
    const std::uint32_t offset = i * CONFIG_PIECE_SIZE;
    const std::uint32_t length = std::min(maxdata - offset, CONFIG_PIECE_SIZE);
    // Only write pieces announce their length as bytes sent; read pieces send 0 and take up to
    // length bytes back.
    AdapterCall call{piece_cmd, static_cast<std::int32_t>(i), param2, param3, length,
                     write ? length : 0, data == nullptr ? nullptr : data + offset};
    status = remote_call(call);
    *datasz = call.datasz;
  }
  return status;
}

void record_success(std::uint32_t cmd, std::int32_t param1) {
  const std::uint8_t opcode = TrcOpcode(cmd);
  if (opcode == TRC_WRITE_CONFIG || opcode == TRC_WRITE_CONFIG2 ||
      (opcode == TRC_EXT_CMD && param1 == TRC_EXT_WRITE_CONFIG40)) {
    ExitCodeFlags |= EXIT_FLAG_CONFIG_WRITTEN;
  } else if (opcode == TRC_START_INIT) {
    ExitCodeFlags |= EXIT_FLAG_INITIALISED;
  }
}

}  // namespace

void set_route_selector(RouteSelector* s) { selector = s; }

bool remote_socket_open() {
  return selector != nullptr && !selector->IsLocal() && selector->HasSocket();
}

bool route_lost() { return selector != nullptr && !selector->IsLocal() && selector->Lost(); }

int issue_adapter_call(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                       std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                       std::uint8_t* data) {
  // A suspended machine sends nothing, and this early success return also skips record_success.
  if (PowerSuspended != 0) return TRC_ST_OK;
  std::uint32_t no_data = 0;
  // A null datasz is redirected to a local so that every route can write the answer length.
  if (datasz == nullptr) datasz = &no_data;
  int status;
  if (selector == nullptr || selector->IsLocal()) {
    status = exec_cmd(cmd, param1, param2, param3, maxdata, datasz, data);
  } else if (const std::uint8_t piece = piece_opcode(TrcOpcode(cmd)); piece != 0) {
    status = piecewise_transfer(piece, cmd, param2, param3, maxdata, datasz, data);
  } else {
    AdapterCall call{cmd, param1, param2, param3, maxdata, *datasz, data};
    status = remote_call(call);
    *datasz = call.datasz;
  }
  if (status == TRC_ST_OK) record_success(cmd, param1);
  return status;
}

void set_call_wait_show(CallWaitShow show) { call_wait_show = show; }

void show_call_wait(bool waiting) {
  if (call_wait_show != nullptr) call_wait_show(waiting);
}

void set_console_teardown(ConsoleTeardown t) { teardown = t; }

void run_console_teardown() {
  if (teardown != nullptr) teardown();
}

void exit_console() {
  run_console_teardown();
  engine_services().EndProcess(ExitCodeFlags);
}
