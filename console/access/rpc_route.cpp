#include "console/access/rpc_route.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/trc_opcodes.h"
#include "console/access/engine_services.h"
#include "platform/system/machine.h"

namespace {

constexpr int kUdpRetrySeconds = 5;
constexpr long kTotalTimeoutSeconds = 25;
constexpr int kRpcNoClient = 16;
constexpr int kRpcFailureMessage = 100;
constexpr int kRpcFailureCaption = 160;

CLIENT* module_client = nullptr;
timeval call_timeout{kTotalTimeoutSeconds, 0};

// Where the module's client goes, so that a call too large for a datagram can take a stream
// to the same server.
struct ModuleTarget {
  std::string address;  // dotted
  std::uint32_t program = 0;
  std::uint32_t version = 0;
  std::uint16_t port = 0;
  bool datagram = false;
};
ModuleTarget module_target;
CLIENT* module_stream_client = nullptr;  // the TCP twin of a UDP module client, made when needed

// Room for the RPC and reply headers beside the record in one datagram.
constexpr std::uint32_t kRpcHeaderRoom = 128;

// Whether a call and its answer fit one datagram: XDR carries every data byte as a 4-byte unit.
bool fits_datagram(std::uint32_t data_bytes) {
  return data_bytes <= (UDPMSGSIZE - kRpcHeaderRoom) / BYTES_PER_XDR_UNIT;
}

void drop_stream_client() {
  if (module_stream_client != nullptr) clnt_destroy(module_stream_client);
  module_stream_client = nullptr;
}

// The dotted address of a server name: itself, or the first address the machine's hosts file
// or the resolver gives; "" when unknown.
std::string dotted_address_of(const char* name) {
  const std::vector<in_addr> addresses = rs::sys::resolve_host(name);
  return addresses.empty() ? std::string() : rs::sys::format_ipv4(addresses.front());
}

// The client of a call of this size: the module's, or for a datagram client and a call that
// does not fit, its stream twin to the same server (nullptr when that server takes no stream).
CLIENT* client_for(std::uint32_t data_bytes) {
  if (module_client == nullptr || !module_target.datagram || fits_datagram(data_bytes)) {
    return module_client;
  }
  if (module_stream_client == nullptr) {
    module_stream_client = open_transport_by_address(module_target.address.c_str(), module_target.program,
                                                     module_target.version, "tcp", module_target.port);
    if (module_stream_client != nullptr) {
      clnt_control(module_stream_client, CLSET_TIMEOUT, reinterpret_cast<char*>(&call_timeout));
    }
  }
  return module_stream_client;
}

void rpc_failure_hook() {
  engine_services().ShowMessage(kRpcFailureMessage, SEVERITY_INFORMATION, kRpcFailureCaption);
}

}  // namespace

CLIENT* pv_open_transport(const char* server_name, std::uint32_t program,
                          std::uint32_t version, std::uint16_t port) {
  if (server_name == nullptr || *server_name == '\0') return nullptr;
  if (program == 0) program = PV_PROG;
  if (version == 0) version = PV_VERS;
  const std::string address = dotted_address_of(server_name);
  if (address.empty()) return nullptr;
  bool datagram = true;
  CLIENT* client = open_transport_by_address(address.c_str(), program, version, "udp", port);
  if (client == nullptr) {
    datagram = false;
    client = open_transport_by_address(address.c_str(), program, version, "tcp", port);
  }
  if (client != nullptr) {
    drop_stream_client();
    module_client = client;
    module_target = ModuleTarget{address, program, version, port, datagram};
  }
  return client;
}

CLIENT* open_transport_by_address(const char* dotted_address, std::uint32_t program,
                                  std::uint32_t version, const char* protocol,
                                  std::uint16_t port) {
  CLIENT* client = rpc_client_for_address(dotted_address, port, program, version, protocol,
                                          kUdpRetrySeconds);
  if (client != nullptr) {
    timeval total{kTotalTimeoutSeconds, 0};
    clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char*>(&total));
  }
  return client;
}

void set_call_timeout(CLIENT* client, long seconds, long microseconds) {
  if (client == nullptr) client = module_client;
  if (client == nullptr) return;
  timeval value{seconds, microseconds};
  clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char*>(&value));
  call_timeout = value;
  if (client == module_client && module_stream_client != nullptr) {
    clnt_control(module_stream_client, CLSET_TIMEOUT, reinterpret_cast<char*>(&value));
  }
}

void set_retry_timeout(CLIENT* client, long seconds, long microseconds) {
  if (client == nullptr) client = module_client;
  if (client == nullptr) return;
  timeval value{seconds, microseconds};
  clnt_control(client, CLSET_RETRY_TIMEOUT, reinterpret_cast<char*>(&value));
}

void close_transport(CLIENT* client) {
  if (client == nullptr) client = module_client;
  if (client == nullptr) return;
  if (client == module_client) {
    module_client = nullptr;
    drop_stream_client();
  }
  clnt_destroy(client);
}

int remote_exec_V1(remote_exec_args* args, CLIENT* client, remote_exec_res* res,
                   timeval timeout) {
  if (client == nullptr) return kRpcNoClient;
  return clnt_call(client, REMOTE_EXEC, reinterpret_cast<xdrproc_t>(xdr_remote_exec_args),
                   reinterpret_cast<char*>(args),
                   reinterpret_cast<xdrproc_t>(xdr_remote_exec_res),
                   reinterpret_cast<char*>(res), timeout);
}

int call_remote_exec(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                     std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                     std::uint8_t* data) {
  std::uint32_t sent = data == nullptr ? 0 : *datasz;
  remote_exec_args args;
  args.cmd = static_cast<std::int32_t>(cmd);
  args.param1 = param1;
  args.param2 = param2;
  args.param3 = param3;
  args.maxdata = static_cast<std::int32_t>(maxdata);
  args.datasz = &sent;
  args.data.data_len = sent;
  args.data.data_val = data;
  remote_exec_res res;
  const std::uint32_t room = data == nullptr ? 0 : std::max(maxdata, sent);
  CLIENT* client = client_for(std::max(room, maxdata));
  if (remote_exec_V1(&args, client, &res, call_timeout) != RPC_SUCCESS) {
    rpc_failure_hook();
    *datasz = 0;
    return TRC_ST_FAILED;
  }
  const std::uint32_t announced = res.datasz != nullptr ? *res.datasz : 0;
  const std::uint32_t length = std::min({announced, room, res.data.data_len});
  if (length > 0) std::memcpy(data, res.data.data_val, length);
  *datasz = length;
  const int status = res.status;
  clnt_freeres(client, reinterpret_cast<xdrproc_t>(xdr_remote_exec_res),
               reinterpret_cast<char*>(&res));
  return status;
}
