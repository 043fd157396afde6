#include "console/config/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/access/engine_globals.h"
#include "console/config/config_converters.h"
#include "platform/system/file_io.h"

namespace {

static_assert(4 + MAX_LOGICAL_DRIVES * sizeof(LdRecord) == CONFIG_FILE_DEVICES_AT);
static_assert(CONFIG_FILE_DEVICES_AT + CONFIG_FILE_DEVICE_SLOTS * sizeof(DeviceRecord) == CONFIG_FILE_SIZE);

bool logical_drives_fit(const std::uint8_t* file) {
  if (file[0] > MAX_LOGICAL_DRIVES) return false;
  for (int i = 0; i < file[0]; ++i) {
    LdRecord ld;
    std::memcpy(&ld, file + 4 + i * sizeof ld, sizeof ld);
    if (check_logical_drive(ld, MAX_SPANS, MAX_ARMS) != ConvertResult::Ok) return false;
    for (int a = 0; a < ld.arms; ++a) {
      for (int s = 0; s < ld.arm[a].span_count; ++s) {
        if (drive_channel(ld.arm[a].drive[s]) >= MAX_CHANNELS) return false;
      }
    }
  }
  return true;
}

// The file's bytes, when it is a regular file of exactly CONFIG_FILE_SIZE bytes. It is opened
// without waiting (a FIFO would wait for a writer) and judged by its kind and length before
// anything is read, so that neither a FIFO nor a device nor a file of gigabytes holds the
// console; -1 when it cannot be opened. `fault` names what stands there when that is the cause.
int read_configuration(const std::string& path, std::vector<std::uint8_t>& file, std::string& fault) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fault = rs::sys::open_error_text(errno);
    return CONFIG_FILE_CANNOT_OPEN;
  }
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  if (known && !S_ISREG(status.st_mode)) {
    fault = rs::sys::open_error_text(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  } else if (known && static_cast<std::uint64_t>(status.st_size) > CONFIG_FILE_SIZE) {
    fault = rs::sys::open_error_text(EFBIG);
  }
  bool whole = known && S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) == CONFIG_FILE_SIZE;
  std::size_t done = 0;
  while (whole && done < CONFIG_FILE_SIZE) {
    const ssize_t n = ::read(fd, file.data() + done, CONFIG_FILE_SIZE - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) whole = false;  // cut short while it was read
    else done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return whole ? CONFIG_FILE_OK : CONFIG_FILE_NOT_A_CONFIGURATION;
}

}  // namespace

int save_config_file(const AdapterModel& model, const std::string& path) {
  const ConfigImage& image = model.previous();
  std::vector<std::uint8_t> file(CONFIG_FILE_SIZE, 0);
  const int count = image.ld_count < MAX_LOGICAL_DRIVES ? image.ld_count : MAX_LOGICAL_DRIVES;
  file[0] = static_cast<std::uint8_t>(count);
  std::memcpy(&file[4], image.ld, count * sizeof(LdRecord));
  for (int slot = 0; slot < CONFIG_FILE_DEVICE_SLOTS; ++slot) {
    const int channel = slot / TARGETS_PER_CHANNEL, target = slot % TARGETS_PER_CHANNEL;
    if (IsDriveInLd(channel, target, image) == 0) continue;
    std::memcpy(&file[CONFIG_FILE_DEVICES_AT + slot * sizeof(DeviceRecord)],
                &device_of(image, channel, target), sizeof(DeviceRecord));
  }
  // A file that could not be written whole is a failed save, not a saved one.
  return rs::sys::replace_file(path, file.data(), file.size(), 0600, rs::sys::Durability::synced) == 0
             ? CONFIG_FILE_OK
             : CONFIG_FILE_CANNOT_OPEN;
}

int load_config_file(ConfigImage& image, const std::string& path, std::string* fault) {
  std::vector<std::uint8_t> bytes(CONFIG_FILE_SIZE);
  std::string found;
  const int read = read_configuration(path, bytes, found);
  if (fault != nullptr) *fault = found;
  if (read != CONFIG_FILE_OK) return read;
  const std::uint8_t* file = bytes.data();
  if (!logical_drives_fit(file)) return CONFIG_FILE_NOT_A_CONFIGURATION;

  std::memset(&image, 0, sizeof image);
  image.ld_count = file[0];
  if (image.ld_count == 0) return CONFIG_FILE_OK;
  std::memcpy(image.ld, file + 4, image.ld_count * sizeof(LdRecord));
  for (int slot = 0; slot < CONFIG_FILE_DEVICE_SLOTS; ++slot) {
    std::memcpy(&device_of(image, slot / TARGETS_PER_CHANNEL, slot % TARGETS_PER_CHANNEL),
                file + CONFIG_FILE_DEVICES_AT + slot * sizeof(DeviceRecord), sizeof(DeviceRecord));
  }
  return CONFIG_FILE_OK;
}
