// The ONC RPC run time of the console: libtirpc's clnt_ and xdr_ calls (rpc/rpc.h), the
// run-time start and stop that the console brackets its use with, and client creation for
// a dotted IPv4 address.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>

// The run time needs no per-window set-up here; both answer success and may be called
// any number of times.
int RPCInit(void* window);
void RPCExit();

// A client for program/version at a dotted IPv4 address over "udp" or "tcp". Port 0 asks
// the host's port mapper, as every client does; any other port reaches the server there
// directly. `udp_retry_seconds` is the UDP retransmission wait. nullptr on failure (bad
// address, unknown protocol, no port mapper answer, refused TCP connection).
CLIENT* rpc_client_for_address(const char* dotted_address, std::uint16_t port,
                               std::uint32_t program, std::uint32_t version,
                               const char* protocol, int udp_retry_seconds);
