// A small server of ONC RPC program 2000008 version 1 for the tests: UDP and TCP transports
// on one ephemeral port number of one loopback address, served by a thread of the test
// process. It registers nothing with a port mapper: clients reach its port directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/access/remote_exec_xdr.h"

namespace enginetest {

struct RemoteExecCall {
  std::int32_t reserved = 0, cmd = 0, param1 = 0, param2 = 0, param3 = 0, maxdata = 0;
  bool has_length = false;
  std::uint32_t datasz = 0;
  std::vector<std::uint8_t> data;
  bool stream = false;  // it came over TCP
};

struct RemoteExecAnswer {
  std::int32_t status = 0;
  std::int32_t maxdata = 0;
  bool has_length = true;
  std::vector<std::uint8_t> data;
};

class RemoteExecServer {
 public:
  using Handler = std::function<RemoteExecAnswer(const RemoteExecCall&)>;
  // One server at a time per process.
  RemoteExecServer(const std::string& address, Handler handler);
  ~RemoteExecServer();
  RemoteExecServer(const RemoteExecServer&) = delete;
  RemoteExecServer& operator=(const RemoteExecServer&) = delete;

  bool ok() const { return udp_ != nullptr && tcp_ != nullptr; }
  std::uint16_t udp_port() const { return udp_port_; }
  std::uint16_t tcp_port() const { return tcp_port_; }
  std::vector<RemoteExecCall> Calls();

 private:
  SVCXPRT* udp_ = nullptr;
  SVCXPRT* tcp_ = nullptr;
  std::uint16_t udp_port_ = 0;
  std::uint16_t tcp_port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread loop_;
};

// Answers every call with its own data reversed and status 0.
RemoteExecAnswer ReverseData(const RemoteExecCall& call);

}  // namespace enginetest
