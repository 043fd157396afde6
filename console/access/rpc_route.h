// The ONC RPC route: remote_exec of program 2000008 version 1, used when no TCP connection
// to the server could be made.
#pragma once

#include <cstdint>

#include "console/access/remote_exec_xdr.h"

// A client for the server name: a dotted IPv4 address directly, any other name through the
// machine's hosts file, then the resolver; UDP first, then TCP. Program 0 means 2000008, version 0 means 1. The
// client becomes the module's client. `port` 0 asks the host's port mapper; another port
// reaches a server at a dotted address there directly.
CLIENT* pv_open_transport(const char* server_name, std::uint32_t program = 0,
                          std::uint32_t version = 0, std::uint16_t port = 0);
// A client at a dotted address over "udp" (retry wait 5 s) or "tcp", total time-out 25 s.
CLIENT* open_transport_by_address(const char* dotted_address, std::uint32_t program,
                                  std::uint32_t version, const char* protocol,
                                  std::uint16_t port = 0);

// Client 0 means the module's client; both do nothing without a client. The call time-out
// also becomes the time-out of remote_exec_V1.
void set_call_timeout(CLIENT* client, long seconds, long microseconds);
void set_retry_timeout(CLIENT* client, long seconds, long microseconds);
// Destroys the client; clears the module's client when it was that one.
void close_transport(CLIENT* client);

// One remote_exec call; the RPC status (0 success, 16 without a client).
int remote_exec_V1(remote_exec_args* args, CLIENT* client, remote_exec_res* res,
                   timeval timeout);

// One adapter call over the module's client, with the signature of the TCP route; a call or
// answer too large for a datagram of a UDP client goes over TCP to the same server. A failed
// remote call shows message 100 and answers 255 with datasz 0. At most max(maxdata, datasz
// sent) answer bytes are stored, and no more than arrived.
int call_remote_exec(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                     std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                     std::uint8_t* data);
