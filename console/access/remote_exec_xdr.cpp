/*
 * Encodes and decodes the remote_exec argument and result records field by field in wire order,
 * each ending in a byte array that travels as one XDR unit per byte. The array's bound is worked
 * out from maxdata and datasz, which are handled earlier in the same record. A decoder therefore
 * checks the incoming length against values it has just read.
 */
#include "console/access/remote_exec_xdr.h"

#include <algorithm>

#include "adapter/adapter_call.h"

namespace {

// For example, maxdata 1 with datasz 8 gives a bound of 8. A negative maxdata counts as 0, a
// missing datasz as 0, and the result is capped at TRC_MAX_FRAME_DATA.
u_int array_bound(std::int32_t maxdata, const std::uint32_t* datasz) {
  const std::uint32_t sent = datasz != nullptr ? *datasz : 0;
  const std::uint32_t room = std::max(static_cast<std::uint32_t>(std::max(maxdata, 0)), sent);
  return std::min(room, TRC_MAX_FRAME_DATA);
}

bool_t xdr_optional_length(XDR* xdrs, std::uint32_t** length) {
  return xdr_pointer(xdrs, reinterpret_cast<char**>(length), sizeof(std::uint32_t),
                     reinterpret_cast<xdrproc_t>(xdr_u_int32_t));
}

bool_t xdr_bytes_as_units(XDR* xdrs, u_char** values, u_int* length, u_int bound) {
  return xdr_array(xdrs, reinterpret_cast<char**>(values), length, bound, sizeof(u_char),
                   reinterpret_cast<xdrproc_t>(xdr_u_char));
}

}  // namespace

bool_t xdr_remote_exec_args(XDR* xdrs, remote_exec_args* args) {
  if (!xdr_int32_t(xdrs, &args->reserved)) return FALSE;
  // Only when decoding: a nonzero low byte fails the whole record before any other field is read.
  if (xdrs->x_op == XDR_DECODE && (args->reserved & 0xFF) != 0) return FALSE;
  if (!xdr_int32_t(xdrs, &args->cmd) || !xdr_int32_t(xdrs, &args->param1) ||
      !xdr_int32_t(xdrs, &args->param2) || !xdr_int32_t(xdrs, &args->param3) ||
      !xdr_int32_t(xdrs, &args->maxdata) || !xdr_optional_length(xdrs, &args->datasz)) {
    return FALSE;
  }
  return xdr_bytes_as_units(xdrs, &args->data.data_val, &args->data.data_len,
                            array_bound(args->maxdata, args->datasz));
}

bool_t xdr_remote_exec_res(XDR* xdrs, remote_exec_res* res) {
  if (!xdr_int32_t(xdrs, &res->status) || !xdr_int32_t(xdrs, &res->maxdata) ||
      !xdr_optional_length(xdrs, &res->datasz)) {
    return FALSE;
  }
  return xdr_bytes_as_units(xdrs, &res->data.data_val, &res->data.data_len,
                            array_bound(res->maxdata, res->datasz));
}
