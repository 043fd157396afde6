/*
 * Sends one adapter call over RPC; the executor fills in the answer length and data.
 */
#include "console/access/console_routes.h"

#include "console/access/rpc_route.h"

int ConsoleRoutes::RpcCall(AdapterCall& call) {
  return call_remote_exec(call.cmd, call.param1, call.param2, call.param3, call.maxdata,
                          &call.datasz, call.data);
}
