#include "registration/roll_call/roll_call_client.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/system/machine_root.h"
#include "registration/core/registration_files.h"
#include "registration/core/registration_wire.h"

namespace registration {

std::optional<std::string> FindRegistrationServer() {
  std::ifstream in(rs::sys::shared_file(kRollKeepFile));
  if (!in) return std::nullopt;
  return parse_rollkeep(in);
}

SOCKET CreateSocket(const std::string& host, std::uint16_t port) {
  const hostent* entry = rs::net::gethostbyname(host.c_str());
  if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0])
    return INVALID_SOCKET;
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  const SOCKET s = rs::net::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  const sockaddr_in peer = rs::net::make_address(address, port);
  if (rs::net::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) ==
      SOCKET_ERROR) {
    rs::net::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

std::uint8_t SendPacket(SOCKET s, std::uint8_t op, std::uint32_t maxdata, std::uint8_t& datasz,
                        const std::string& name, std::vector<std::uint8_t>& data,
                        std::size_t& received) {
  received = 0;
  const std::vector<std::uint8_t> request =
      encode_request(op, static_cast<std::uint8_t>(maxdata & 0xFF), datasz, name);
  if (rs::net::send_all(s, request.data(), static_cast<int>(request.size())) !=
      static_cast<int>(request.size()))
    return kResultFailure;

  std::uint8_t header[kReplyHeaderSize] = {kResultFailure, 0};
  if (rs::net::recv_all(s, &header[0], 1) != 1) return kResultFailure;
  if (rs::net::recv_all(s, &header[1], 1) != 1) return kResultFailure;
  datasz = header[1];

  std::size_t wanted = 0;
  if (op == QUERY_SERVER_LIST) wanted = datasz;
  if (op == QUERY_SERVER_LIST_EXT) wanted = std::size_t{datasz} * kNameSlotSize;
  wanted = std::min(wanted, data.size());  // the capacity bounds what a server may send
  if (wanted == 0) return header[0];
  const int n = rs::net::recv_all(s, data.data(), static_cast<int>(wanted));
  if (n > 0) received = static_cast<std::size_t>(n);
  return n == static_cast<int>(wanted) ? header[0] : kResultFailure;
}

}  // namespace registration
