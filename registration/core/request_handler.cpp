#include "registration/core/request_handler.h"

#include "registration/core/registration_wire.h"

namespace registration {
namespace {

// A name that holds a line end would split into several entries of servlist.dat, one name
// per line, so it is refused like a failed registration.
bool fits_server_list(std::string_view name) {
  return name.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

RequestOutcome carry_out_request(ServerListStore& store, std::mutex& ForRpcFunc,
                                 const EventReporter& report, std::uint8_t op,
                                 std::uint8_t maxdata, std::uint8_t datasz, std::string_view name,
                                 std::uint32_t client) {
  RequestOutcome out;
  switch (op) {
    case UNREGISTER_SERVER:
    case REGISTER_SERVER:
    case RE_REGISTER_SERVER: {
      out.datasz = 0;
      int rc = -1;
      {
        std::lock_guard lock(ForRpcFunc);
        if (op == UNREGISTER_SERVER)
          rc = store.unregister_server(name);
        else if (fits_server_list(name))
          rc = op == REGISTER_SERVER ? store.register_server(name, client)
                                   : store.re_register_server(name, client);
      }
      out.result = rc == 0 ? kResultSuccess : kResultFailure;
      if (op == UNREGISTER_SERVER)
        report(rc == 0 ? kEventInformation : kEventError,
               rc == 0 ? "UnRegister Server Successful." : "UnRegister Server Failed.");
      else if (op == REGISTER_SERVER)
        report(rc == 0 ? kEventInformation : kEventError,
               rc == 0 ? "Register Server Successful." : "Register Server Failed.");
      else if (rc != 0)
        report(kEventError, "Register Server Failed.");
      return out;
    }
    case QUERY_SERVER_LIST: {
      {
        std::lock_guard lock(ForRpcFunc);
        out.result = kResultFailure;
        out.datasz = 0;
        report(kEventError, "Server List can not be found");
      }
      report(kEventError, "Query Server List Failed.");
      return out;
    }
    case QUERY_SERVER_LIST_EXT: {
      const std::uint8_t part = datasz;
      bool list_empty = false;
      {
        std::lock_guard lock(ForRpcFunc);
        out.result = kResultFailure;
        int count = 0;
        out.replies = store.query_server_inparts(count, out.names, part, client, maxdata) != kWalkRefused;
        out.datasz = static_cast<std::uint8_t>(count);
        if (count > 0) out.result = kResultSuccess;
        list_empty = store.num_servers() == 0;
      }
      // The empty part after the last names is how every listing ends, not a failure: it
      // keeps its refusal on the wire (the client stops at no names) but logs no error.
      if (out.result == kResultSuccess)
        report(kEventInformation, "Query Server List Successful.");
      else if (list_empty || !out.replies)
        report(kEventError, "Query Server List Failed.");
      return out;
    }
    default:
      // Unknown operations change nothing: result 0 and the request's own datasz.
      out.result = kResultSuccess;
      out.datasz = datasz;
      return out;
  }
}

}  // namespace registration
