#include "console/access/enclosure_requests.h"

#include "adapter/trc_opcodes.h"
#include "console/access/request_calls.h"

using reqcall::send;

int read_enclosure_kind1(int ch, int tg, std::uint8_t* data) {
  std::uint8_t probe[88] = {};
  // The probe dispatches on the kind: send the kind found, as request 68 does.
  const int status = send({TRC_ENCL_PROBE, ch, tg, 1, sizeof probe, probe});
  if (status != TRC_ST_OK) return status;
  data[0] = 2;  // fans
  data[1] = 3;  // power supplies
  data[2] = data[3] = data[4] = 0;
  data[100] = probe[15] & 1;
  data[101] = (probe[15] >> 1) & 1;
  for (int i = 0; i < 3; ++i) data[102 + i] = (probe[16] >> i) & 1 ? 16 : 0;
  return status;
}

int read_enclosure_safte(int ch, int tg, int kind, std::uint8_t* data) {
  int status = send({TRC_ENCL_READ_CONFIG, ch, tg, kind, 100, data});
  if (status == TRC_ST_OK) status = send({TRC_ENCL_READ_STATUS, ch, tg, kind, 100, data + 100});
  if (status == TRC_ST_OK && kind == 3) {
    const int f = data[0], p = data[1], sl = data[2], n = data[4];
    // Indexes come from the enclosure: only the status half of the buffer is written.
    const int source = 101 + f + p + 2 * sl;
    if (source < 200) {
      for (int j = 0; j < n; ++j) {
        const int at = 102 + f + p + sl + j;
        if (at >= 200) break;
        data[at] = static_cast<std::uint8_t>(data[source] + 10);
      }
    }
  }
  return status;
}
