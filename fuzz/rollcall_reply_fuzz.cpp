// roll_call's reading of a registration server's reply. The first input byte picks the
// operation (0 to 4), the second its datasz or part number; the rest is what the "server"
// answers. Names are then taken from the received slots as the list walk writes them.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "registration/core/registration_wire.h"
#include "registration/roll_call/roll_call_client.h"

namespace {

constexpr std::size_t kPartCapacity = 512000;  // roll_call's receive buffer for operation 3

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto op = static_cast<std::uint8_t>(data[0] % 5);
  std::uint8_t datasz = data[1];
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  // The reply is in place before the request goes out; inputs are kept below the socket's
  // buffer (-max_len), so the write never waits.
  rs::net::send_all(pair[0], data + 2, static_cast<int>(size - 2));
  ::shutdown(pair[0], SHUT_WR);
  static std::vector<std::uint8_t> buffer(kPartCapacity);
  std::size_t received = 0;
  const std::string name(datasz, 'n');
  registration::SendPacket(pair[1], op, kPartCapacity, datasz, name, buffer, received);
  if (op == registration::QUERY_SERVER_LIST_EXT) {
    for (std::size_t slot = 0; slot < datasz && (slot + 1) * registration::kNameSlotSize <= received;
         ++slot) {
      volatile std::size_t length =
          registration::slot_text(buffer.data() + slot * registration::kNameSlotSize).size();
      (void)length;
    }
  }
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}
