// The route state that the server list keeps: local mode, the TCP connection, the RPC
// client; it answers the front door's route choice.
#pragma once

#include "console/access/front_door.h"
#include "console/access/tcp_route.h"

class ConsoleRoutes : public RouteSelector {
 public:
  bool IsLocal() const override { return local_; }
  bool HasSocket() const override { return tcp_.HasSocket(); }
  int SocketCall(AdapterCall& call) override { return tcp_.SocketCall(call); }
  int RpcCall(AdapterCall& call) override;
  bool Lost() const override { return !local_ && tcp_.Broken(); }

  void SetLocal(bool local) { local_ = local; }
  TcpRoute& tcp() { return tcp_; }

 private:
  bool local_ = true;
  TcpRoute tcp_;
};
