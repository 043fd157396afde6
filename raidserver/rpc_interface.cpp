#include "raidserver/rpc_interface.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "adapter/trc.h"
#include "platform/net/reusable_threads.h"
#include "platform/system/clock.h"
#include "raidserver/connection_count.h"
#include "raidserver/frame_buffer.h"
#include "raidserver/ide_bridge.h"
#include "raidserver/server_list_fetch.h"
#include "raidserver/login_file.h"
#include "raidserver/server_log.h"
#include "raidserver/transport_cmds.h"

namespace {

ServerContext g_context;
std::atomic<ConnectionId> g_next_connection_id{1};

constexpr std::size_t kHostNameLength = 80;
constexpr char kLocalHostName[] = "localhost";
// Threads left waiting for the next connection after a burst; the rest wait kBurstLinger for
// another burst and then end.
constexpr std::size_t kIdleThreads = 16;
constexpr std::chrono::seconds kBurstLinger{10};

// The threads of every connection; never destroyed, as the process ends without it.
rs::net::ReusableThreads& ConnectionThreads() {
  static auto* threads = new rs::net::ReusableThreads(kIdleThreads, kBurstLinger);
  return *threads;
}

std::string DottedAddress(std::uint32_t network_order) {
  in_addr address{};
  address.s_addr = network_order;
  return rs::net::inet_ntoa(address);
}

// The synchronous call mode is the command layer's own, for its calls to itself: from a
// client it would run a long device command (a format takes hours) under the command lock,
// holding up every other console. A client's long command runs in a worker instead.
std::uint32_t ClientCommandWord(std::uint32_t cmd) {
  if (TrcCallMode(cmd) != TRC_CALL_MODE_SYNC) return cmd;
  return TrcCommandWord(TrcOpcode(cmd), TrcAdapter(cmd), TrcRequestSlot(cmd));
}

// The transport commands answer what each defines (a server list, the adapter counts), whatever
// the request's maxdata: their clients need not give one. Every other reply is cut to what the
// request asked for.
bool SizedByTheRequest(std::uint8_t opcode) {
  return opcode != RS_SERVER_LIST_PART && opcode != RS_SERVER_LIST && opcode != RS_ADAPTER_COUNTS;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void SetServerContext(const ServerContext& context) { g_context = context; }

std::mutex RpcInterface::ForList;
std::mutex RpcInterface::ForRpcFunc;
RpcInterface* RpcInterface::head_ = nullptr;

RpcInterface::RpcInterface(SOCKET socket, in_addr peer)
    : socket_(socket),
      peer_text_(rs::net::inet_ntoa(peer)),
      peer_(peer),
      guess_source_{peer.s_addr, 0},
      id_(g_next_connection_id++) {
  // Counted before its thread can end it (which uncounts it); when no thread can be had, the
  // constructor throws with nothing linked or counted.
  connection_counts().Opened(peer_.s_addr);
  try {
    ConnectionThreads().Run([this] {
      RpcThread(this);
      // Told under the lock: the destructor, and with it the lock, may go once it is free.
      std::lock_guard<std::mutex> lock(served_lock_);
      served_ = true;
      served_end_.notify_all();
    });
  } catch (...) {
    connection_counts().Closed(peer_.s_addr);
    throw;
  }
  std::lock_guard<std::mutex> lock(ForList);
  next_ = head_;
  head_ = this;
}

RpcInterface::~RpcInterface() {
  // No other connection may use the session, so it ends with its connection: before the
  // client sees the connection end.
  EndSession();
  {
    // Wake the thread out of its receive (on the client or on the relay): it ends the
    // connection and closes both.
    std::lock_guard<std::mutex> lock(sockets_lock_);
    if (socket_ != INVALID_SOCKET) rs::net::shutdown(socket_, SD_BOTH);
    if (relay_ != INVALID_SOCKET) rs::net::shutdown(relay_, SD_RECEIVE);
  }
  WaitUntilServed();
  std::lock_guard<std::mutex> lock(ForList);
  for (RpcInterface** link = &head_; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

void RpcInterface::Finish() {
  // The session ends before the client sees the connection end, and the relayed session is
  // closed on the far server.
  EndSession();
  if (relay_ != INVALID_SOCKET) {
    AdapterCallHeader close{TRC_CLOSE_SESSION, 0, 0, 0, 0, 0};
    rs::net::send_all(relay_, &close, sizeof close);
    CloseForward();
  }
  std::lock_guard<std::mutex> lock(sockets_lock_);
  rs::net::closesocket(socket_);
  socket_ = INVALID_SOCKET;
  if (holds_place_) {
    connection_counts().Closed(peer_.s_addr);
  } else {
    connection_counts().ClosedAfterGivingUp();
  }
}

bool RpcInterface::GiveUpPlace() {
  std::lock_guard<std::mutex> lock(sockets_lock_);
  if (!holds_place_ || socket_ == INVALID_SOCKET || !connection_counts().GiveUpPlace(peer_.s_addr)) {
    return false;
  }
  holds_place_ = false;
  // Woken out of its receive, the thread ends the connection as the client's close would.
  rs::net::shutdown(socket_, SD_BOTH);
  if (relay_ != INVALID_SOCKET) rs::net::shutdown(relay_, SD_RECEIVE);
  return true;
}

bool RpcInterface::TakePlaceFor(std::uint32_t address) {
  GuessThrottle& throttle = password_guess_throttle();
  const auto logged_in_before = [&](std::uint32_t holder) { return throttle.LoggedInBefore({holder, 0}); };
  const bool station = logged_in_before(address);
  const ConnectionCounts& counts = connection_counts();
  std::lock_guard<std::mutex> lock(ForList);
  // The oldest connection of each other address that may give its place up: the list runs
  // from the newest.
  std::unordered_map<std::uint32_t, RpcInterface*> oldest;
  for (RpcInterface* c = head_; c != nullptr; c = c->next_) {
    if (c->peer_.s_addr == address || c->password_checked_ || !c->holds_place_ || c->Ended()) continue;
    oldest[c->peer_.s_addr] = c;
  }
  // Only a station takes a place of another station.
  RpcInterface* giving_up = nullptr;
  int most = 0;
  for (const auto& [holder, connection] : oldest) {
    if (const int held = counts.Held(holder); held > most && (station || !logged_in_before(holder))) {
      most = held;
      giving_up = connection;
    }
  }
  if (giving_up == nullptr || (!station && counts.Held(address) >= most)) return false;
  return giving_up->GiveUpPlace();
}

void RpcInterface::EndSession() {
  std::lock_guard<std::mutex> lock(ForRpcFunc);
  EndConnectionSession(session_, id_);
}

void RpcInterface::WaitUntilServed() {
  std::unique_lock<std::mutex> lock(served_lock_);
  served_end_.wait(lock, [this] { return served_; });
}

bool RpcInterface::Ended() const { return !running_ || socket_ == INVALID_SOCKET; }

bool RpcInterface::CheckTimeOut() { return Ended() || ++idle_ > kIdleTicks; }

void RpcInterface::RpcThread(RpcInterface* connection) {
  connection->buffer_ = LendFrameBuffer();
  while (connection->running_ && connection->buffer_ != nullptr) {
    if (connection->GetAndParseFullPacket() < 0) break;
    connection->RpcFunc();
    if (connection->PackAndSendFullPacket() < 0) break;
  }
  // Its descriptors go back at once, not at the next tick: clients that reconnect at once
  // never pile up finished connections.
  connection->Finish();
  connection->running_ = false;
}

std::int64_t RpcInterface::GetAndParseFullPacket() {
  idle_ = 0;
  AdapterCallHeader& header = received();
  if (rs::net::recv_all(socket_, &header, sizeof header) != sizeof header) return -1;
  cmd_ = header.cmd;
  param1_ = static_cast<std::int32_t>(header.param1);
  param2_ = static_cast<std::int32_t>(header.param2);
  param3_ = static_cast<std::int32_t>(header.param3);
  maxdata_ = header.maxdata;
  datasz_ = header.datasz;
  reply_room_ = std::max(maxdata_, datasz_);

  if (cmd_ == RS_SERVER_LIST && param1_ == 1) cmd_ = RS_SERVER_LIST_PART;
  if (cmd_ == TRC_OPEN_SESSION && header.param2 == kRelayedOpen) {
    // The console behind a relaying server; the relaying server stays named beside it,
    // because anyone can claim an address.
    const std::string claimed = DottedAddress(header.param3);
    const std::string relaying_server = rs::net::inet_ntoa(peer_);
    peer_text_ = claimed + " via " + relaying_server;
    // Password checks take the console's turns, not the relaying server's, which the other
    // consoles it relays share; with the relaying server kept beside it, a claimed address
    // never takes another peer's turns or logins, nor the new addresses' line.
    guess_source_ = {header.param3, peer_.s_addr};
  }
  // The frame carries datasz data bytes whatever the maximum: a command that only sends data
  // (maximum 0) gets them, and the next frame starts after them.
  // A frame longer than the data area ends the connection without a reply.
  if (datasz_ > TRC_MAX_FRAME_DATA) return -1;
  if (datasz_ > 0 &&
      rs::net::recv_all(socket_, data(), static_cast<int>(datasz_)) != static_cast<int>(datasz_)) {
    return -1;
  }
  return datasz_;
}

std::int64_t RpcInterface::PackAndSendFullPacket() {
  idle_ = 0;
  // No reply carries more than the request asked for, whatever a command, the IDE adapter
  // library, a gateway plug-in or a relayed server answered.
  if (SizedByTheRequest(TrcOpcode(cmd_))) datasz_ = std::min(datasz_, reply_room_);
  // Status and length overwrite the header's last two words, so the reply is contiguous.
  std::uint8_t* reply = data() - sizeof(AdapterCallReply);
  const AdapterCallReply words{static_cast<std::uint32_t>(status_), datasz_};
  std::memcpy(reply, &words, sizeof words);
  const int length = static_cast<int>(sizeof words + datasz_);
  if (rs::net::send_all(socket_, reply, length) != length) return -1;
  return datasz_;
}

bool RpcInterface::RoutedToIde() {
  // A relaying connection's commands belong to the far server, whatever their adapter.
  if (g_context.ide_adapters == 0 || !serving_) return false;
  switch (TrcOpcode(cmd_)) {
    case RS_SERVER_LIST_PART:
    case TRC_ADAPTER_COUNT:
    case RS_ADAPTER_COUNTS:
    case RS_CLEAR_LOG:
    case RS_READ_LOG:
    case RS_SERVER_LIST:
      return false;
    case TRC_CHECK_PASSWORD:
    case TRC_OPEN_SESSION:
    case TRC_CLOSE_SESSION:
      if (g_context.scsi_adapters > 0) return false;
      ExecuteOnIde();
      return true;
    default:
      break;
  }
  const int adapter = TrcAdapter(cmd_);
  if (adapter < g_context.scsi_adapters) return false;
  if (adapter >= g_context.scsi_adapters + g_context.ide_adapters) {
    status_ = TRC_ST_FAILED;
    datasz_ = 0;
  } else {
    ExecuteOnIde();
  }
  return true;
}

void RpcInterface::ExecuteOnIde() {
  if (!AwaitPasswordCheckTurn()) return;
  bool carried_out = false;
  {
    std::lock_guard<std::mutex> lock(ForRpcFunc);
    carried_out = AccessAllowed(session_, id_, cmd_, param1_);
    if (!carried_out) {
      status_ = TRC_ST_FAILED;
      datasz_ = 0;
    } else {
      status_ = IdeHostExec(cmd_, param1_, param2_, param3_, maxdata_, &datasz_, data(),
                            TRC_MAX_FRAME_DATA);
      status_ = UpdateSessionRecord(session_, id_, true, cmd_, param1_, status_, data(), datasz_);
    }
  }
  SettlePasswordCheck(carried_out);
}

bool RpcInterface::AwaitPasswordCheckTurn() {
  if (TrcOpcode(cmd_) != TRC_CHECK_PASSWORD) return true;
  {
    // A check the access rules refuse is no guess of this address: it takes no turn.
    std::lock_guard<std::mutex> lock(ForRpcFunc);
    if (!AccessAllowed(session_, id_, cmd_, param1_)) {
      status_ = TRC_ST_FAILED;
      datasz_ = 0;
      return false;
    }
  }
  const auto turn = password_guess_throttle().TakeTurn(guess_source_, rs::sys::clock().tick_ms());
  if (!turn) {
    // Not carried out, so not answered as a wrong password: the password may well be right.
    status_ = TRC_ST_FAILED;
    datasz_ = 0;
    return false;
  }
  // Outside the command lock: only the connections of this address wait.
  Sleep(static_cast<DWORD>(turn->wait_ms));
  failed_check_pause_ms_ = turn->pause_ms;
  return true;
}

void RpcInterface::SettlePasswordCheck(bool carried_out) {
  if (TrcOpcode(cmd_) != TRC_CHECK_PASSWORD) return;
  GuessThrottle& throttle = password_guess_throttle();
  if (!carried_out || status_ == TRC_ST_FAILED) {
    // Refused after the wait (its session ended meanwhile), or a check that could not be made
    // (raidpass.val not opened for want of descriptors or memory): not a failure either.
    throttle.NotFailed(guess_source_);
  } else if (status_ == TRC_ST_FULL_ACCESS_TAKEN) {
    // The right password, with full access gone to the console of the machine meanwhile.
    throttle.LoggedIn(guess_source_);
  } else if (status_ != TRC_ST_OK) {
    AppendLogDat(RS_EVENT_ERROR, "Authorization Failed from " + peer_text_);
    Sleep(static_cast<DWORD>(failed_check_pause_ms_));
  } else if ((param1_ & 0xFF) == 0) {
    password_checked_ = true;
    if (const int err = throttle.LoggedIn(guess_source_); err != 0) ReportUnusableFile(LoginFilePath(), "written", err);
  } else {
    // The view-only entry is empty unless set by hand: its success forgives nothing.
    throttle.NotFailed(guess_source_);
  }
}

std::int64_t RpcInterface::RpcFunc() {
  if (RoutedToIde()) return datasz_;
  const std::uint8_t opcode = TrcOpcode(cmd_);
  switch (opcode) {
    case RS_SERVER_LIST_PART: {
      // The fetch waits on the registration server: never under the command lock.
      const bool fetched = param2_ != 0 || FetchServerList(kListInParts) == 0;
      const std::string list_path = ServerListPath();
      std::lock_guard<std::mutex> lock(ForRpcFunc);
      status_ = ServerListPart(list_path, param2_, fetched, g_context.has_adapters(), &datasz_,
                               data());
      break;
    }
    case RS_SERVER_LIST: {
      const bool fetched = FetchServerList(kWholeList) == 0;
      const std::string list_path = ServerListPath();
      std::lock_guard<std::mutex> lock(ForRpcFunc);
      status_ = ServerListWhole(list_path, fetched, g_context.has_adapters(), &datasz_, data());
      break;
    }
    case RS_ADAPTER_COUNTS:
      status_ = AdapterCounts(g_context.scsi_adapters, g_context.ide_adapters, &datasz_, data());
      break;
    case RS_CLEAR_LOG:
    case RS_READ_LOG:
      if (opcode == RS_READ_LOG) std::memset(data(), 0, TRC_MAX_FRAME_DATA);
      if (!serving_) {
        ForwardPacket();
        break;
      }
      {
        std::lock_guard<std::mutex> lock(ForRpcFunc);
        if (!FullAccessAllowed(session_, id_)) {
          status_ = TRC_ST_FAILED;
          datasz_ = 0;
        } else if (opcode == RS_CLEAR_LOG) {
          status_ = ClearLogDat(&datasz_);
        } else {
          status_ = ReadLogDat(maxdata_, &datasz_, data());
        }
      }
      break;
    case TRC_OPEN_SESSION:
      if (!serving_) {
        ForwardPacket();
      } else {
        OpenSessionOrRelay();
      }
      break;
    case TRC_CLOSE_SESSION:
      CloseSessionOrRelay();
      break;
    default:
      if (!serving_) {
        ForwardPacket();
      } else {
        ExecuteLocally();
      }
      break;
  }
  return datasz_;
}

bool RpcInterface::ExecuteUnderLock() {
  if (CloseFullAccessClaim(session_, cmd_, param1_)) {
    status_ = TRC_ST_OK;
    datasz_ = 0;
    return true;
  }
  if (!AccessAllowed(session_, id_, cmd_, param1_)) {
    status_ = TRC_ST_FAILED;
    datasz_ = 0;
    return false;
  }
  // Places are counted by who is connected: a relayed open's console is only a claim, which
  // shares out its peer's places among the consoles behind it.
  const bool relayed_open = TrcOpcode(cmd_) == TRC_OPEN_SESSION && static_cast<std::uint32_t>(param2_) == kRelayedOpen;
  const CallOrigin origin{id_, &staging_, peer_.s_addr,
                          relayed_open ? static_cast<std::uint32_t>(param3_) : peer_.s_addr};
  status_ = exec_cmd(ClientCommandWord(cmd_), param1_, param2_, param3_, maxdata_, &datasz_,
                     data(), origin);
  status_ = UpdateSessionRecord(session_, id_, false, cmd_, param1_, status_, data(), datasz_);
  return true;
}

bool RpcInterface::ExecuteLocally() {
  if (!AwaitPasswordCheckTurn()) return false;
  bool carried_out = false;
  {
    std::lock_guard<std::mutex> lock(ForRpcFunc);
    carried_out = ExecuteUnderLock();
  }
  SettlePasswordCheck(carried_out);
  return carried_out;
}

void RpcInterface::OpenSessionOrRelay() {
  // The name of the host whose adapters the console wants: at most the bytes sent, up to
  // the first terminator.
  const char* text = reinterpret_cast<const char*>(data());
  const std::string host(text, strnlen(text, datasz_));
  char local_name[kHostNameLength + 1] = {};
  rs::net::gethostname(local_name, kHostNameLength);

  if (EqualIgnoringCase(host, local_name) ||
      (g_context.has_adapters() && host == kLocalHostName)) {
    bool carried_out = false;
    {
      std::lock_guard<std::mutex> lock(ForRpcFunc);
      carried_out = ExecuteUnderLock();
    }
    if (carried_out && param1_ == TRC_ACCESS_FULL) {
      AppendLogDat(RS_EVENT_CONNECTED, "Connected from " + peer_text_);
    } else if (carried_out && param1_ == TRC_ACCESS_VIEW_ONLY) {
      AppendLogDat(RS_EVENT_CONNECTED, "Connected (View Only) from " + peer_text_);
    }
    return;
  }
  // An open that another server relayed is not relayed again: a name that leads back to a
  // server of the chain would otherwise relay for ever.
  if (static_cast<std::uint32_t>(param2_) == kRelayedOpen) {
    status_ = TRC_ST_FAILED;
    datasz_ = 0;
    return;
  }
  RelayOpen(host);
}

void RpcInterface::CloseSessionOrRelay() {
  const std::string record = "Disconnected from " + peer_text_;
  if (serving_) {
    // Only the close of the connection's own session is recorded: close frames from a peer
    // without a session would otherwise grow Log.dat as fast as they arrive.
    if (ExecuteLocally()) AppendLogDat(RS_EVENT_DISCONNECTED, record);
    return;
  }
  AppendLogDat(RS_EVENT_DISCONNECTED, record);
  ForwardPacket();
  CloseForward();
  serving_ = true;
}
