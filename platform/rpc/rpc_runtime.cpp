/*
 * Turns a dotted IPv4 address and port into a sockaddr_in and opens a UDP or TCP ONC RPC client on
 * it; the run-time start and stop calls do nothing but report success.
 */
#include "platform/rpc/rpc_runtime.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

int RPCInit(void*) { return 1; }

void RPCExit() {}

CLIENT* rpc_client_for_address(const char* dotted_address, std::uint16_t port,
                               std::uint32_t program, std::uint32_t version,
                               const char* protocol, int udp_retry_seconds) {
  if (dotted_address == nullptr || protocol == nullptr) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // inet_pton accepts only the dotted IPv4 form, so a host name or IPv6 text yields no client.
  if (::inet_pton(AF_INET, dotted_address, &address.sin_addr) != 1) return nullptr;
  int socket = RPC_ANYSOCK;
  if (std::strcmp(protocol, "udp") == 0) {
    timeval retry{udp_retry_seconds, 0};
    return clntudp_create(&address, program, version, retry, &socket);
  }
  if (std::strcmp(protocol, "tcp") == 0) {
    return clnttcp_create(&address, program, version, &socket, 0, 0);
  }
  return nullptr;
}
