// The adapter emulator as the device layer's default backend. Nothing calls into this file:
// the registrar below runs when a program starts, which is why rs_emulator_backend is linked
// whole (rs_emulated_machine in CMakeLists.txt).
#include <memory>
#include <string>

#include "emulator/emulator.h"
#include "platform/driver/backend.h"

namespace rs::emu {
namespace {

class EmulatorBackend : public rs::driver::Backend {
 public:
  explicit EmulatorBackend(std::string root) : emulator_(std::move(root)) {}
  int port_count() override { return emulator_.port_count(); }
  bool miniport(int port, std::uint8_t* buffer, std::uint32_t length, const std::string& caller) override {
    return emulator_.miniport(port, buffer, length, caller);
  }
  int disk_count() override { return emulator_.disk_count(); }
  bool disk_miniport(int disk, std::uint8_t* buffer, std::uint32_t length, const std::string& caller) override {
    return emulator_.disk_miniport(disk, buffer, length, caller);
  }
  bool disk_read(int disk, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t length) override {
    return emulator_.disk_read(disk, offset, buffer, length);
  }
  bool disk_layout(int disk, std::uint8_t* layout, std::uint32_t length) override {
    return emulator_.disk_layout(disk, layout, length);
  }
  std::string state_fault() override { return emulator_.state_fault(); }

 private:
  Emulator emulator_;
};

std::shared_ptr<rs::driver::Backend> MakeBackend(const std::string& root) {
  return std::make_shared<EmulatorBackend>(root);
}

[[maybe_unused]] const bool registered = (rs::driver::SetDefaultBackend(MakeBackend), true);

}  // namespace
}  // namespace rs::emu
