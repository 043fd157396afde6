#include "console/access/rpc_route.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "adapter/trc_opcodes.h"
#include "console/access/engine_services.h"

namespace {

constexpr int kUdpRetrySeconds = 5;
constexpr long kTotalTimeoutSeconds = 25;
constexpr int kRpcNoClient = 16;
constexpr int kRpcFailureMessage = 100;
constexpr int kRpcFailureCaption = 160;

CLIENT* module_client = nullptr;
timeval call_timeout{kTotalTimeoutSeconds, 0};

bool is_dotted_address(const char* name) {
  in_addr address{};
  return ::inet_pton(AF_INET, name, &address) == 1;
}

CLIENT* open_by_protocol(const char* name, std::uint32_t program, std::uint32_t version,
                         const char* protocol, std::uint16_t port) {
  if (is_dotted_address(name)) {
    return open_transport_by_address(name, program, version, protocol, port);
  }
  return clnt_create(name, program, version, protocol);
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
  CLIENT* client = open_by_protocol(server_name, program, version, "udp", port);
  if (client == nullptr) client = open_by_protocol(server_name, program, version, "tcp", port);
  if (client != nullptr) module_client = client;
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
  if (client == module_client) module_client = nullptr;
  clnt_destroy(client);
}

CLIENT* rpc_module_client() { return module_client; }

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
  if (remote_exec_V1(&args, module_client, &res, call_timeout) != RPC_SUCCESS) {
    rpc_failure_hook();
    *datasz = 0;
    return TRC_ST_FAILED;
  }
  const std::uint32_t room = data == nullptr ? 0 : std::max(maxdata, sent);
  const std::uint32_t announced = res.datasz != nullptr ? *res.datasz : 0;
  const std::uint32_t length = std::min({announced, room, res.data.data_len});
  if (length > 0) std::memcpy(data, res.data.data_val, length);
  *datasz = length;
  const int status = res.status;
  clnt_freeres(module_client, reinterpret_cast<xdrproc_t>(xdr_remote_exec_res),
               reinterpret_cast<char*>(&res));
  return status;
}
