/*
 * Runs an in-process ONC RPC server for tests: it answers the remote-exec procedure over UDP and
 * TCP on one port number and keeps a record of every call it receives. The constructor binds UDP
 * first on an ephemeral port and asks for the same number on TCP. It then registers dispatch on
 * both transports and starts a thread that polls the RPC descriptor set until stop_ is set.
 * dispatch decodes each call into a RemoteExecCall, appends it to the file-scope list under
 * calls_lock, and encodes whatever the handler returns. Because the list and handler live at file
 * scope, only one server can run at a time, and each new server clears the previous server's
 * calls.
 */
#include "tests/console/access/rpc_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace enginetest {

namespace {

// calls_lock guards calls, which the poll thread appends to and Calls() copies from the test
// thread. The handler is stored before the poll thread starts and is only read afterwards.
std::mutex calls_lock;
std::vector<RemoteExecCall> calls;
RemoteExecServer::Handler handler;

// Runs on the poll thread inside svc_getreq_poll, one request at a time.
void dispatch(svc_req* request, SVCXPRT* transport) {
  // The null procedure is the RPC ping: it gets an empty reply and is not recorded.
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, reinterpret_cast<xdrproc_t>(reinterpret_cast<void*>(xdr_void)),
                  nullptr);
    return;
  }
  if (request->rq_proc != REMOTE_EXEC) {
    svcerr_noproc(transport);
    return;
  }
  remote_exec_args args;
  if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(xdr_remote_exec_args),
                   reinterpret_cast<char*>(&args))) {
    svcerr_decode(transport);
    return;
  }
  // The XDR datasz is an optional pointer. has_length records whether it was present, and datasz
  // reads 0 when it was absent. The data bytes are copied because svc_freeargs below releases the
  // decoded buffers.
  RemoteExecCall call{args.reserved, args.cmd, args.param1, args.param2, args.param3,
                      args.maxdata, args.datasz != nullptr,
                      args.datasz != nullptr ? *args.datasz : 0,
                      std::vector<std::uint8_t>(args.data.data_val,
                                                args.data.data_val + args.data.data_len)};
  // SO_TYPE tells which transport carried the call. If getsockopt fails, type stays 0 and the call
  // is recorded as not stream.
  int type = 0;
  socklen_t type_length = sizeof type;
  ::getsockopt(transport->xp_fd, SOL_SOCKET, SO_TYPE, &type, &type_length);
  call.stream = type == SOCK_STREAM;
  svc_freeargs(transport, reinterpret_cast<xdrproc_t>(xdr_remote_exec_args),
               reinterpret_cast<char*>(&args));
  {
    // The call is recorded before the handler runs, so Calls() shows it even when the handler's
    // answer never arrives.
    std::lock_guard<std::mutex> guard(calls_lock);
    calls.push_back(call);
  }
  RemoteExecAnswer answer = handler(call);
  // res points into answer.data and at length. Both are locals that stay alive until svc_sendreply
  // has encoded them.
  std::uint32_t length = static_cast<std::uint32_t>(answer.data.size());
  remote_exec_res res;
  res.status = answer.status;
  res.maxdata = answer.maxdata;
  // has_length false sends no length pointer at all, which is different from sending a zero
  // length.
  res.datasz = answer.has_length ? &length : nullptr;
  res.data.data_len = length;
  res.data.data_val = answer.data.data();
  svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_remote_exec_res),
                reinterpret_cast<char*>(&res));
}

// port is in and out. A value of 0 lets the kernel pick a port, and getsockname then writes back
// the assigned number. The function returns -1 when bind fails, for example when the TCP side
// cannot get the UDP number.
int bound_socket(const std::string& address, int type, std::uint16_t* port) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(*port);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

RemoteExecServer::RemoteExecServer(const std::string& address, Handler h) {
  handler = std::move(h);
  {
    std::lock_guard<std::mutex> guard(calls_lock);
    calls.clear();
  }
  // udp_port_ starts at 0, so UDP gets an ephemeral port. If either bind fails, that transport
  // stays null and ok() reports false.
  const int udp_fd = bound_socket(address, SOCK_DGRAM, &udp_port_);
  tcp_port_ = udp_port_;  // one server: the same port number on both transports
  const int tcp_fd = bound_socket(address, SOCK_STREAM, &tcp_port_);
  if (udp_fd >= 0) udp_ = svcudp_create(udp_fd);
  if (tcp_fd >= 0 && ::listen(tcp_fd, SOMAXCONN) == 0) tcp_ = svctcp_create(tcp_fd, 0, 0);
  // Protocol 0: nothing is registered with a port mapper.
  if (udp_ != nullptr) svc_register(udp_, PV_PROG, PV_VERS, dispatch, 0);
  if (tcp_ != nullptr) svc_register(tcp_, PV_PROG, PV_VERS, dispatch, 0);
  // svc_pollfd is copied on every pass because accepting and closing TCP connections changes the
  // set. The 20 ms timeout bounds how long the loop takes to notice stop_.
  loop_ = std::thread([this] {
    while (!stop_) {
      std::vector<pollfd> fds(svc_pollfd, svc_pollfd + svc_max_pollfd);
      const int ready = ::poll(fds.data(), fds.size(), 20);
      if (ready > 0) svc_getreq_poll(fds.data(), ready);
    }
  });
}

// The loop is joined before the transports are destroyed, so dispatch never runs on a destroyed
// transport.
RemoteExecServer::~RemoteExecServer() {
  stop_ = true;
  loop_.join();
  if (udp_ != nullptr) svc_destroy(udp_);
  if (tcp_ != nullptr) svc_destroy(tcp_);
}

std::vector<RemoteExecCall> RemoteExecServer::Calls() {
  std::lock_guard<std::mutex> guard(calls_lock);
  return calls;
}

// status is left at 0 and has_length at true, and maxdata is echoed back. For example, data {1, 2,
// 3} is answered as {3, 2, 1}.
RemoteExecAnswer ReverseData(const RemoteExecCall& call) {
  RemoteExecAnswer answer;
  answer.maxdata = call.maxdata;
  answer.data.assign(call.data.rbegin(), call.data.rend());
  return answer;
}

}  // namespace enginetest
