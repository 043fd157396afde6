/*
 * Emulates Win32 device handles over a Backend. OpenDevice parses a name into a port or disk
 * number, checks it against the current machine root's backend and records a HandleEntry under a
 * fresh id. DeviceIoControl and ReadDevice look that id up to forward requests, and CloseDevice
 * erases it. Shared state sits in Tables behind one mutex, and backends are made lazily, one per
 * root, by the installed factory.
 */
#include "platform/driver/device.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/driver/backend.h"
#include "platform/driver/miniport_ioctl.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"

namespace rs::driver {
namespace {

enum class Kind { Port, Disk };

// Holding the backend by shared pointer keeps a handle on the backend it was opened on, even after
// the machine root changes.
struct HandleEntry {
  Kind kind = Kind::Port;
  int number = 0;
  std::shared_ptr<Backend> backend;
  std::string caller;  // for the emulator's journal
};

// The layer's state. Never destroyed: objects with static lifetime in the programs (an
// adapter set, a session table) close their handles from their destructors at exit, which may
// run after this file's statics would have gone.
struct Tables {
  std::mutex mutex;
  BackendFactory default_factory = nullptr;
  std::map<std::string, std::shared_ptr<Backend>> defaults;  // by machine root
  std::map<std::uintptr_t, HandleEntry> handles;
  std::uintptr_t next_id = 1;
};

Tables& tables() {
  static Tables* t = new Tables();
  return *t;
}

constexpr std::uintptr_t kHandleBase = 0x5C510000;

// Answers null without a factory; otherwise the cached backend of the current root, built under
// the lock on its first request.
std::shared_ptr<Backend> current_backend() {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.default_factory) return nullptr;
  std::string root = rs::sys::machine_root();
  auto& b = t.defaults[root];
  // A factory answering null leaves the slot empty, so the next call asks the factory again.
  if (!b) b = t.default_factory(root);
  return b;
}

// "\\.\scsi3:" -> (Port, 3); "\\.\PhysicalDrive2" -> (Disk, 2). Case-insensitive.
bool parse_name(const char* name, Kind& kind, int& number) {
  if (!name) return false;
  std::string s;
  for (const char* p = name; *p; ++p) s += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  const std::string prefix = "\\\\.\\";
  if (s.rfind(prefix, 0) != 0) return false;
  s = s.substr(prefix.size());
  std::string digits;
  if (s.rfind("scsi", 0) == 0) {
    kind = Kind::Port;
    digits = s.substr(4);
    // The port's colon is optional, so scsi3 and scsi3: both give 3; a disk name takes no colon,
    // since one fails the digit test.
    if (!digits.empty() && digits.back() == ':') digits.pop_back();
  } else if (s.rfind("physicaldrive", 0) == 0) {
    kind = Kind::Disk;
    digits = s.substr(13);
  } else {
    return false;
  }
  // At most three digits keep atoi in range: physicaldrive12 gives 12, while physicaldrive1234 and
  // a bare scsi are refused.
  if (digits.empty() || digits.size() > 3) return false;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  number = std::atoi(digits.c_str());
  return true;
}

bool lookup(HANDLE device, HandleEntry& out) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.handles.find(reinterpret_cast<std::uintptr_t>(device));
  if (it == t.handles.end()) return false;
  // The entry is copied under the lock, so the caller keeps a live backend even if CloseDevice
  // erases it meanwhile.
  out = it->second;
  return true;
}

using rs::sys::fail;

}  // namespace

void SetDefaultBackend(BackendFactory factory) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.default_factory = factory;
}

std::string AdapterStateFault() {
  std::shared_ptr<Backend> backend = current_backend();
  const std::string fault = backend ? backend->state_fault() : std::string();
  return fault.empty() ? fault : "The adapters cannot be reached: " + fault + ".";
}

HANDLE OpenDevice(const char* name) {
  Kind kind = Kind::Port;
  int number = 0;
  if (!parse_name(name, kind, number)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<Backend> backend = current_backend();
  // With no backend the count is 0 and every name fails; with two ports, scsi2 fails.
  int count = !backend ? 0 : kind == Kind::Port ? backend->port_count() : backend->disk_count();
  if (number >= count) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Ids count up from kHandleBase plus 1 and are never reused; the caller tag is the program name
  // and that count, such as tool:h1.
  std::uintptr_t id = kHandleBase + t.next_id++;
  t.handles[id] = HandleEntry{kind, number, backend,
                              std::string(program_invocation_short_name) + ":h" +
                                  std::to_string(id - kHandleBase)};
  return reinterpret_cast<HANDLE>(id);
}

BOOL CloseDevice(HANDLE device) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  // An unknown or already closed handle erases nothing and fails.
  if (t.handles.erase(reinterpret_cast<std::uintptr_t>(device)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD in_length, void* out,
                     DWORD out_length, DWORD* returned) {
  HandleEntry dev;
  // The handle is checked before *returned is zeroed, so a bad handle leaves it untouched.
  if (!lookup(device, dev)) return fail(ERROR_INVALID_HANDLE);
  if (returned) *returned = 0;
  switch (code) {
    case IOCTL_SCSI_MINIPORT: {
      // One buffer for both directions, as the miniport request is defined.
      if (!in || in != out || in_length != out_length || in_length < MIOCTL_INFO_SIZE)
        return fail(ERROR_INVALID_PARAMETER);
      auto* buffer = static_cast<std::uint8_t*>(in);
      bool ok = dev.kind == Kind::Port ? dev.backend->miniport(dev.number, buffer, in_length, dev.caller)
                                       : dev.backend->disk_miniport(dev.number, buffer, in_length, dev.caller);
      if (!ok) return fail(ERROR_GEN_FAILURE);
      if (returned) *returned = out_length;
      return TRUE;
    }
    case IOCTL_SCSI_RESCAN_BUS:
      // Rescan is accepted on ports and find-new-devices on disks, both without doing anything.
      return dev.kind == Kind::Port ? TRUE : fail(ERROR_INVALID_FUNCTION);
    case IOCTL_DISK_FIND_NEW_DEVICES:
      return dev.kind == Kind::Disk ? TRUE : fail(ERROR_INVALID_FUNCTION);
    case IOCTL_DISK_GET_DRIVE_LAYOUT:
      if (dev.kind != Kind::Disk) return fail(ERROR_INVALID_FUNCTION);
      if (!out || out_length < DRIVE_LAYOUT_SIZE) return fail(ERROR_INSUFFICIENT_BUFFER);
      // The backend fills exactly DRIVE_LAYOUT_SIZE bytes even when the caller's buffer is larger.
      if (!dev.backend->disk_layout(dev.number, static_cast<std::uint8_t*>(out), DRIVE_LAYOUT_SIZE))
        return fail(ERROR_GEN_FAILURE);
      if (returned) *returned = DRIVE_LAYOUT_SIZE;
      return TRUE;
    default:
      return fail(ERROR_INVALID_FUNCTION);
  }
}

BOOL ReadDevice(HANDLE device, std::uint64_t offset, void* buffer, DWORD length, DWORD* read) {
  HandleEntry dev;
  if (read) *read = 0;
  if (!lookup(device, dev)) return fail(ERROR_INVALID_HANDLE);
  if (dev.kind != Kind::Disk) return fail(ERROR_INVALID_FUNCTION);
  // A zero-length read succeeds without touching the backend, even with a null buffer.
  if (!buffer && length) return fail(ERROR_INVALID_PARAMETER);
  if (length && !dev.backend->disk_read(dev.number, offset, static_cast<std::uint8_t*>(buffer), length))
    return fail(ERROR_READ_FAULT);
  if (read) *read = length;
  return TRUE;
}

}  // namespace rs::driver
