// One accepted connection on TCP port 1047: its thread reads one request frame at a time,
// carries it out (or relays it to another host's raidserver) and sends one reply frame. The
// threads are kept for the next connections, so a burst of consoles does not pay a thread's
// creation and teardown each.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "adapter/adapter_call.h"
#include "platform/net/winsock.h"
#include "raidserver/access_rules.h"
#include "raidserver/guess_throttle.h"
#include "raidserver/ntrc/exec_cmd.h"

// What the request server knows of its machine, set once at start.
struct ServerContext {
  int scsi_adapters = 0;  // the SCSI adapter count of the start
  int ide_adapters = 0;
  bool has_adapters() const { return scsi_adapters + ide_adapters > 0; }
};
void SetServerContext(const ServerContext& context);

inline constexpr std::uint16_t kRequestPort = 1047;
// param2 of a session open that a server relays for a console of its own.
inline constexpr std::uint32_t kRelayedOpen = 255;
// A connection that neither receives nor sends for more ticks than this is dropped.
inline constexpr int kIdleTicks = 60;

class RpcInterface {
 public:
  // Takes over the socket, has it served on a thread of its own at once and links itself at
  // the head of the list; throws (std::system_error, std::bad_alloc) when it cannot, the
  // socket still the caller's. The connection counts against its address
  // (connection_count.h) until its thread ends and closes the socket.
  RpcInterface(SOCKET socket, in_addr peer);
  ~RpcInterface();
  RpcInterface(const RpcInterface&) = delete;
  RpcInterface& operator=(const RpcInterface&) = delete;

  // True once the connection's thread has finished or its socket is closed.
  bool Ended() const;
  // Every place being taken, a new connection from `address` (network order) takes the place of
  // the oldest connection without a checked full-access password of the address that holds the
  // most, when it holds fewer itself or is a station (an address that logged in before, which
  // takes a place whatever it holds): that connection is closed. Only a station takes a place
  // of a station. True when a place was given up.
  static bool TakePlaceFor(std::uint32_t address);
  // True when the connection has ended, or has been idle for more than kIdleTicks calls.
  bool CheckTimeOut();
  RpcInterface* GetNext() const { return next_; }
  static RpcInterface* GetHead() { return head_; }

  // Lock of the connection list.
  static std::mutex ForList;
  // Serialises every command execution and the Log.dat and server-list operations.
  static std::mutex ForRpcFunc;

 private:
  static void RpcThread(RpcInterface* connection);
  // Waits until the connection's thread has left it.
  void WaitUntilServed();
  // At the end of the connection's thread: ends the session, closes the relayed session and
  // both sockets.
  void Finish();
  // Ends the session this connection holds.
  void EndSession();
  // Gives the connection's place up and wakes its thread to close it; false when it had ended
  // or too many places given up are still closing.
  bool GiveUpPlace();
  // Each returns the data length, or -1 when the connection has to end.
  std::int64_t GetAndParseFullPacket();
  std::int64_t RpcFunc();
  std::int64_t PackAndSendFullPacket();

  // The IDE gate: true when the command is answered here, by idebridge.dll's host_exec or
  // with 255 for an adapter beyond the IDE adapters.
  bool RoutedToIde();
  void ExecuteOnIde();
  // Before a password check: waits for the client address's turn; false, with the check
  // answered 255 as not carried out, when the access rules refuse it or the address has no
  // turn soon enough.
  bool AwaitPasswordCheckTurn();
  // After a password check that had its turn: a failed one is recorded and pauses the
  // connection, the longer the more failures its address has had; a right full-access
  // password starts the count again; one not carried out (refused, or answered 255 as not
  // made) counts for nothing.
  void SettlePasswordCheck(bool carried_out);
  void OpenSessionOrRelay();
  void CloseSessionOrRelay();
  // The command carried out here; false when it was not (refused, or a password check
  // without a turn).
  bool ExecuteLocally();
  // The access check and exec_cmd, under ForRpcFunc; false when the check refused.
  bool ExecuteUnderLock();

  // What a relayed open finds of this server's connections to the far server: each address
  // there holds at most kConnectionsPerAddress of them, this server's as any other.
  enum class FarPlace {
    kFree,   // fewer than that are open
    kTaken,  // all were, and one of the console holding the most was given up for this one
    kNone,   // all are, and this connection's console holds as many as any that could give one up
  };
  // Counts this connection's relay against `far_address` (network order) when it has a place:
  // the relay's places at a far server are shared among the consoles it relays for, as a
  // server's are among the addresses connected to it.
  FarPlace TakeFarPlace(std::uint32_t far_address);
  // Shuts the relayed connection down for another console's; false when there is none.
  bool GiveUpFarPlace();
  // Relays the connection's session open to `host`; the open is answered 255 when it cannot.
  void RelayOpen(const std::string& host);
  bool ConnectToServer(const std::string& host);
  void ForwardPacket();
  void CloseForward();

  AdapterCallHeader& received() { return *reinterpret_cast<AdapterCallHeader*>(buffer_); }
  std::uint8_t* data() { return buffer_ + sizeof(AdapterCallHeader); }

  static RpcInterface* head_;

  std::atomic<SOCKET> socket_;
  std::atomic<bool> running_{true};
  std::atomic<int> idle_{0};
  bool serving_ = true;
  std::atomic<SOCKET> relay_{INVALID_SOCKET};
  // The far server's address the relay counts against (network order), 0 for none: set under
  // ForList, cleared when the relay closes or gives its place up.
  std::atomic<std::uint32_t> far_address_{0};
  // A relayed request is under way: the far server's answer is awaited.
  std::atomic<bool> forwarding_{false};
  // Counted against its address until it ends or gives its place up (under sockets_lock_).
  std::atomic<bool> holds_place_{true};
  // The full-access password was checked on it (here, or by the server it relays to): its
  // place is never given up.
  std::atomic<bool> password_checked_{false};
  // Held while a socket is closed, or shut down to wake the thread, so that neither is done to
  // a descriptor number the system has given to something else meanwhile.
  std::mutex sockets_lock_;
  std::string peer_text_;       // the client's address, as Log.dat names it
  in_addr peer_{};              // the client's address as accepted
  GuessSource guess_source_;    // whose turn a password check takes
  ConnectionId id_;
  // The parsed request.
  std::uint32_t cmd_ = 0;
  std::int32_t param1_ = 0, param2_ = 0, param3_ = 0;
  std::uint32_t maxdata_ = 0;
  std::uint32_t datasz_ = 0;
  // What the client takes of a reply's data: the larger of maxdata and the data it sent (a
  // command that sends data gets its answer in place of it).
  std::uint32_t reply_room_ = 0;
  int status_ = 0;
  std::uint64_t failed_check_pause_ms_ = 0;  // of the password check under way
  // The request header as received and the data area behind it, lent by the serving thread;
  // the reply is built over the header's last 8 bytes.
  std::uint8_t* buffer_ = nullptr;
  SessionRecord session_;
  ConfigStaging staging_;
  RpcInterface* next_ = nullptr;
  // Set (under served_lock_) once the connection's thread has left it for good.
  std::mutex served_lock_;
  std::condition_variable served_end_;
  bool served_ = false;
};
