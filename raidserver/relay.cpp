// The gateway relay of a connection: after a session open that names another host, every
// frame goes unchanged to that host's raidserver and its reply comes back.
#include <cstring>

#include "adapter/trc.h"
#include "platform/system/machine.h"
#include "raidserver/rpc_interface.h"
#include "raidserver/server_log.h"
#include "raidserver/transport_cmds.h"

bool RpcInterface::ConnectToServer(const std::string& host) {
  relay_ = rs::net::connect_tcp(host.c_str(), kRequestPort);
  // A hosts file that stands there and cannot be read is why the name led nowhere.
  if (relay_ == INVALID_SOCKET && rs::sys::hosts_file_error() != 0) {
    PrintAndLogMessage(RS_EVENT_ERROR, rs::sys::hosts_file_fault(rs::sys::hosts_file_error()), 1);
  }
  return relay_ != INVALID_SOCKET;
}

void RpcInterface::ForwardPacket() {
  status_ = TRC_ST_FAILED;
  const std::uint32_t request_length = datasz_;
  datasz_ = 0;
  if (relay_ == INVALID_SOCKET) return;

  AdapterCallHeader& header = received();
  if (TrcOpcode(header.cmd) == TRC_OPEN_SESSION) {
    // The far server logs the console's address, not this server's.
    header.param2 = kRelayedOpen;
    header.param3 = peer_.s_addr;
  }
  int length = static_cast<int>(sizeof header + request_length);
  if (TrcOpcode(header.cmd) == RS_READ_LOG) {
    header.datasz = 0;  // the header travels alone
    length = sizeof header;
  }
  AdapterCallReply reply{};
  if (rs::net::send_all(relay_, &header, length) != length ||
      rs::net::recv_all(relay_, &reply, sizeof reply) != static_cast<int>(sizeof reply) ||
      reply.datasz > TRC_MAX_FRAME_DATA ||
      rs::net::recv_all(relay_, data(), static_cast<int>(reply.datasz)) !=
          static_cast<int>(reply.datasz)) {
    // Out of step with the far server: every later relayed request answers 255 until the
    // console closes its session.
    CloseForward();
    return;
  }
  status_ = static_cast<int>(reply.status);
  datasz_ = reply.datasz;
  if (TrcOpcode(cmd_) == TRC_CHECK_PASSWORD && (param1_ & 0xFF) == 0 && status_ == TRC_ST_OK) {
    password_checked_ = true;
  }
}

void RpcInterface::CloseForward() {
  // Never while the destructor wakes the thread through it.
  std::lock_guard<std::mutex> lock(sockets_lock_);
  if (relay_ != INVALID_SOCKET) rs::net::closesocket(relay_);
  relay_ = INVALID_SOCKET;
}
