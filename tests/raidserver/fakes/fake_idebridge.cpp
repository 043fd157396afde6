// A stand-in IDE RAID adapter library for tests. Its adapter count is the number in
// $SystemRoot/fake_ide_adapters (2 without the file); host_exec answers every command with a
// text naming the adapter and opcode, accepts sessions and passwords, and claims an oversized
// answer for param1 = 0x7FFFFFFF (built once more without host_exec, WITHOUT_HOST_EXEC).
// fnCloseIDEFunc leaves $SystemRoot/fake_ide_closed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string RootFile(const char* name) {
  const char* root = std::getenv("SystemRoot");
  return std::string(root != nullptr ? root : ".") + "/" + name;
}

constexpr std::uint8_t kCheckPassword = 0xD1;
constexpr std::uint8_t kOpenSession = 0xD2;
constexpr std::uint8_t kCloseSession = 0xD3;
constexpr std::int32_t kViewOnly = 1;
constexpr std::uint32_t kViewOnlySlot = 5;

}  // namespace

extern "C" {

int fnGetNoOfIDEAdapters() {
  int count = 2;
  std::ifstream(RootFile("fake_ide_adapters")) >> count;
  return count;
}

#ifndef WITHOUT_HOST_EXEC
int host_exec(std::uint32_t cmd, std::int32_t param1, std::int32_t, std::int32_t, std::uint32_t,
              std::uint32_t* datasz, std::uint8_t* data) {
  const std::uint8_t opcode = cmd & 0xFF;
  *datasz = 0;
  if (opcode == kOpenSession) {
    if (param1 == kViewOnly) {
      std::memcpy(data, &kViewOnlySlot, sizeof kViewOnlySlot);
      *datasz = sizeof kViewOnlySlot;
    }
    return 0;
  }
  if (opcode == kCheckPassword || opcode == kCloseSession) return 0;
  if (param1 == 0x7FFFFFFF) {
    *datasz = 100000;
    return 0;
  }
  const int n = std::snprintf(reinterpret_cast<char*>(data), 128, "IDE adapter %u opcode %u",
                              (cmd >> 8) & 0xFF, static_cast<unsigned>(opcode));
  *datasz = static_cast<std::uint32_t>(n + 1);
  return 0;
}
#endif

int fnCloseIDEFunc() {
  std::ofstream(RootFile("fake_ide_closed")) << "closed\n";
  return 0;
}

}  // extern "C"
