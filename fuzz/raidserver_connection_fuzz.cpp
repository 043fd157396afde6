// raidserver's connection object fed one client's byte stream, on a machine root of its own
// with two emulated adapters (one of each class), host disks and enclosures. Time is a manual
// clock, so the pauses after failed password checks cost nothing.
//
// An input is mostly whole frames behind an open session, so that the commands themselves are
// reached rather than the framing alone:
//   byte 0: bits 0-1 the session opened first: 0 none, 1 view only, 2 full access with the
//           right password, 3 full access without a password check; bit 7 set: the rest of
//           the input is sent as it is (any byte stream, split frames and all);
//   then frames to the end of the input, each 23 bytes and its data: opcode, adapter byte,
//           request slot, call mode, an edge mask, param1, param2, param3, maxdata (32-bit
//           little-endian), data length (16-bit little-endian; the header carries it and as
//           many data bytes as the input still holds follow). Bit i of the mask (i = 0-3 for
//           param1, param2, param3, maxdata) replaces that value by an edge of its range, the
//           one its first byte picks (0, -1, 255, 256, 4096, 0x7fffffff, 0x80000000), so
//           that one changed byte reaches an edge.
// fuzz/corpus/raidserver_connection_fuzz holds a frame of each opcode in a full-access session.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/adapter_call.h"
#include "adapter/password_file.h"
#include "adapter/password_record.h"
#include "adapter/trc.h"
#include "emulator/cli.h"
#include "fuzz/fuzz_connection.h"
#include "platform/system/clock.h"
#include "platform/system/machine.h"
#include "platform/system/machine_check.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/rpc_interface.h"

namespace {

rs::sys::ManualClock g_clock;
std::string g_root = "/tmp/raidserver-fuzz-XXXXXX";

constexpr char kHost[] = "FUZZ";
constexpr char kPassword[] = "fuzz";
constexpr std::uint8_t kRaw = 0x80;
constexpr std::uint8_t kSessionBits = 0x03;
constexpr std::size_t kFrameFields = 23;
constexpr std::uint32_t kEdges[] = {0, 0xFFFFFFFF, 255, 256, 4096, 0x7FFFFFFF, 0x80000000};

constexpr char kMachine[] =
    "adapter class=40 channels=2\n"
    "disk 0 0 size=64M\ndisk 0 1 size=64M\ndisk 0 2 size=64M\ndisk 1 0 size=64M\n"
    "ld raid=5 drives=0:0,0:1,0:2\nspare 1 0\n"
    "device 0 8 type=processor\ndevice 1 4 type=saf-te\ndevice 1 5 type=conner\n"
    "adapter class=8 channels=2 span-format=8\n"
    "disk 0 0 size=64M\ndisk 0 1 size=64M\nld raid=1 drives=0:0,0:1\ndevice 0 2 type=cr6\n"
    "hostdisk foreign\nhostdisk 0 0\nhostdisk 1 0 dynamic\n";

void PutHeader(std::vector<std::uint8_t>& out, const AdapterCallHeader& header) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header);
  out.insert(out.end(), bytes, bytes + sizeof header);
}

// Field `index` of a frame: its four bytes, or the edge they pick when the mask says so.
std::uint32_t Field(const std::uint8_t* fields, std::uint8_t mask, int index) {
  const std::uint8_t* p = fields + 4 * index;
  if (mask & (1u << index)) return kEdges[p[0] % std::size(kEdges)];
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The frames that open the session the input asks for.
void OpenSession(std::uint8_t kind, std::vector<std::uint8_t>& out) {
  if (kind == 0) return;
  const std::uint32_t access = kind == 1 ? TRC_ACCESS_VIEW_ONLY : TRC_ACCESS_FULL;
  PutHeader(out, AdapterCallHeader{TRC_OPEN_SESSION, access, 0, 0, 4, sizeof kHost});
  out.insert(out.end(), kHost, kHost + sizeof kHost);
  if (kind != 2) return;
  PasswordRecord record{};
  std::strncpy(record.user, PASSWORD_USER_NAME, sizeof record.user - 1);
  std::strncpy(record.password, kPassword, sizeof record.password - 1);
  scramble_password(record.password);
  PutHeader(out, AdapterCallHeader{TRC_CHECK_PASSWORD, 0, 0, 0, sizeof record, sizeof record});
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof record);
}

// The client's byte stream for one input.
std::vector<std::uint8_t> Stream(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  if (size == 0) return out;
  OpenSession(data[0] & kSessionBits, out);
  std::size_t at = 1;
  if (data[0] & kRaw) {
    out.insert(out.end(), data + at, data + size);
    return out;
  }
  while (size - at >= kFrameFields) {
    const std::uint8_t* f = data + at;
    const std::uint32_t datasz = f[21] | std::uint32_t{f[22]} << 8;
    PutHeader(out, AdapterCallHeader{TrcCommandWord(f[0], f[1], f[2], f[3]), Field(f + 5, f[4], 0),
                                     Field(f + 5, f[4], 1), Field(f + 5, f[4], 2),
                                     Field(f + 5, f[4], 3), datasz});
    at += kFrameFields;
    const std::size_t carried = std::min<std::size_t>(datasz, size - at);
    out.insert(out.end(), data + at, data + at + carried);
    at += carried;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rs::fuzz::LeaveTheNetwork();
  if (::mkdtemp(g_root.data()) != nullptr) {
    ::setenv("SystemRoot", g_root.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(g_root); });
    // A machine, so that it has a host name of its own for the session opens to name.
    if (rs::sys::make_machine_root() != ERROR_SUCCESS) std::abort();
    const std::string topology = g_root + "/fuzz.topology";
    std::ofstream(topology) << kMachine;
    std::ostringstream ignored, error;
    if (rs::emu::run_emulator_cli(g_root, {"create", "--topology", topology}, ignored, error) != 0) {
      std::fprintf(stderr, "raidemu create: %s", error.str().c_str());
      std::abort();  // a harness without its adapters would fuzz less than it claims
    }
  }
  if (rs::sys::set_machine_identity(kHost, "127.0.0.1") != ERROR_SUCCESS) std::abort();
  if (write_admin_password(kPassword) != RaidpassWrite::ok) {
    std::fprintf(stderr, "raidpass.val could not be written\n");
    std::abort();  // no full-access session could be had
  }
  rs::sys::set_clock(&g_clock);
  ServerContext context;
  context.scsi_adapters = MR_Init();
  SetServerContext(context);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> stream = Stream(data, size);
  rs::fuzz::PlayAsClient(stream.data(), stream.size(), [](SOCKET server_end) {
    auto* connection = new RpcInterface(server_end, in_addr{htonl(INADDR_LOOPBACK)});
    return rs::fuzz::Connection{[connection] { return connection->Ended(); },
                                [connection] { delete connection; }};
  });
  return 0;
}
