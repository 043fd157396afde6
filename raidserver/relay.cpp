// The gateway relay of a connection: after a session open that names another host, every
// frame goes unchanged to that host's raidserver and its reply comes back.
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "adapter/trc.h"
#include "platform/system/machine.h"
#include "raidserver/connection_count.h"
#include "raidserver/rpc_interface.h"
#include "raidserver/server_log.h"
#include "raidserver/transport_cmds.h"

namespace {

// A relayed open that took another console's place at the far server: until that server has
// seen the connection given up close, it closes the new one unanswered, as one too many from
// this server's address. The open is sent again after a pause, for a second at most.
constexpr auto kFarPlacePause = std::chrono::milliseconds(20);
constexpr int kFarPlaceTries = 50;

}  // namespace

RpcInterface::FarPlace RpcInterface::TakeFarPlace(std::uint32_t far_address) {
  std::lock_guard<std::mutex> lock(ForList);
  // This server's relays to the far server by console, and each console's oldest relay that
  // may be given up (the list runs from the newest): one whose full-access password the far
  // server checked never is. An idle one goes first: the far server sees a relay close only
  // when it next reads from it, after any answer under way, which a password check's turn may
  // put off for seconds.
  struct Candidates {
    RpcInterface* oldest = nullptr;
    RpcInterface* oldest_idle = nullptr;
  };
  int open = 0;
  std::unordered_map<std::uint32_t, int> held;
  std::unordered_map<std::uint32_t, Candidates> candidates;
  for (RpcInterface* c = head_; c != nullptr; c = c->next_) {
    if (c == this || c->far_address_ != far_address) continue;
    ++open;
    ++held[c->peer_.s_addr];
    if (c->password_checked_ || c->relay_ == INVALID_SOCKET || c->Ended()) continue;
    Candidates& of_console = candidates[c->peer_.s_addr];
    of_console.oldest = c;
    if (!c->forwarding_) of_console.oldest_idle = c;
  }
  if (open < kConnectionsPerAddress) {
    far_address_ = far_address;
    return FarPlace::kFree;
  }
  RpcInterface* giving_up = nullptr;
  int most = 0;
  for (const auto& [console, of_console] : candidates) {
    if (held[console] > most) {
      most = held[console];
      giving_up = of_console.oldest_idle != nullptr ? of_console.oldest_idle : of_console.oldest;
    }
  }
  if (giving_up == nullptr || held[peer_.s_addr] >= most || !giving_up->GiveUpFarPlace()) return FarPlace::kNone;
  far_address_ = far_address;
  return FarPlace::kTaken;
}

bool RpcInterface::GiveUpFarPlace() {
  std::lock_guard<std::mutex> lock(sockets_lock_);
  if (relay_ == INVALID_SOCKET) return false;
  far_address_ = 0;
  // The far server ends the connection and its session; this console's next relayed request
  // is answered 255, as one out of step with the far server is, until it closes its session.
  rs::net::shutdown(relay_, SD_BOTH);
  return true;
}

void RpcInterface::RelayOpen(const std::string& host) {
  // A name that leads nowhere is reported by the connect.
  const std::vector<in_addr> addresses = rs::sys::resolve_host(host);
  const std::uint32_t far_address = addresses.empty() ? 0 : addresses.front().s_addr;
  const FarPlace place = far_address == 0 ? FarPlace::kFree : TakeFarPlace(far_address);
  const std::uint32_t request_length = datasz_;
  for (int tries = 1; place != FarPlace::kNone; ++tries) {
    if (!ConnectToServer(host)) break;
    serving_ = false;
    ForwardPacket();
    if (relay_ != INVALID_SOCKET || place == FarPlace::kFree || tries == kFarPlaceTries) return;
    // Closed unanswered: the header and data were sent and stay as they were.
    far_address_ = far_address;
    datasz_ = request_length;
    std::this_thread::sleep_for(kFarPlacePause);
  }
  // The connection is its own again, as before the open.
  serving_ = true;
  far_address_ = 0;
  status_ = TRC_ST_FAILED;
  datasz_ = 0;
}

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
  forwarding_ = true;
  const bool answered =
      rs::net::send_all(relay_, &header, length) == length &&
      rs::net::recv_all(relay_, &reply, sizeof reply) == static_cast<int>(sizeof reply) &&
      reply.datasz <= TRC_MAX_FRAME_DATA &&
      rs::net::recv_all(relay_, data(), static_cast<int>(reply.datasz)) == static_cast<int>(reply.datasz);
  forwarding_ = false;
  if (!answered) {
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
  far_address_ = 0;
}
