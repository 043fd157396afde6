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
};

// Installs the selector (not owned); nullptr means local mode.
void set_route_selector(RouteSelector* selector);
// True when calls travel over an open TCP connection to a raidserver.
bool remote_socket_open();

// Bytes per piece of a configuration transfer on the remote routes.
inline constexpr std::uint32_t CONFIG_PIECE_SIZE = 1000;

// One adapter call. *datasz: bytes sent on entry, answer bytes on return; `data` holds at
// least max(maxdata, *datasz) bytes. Returns the status (0 success, 1-15 firmware statuses
// with data, above 15 failure; 255 for every transport failure). While PowerSuspended is
// set nothing is sent and the answer is 0.
int issue_adapter_call(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                       std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                       std::uint8_t* data);

// The console's orderly stop from anywhere: the shell's teardown (windows, help, kit), the
// handles, then the process ends with ExitCodeFlags.
using ConsoleTeardown = void (*)();
void set_console_teardown(ConsoleTeardown teardown);
// Runs the shell's teardown, when one is installed.
void run_console_teardown();
void exit_console();
