// The records of ONC RPC program 2000008 version 1, procedure 1 (remote_exec): one adapter
// call per remote call. Every data byte travels as one 4-byte XDR unit.
#pragma once

#include <cstdint>

#include "platform/rpc/rpc_runtime.h"

inline constexpr std::uint32_t PV_PROG = 2000008;
inline constexpr std::uint32_t PV_VERS = 1;
inline constexpr std::uint32_t REMOTE_EXEC = 1;

struct remote_exec_args {
  std::int32_t reserved = 0;  // always 0; a decoder refuses a low byte other than 0
  std::int32_t cmd = 0;
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  std::int32_t param3 = 0;
  std::int32_t maxdata = 0;
  std::uint32_t* datasz = nullptr;  // optional; the console always sends it
  struct {
    u_int data_len = 0;
    u_char* data_val = nullptr;
  } data;
};

struct remote_exec_res {
  std::int32_t status = 0;
  std::int32_t maxdata = 0;  // not used by the console
  std::uint32_t* datasz = nullptr;  // optional
  struct {
    u_int data_len = 0;
    u_char* data_val = nullptr;
  } data;
};

// The data arrays are bounded by the larger of the record's maximum data length and its
// data length (a call may send 8 bytes with a maximum of 1), and never beyond the largest
// frame of the TCP route.
bool_t xdr_remote_exec_args(XDR* xdrs, remote_exec_args* args);
bool_t xdr_remote_exec_res(XDR* xdrs, remote_exec_res* res);
