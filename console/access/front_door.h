// The console's one front door for adapter calls: the local adapter layer, the TCP
// connection to a raidserver, or ONC RPC, as the server list chooses.
#pragma once

#include <cstdint>

#include "adapter/adapter_call.h"

// The route choice and the two remote routes; the server list answers it. Without one
// installed every call goes to the local adapter layer.
class RouteSelector {
 public:
  virtual ~RouteSelector() = default;
  virtual bool IsLocal() const = 0;
  virtual bool HasSocket() const = 0;
  // One call over TCP or RPC: status, the answer in call.data, its length in call.datasz.
  virtual int SocketCall(AdapterCall& call) = 0;
  virtual int RpcCall(AdapterCall& call) = 0;
  // True once the route to the open server has failed in the middle of a call (no answer
  // within the give-up time, or the connection broken): every later call fails without
  // reaching the server, so no failure seen since tells anything about the adapter.
  virtual bool Lost() const { return false; }
};

// Installs the selector (not owned); nullptr means local mode.
void set_route_selector(RouteSelector* selector);
// True when calls travel over an open TCP connection to a raidserver.
bool remote_socket_open();
// True when the route to the open server has been lost (RouteSelector::Lost).
bool route_lost();

// Bytes per piece of a configuration transfer on the remote routes.
inline constexpr std::uint32_t CONFIG_PIECE_SIZE = 1000;

// One adapter call. *datasz: bytes sent on entry, answer bytes on return; `data` holds at
// least max(maxdata, *datasz) bytes. Returns the status (0 success, 1-15 firmware statuses
// with data, above 15 failure; 255 for every transport failure). While PowerSuspended is
// set nothing is sent and the answer is 0.
int issue_adapter_call(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                       std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                       std::uint8_t* data);

// A remote call that has waited this long (machine time) for its server is shown as a wait.
inline constexpr double CALL_WAIT_NOTICE_MS = 2000.0;
// What shows the wait: called with true about ten times a second while a call waits past the
// notice time (to show it and keep it painted; it must run no adapter call), then once with
// false when the wait has ended. Without one nothing is shown.
using CallWaitShow = void (*)(bool waiting);
void set_call_wait_show(CallWaitShow show);
void show_call_wait(bool waiting);

// The console's orderly stop from anywhere: the shell's teardown (windows, help, kit), the
// handles, then the process ends with ExitCodeFlags.
using ConsoleTeardown = void (*)();
void set_console_teardown(ConsoleTeardown teardown);
// Runs the shell's teardown, when one is installed.
void run_console_teardown();
void exit_console();
