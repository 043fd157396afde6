#pragma once
// What roll_keep does with one request: the store operation of the request's operation,
// the reply's result and data, and the events it reports.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "registration/core/registration_events.h"
#include "registration/core/server_list_store.h"

namespace registration {

struct RequestOutcome {
  // false: the connection is closed without a reply, as a list walk that was refused ends, so
  // that its client cannot take the refusal for the list's end.
  bool replies = true;
  std::uint8_t result = 0;
  std::uint8_t datasz = 0;  // for operation 3 the number of names
  std::array<std::string, 3> names;
};

// op is the request's first byte, maxdata its second (which tells a client's list walks
// apart), datasz its third (operation 3: the part number), name the request's data as a C
// string, client the client's IPv4 address (whose list walk operation 3 continues, and
// against which the names it adds count). Every store call holds ForRpcFunc.
RequestOutcome carry_out_request(ServerListStore& store, std::mutex& ForRpcFunc,
                                 const EventReporter& report, std::uint8_t op,
                                 std::uint8_t maxdata, std::uint8_t datasz,
                                 std::string_view name, std::uint32_t client);

}  // namespace registration
