// The configuration file: the logical drives of an adapter and the device records of their
// member drives, byte for byte as the ConfigImage holds them, exactly 17476 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/config/adapter_model.h"

inline constexpr std::size_t CONFIG_FILE_SIZE = 17476;
inline constexpr std::size_t CONFIG_FILE_DEVICES_AT = 14404;
inline constexpr int CONFIG_FILE_DEVICE_SLOTS = 256;  // channel x 16 + target, LUN 0

inline constexpr int CONFIG_FILE_OK = 0;
inline constexpr int CONFIG_FILE_CANNOT_OPEN = -1;  // also: the file could not be written
inline constexpr int CONFIG_FILE_NOT_A_CONFIGURATION = -2;

// Saves the previous image (the configuration as last read from or written to the adapter).
int save_config_file(const AdapterModel& model, const std::string& path);
// Loads into `image`. Anything but a regular file (a FIFO, a device, a directory), a file of
// another length, or one whose logical drives do not fit the model (more than 40, more spans
// or drives than a logical drive holds, a drive outside the adapter's channels), answers -2
// and leaves the image as it was; neither waits nor reads more than the file's length.
// `fault`, when given, names what stands at the path when that is why it was refused ("it is
// a directory", "it is too large", why it could not be opened); "" otherwise.
int load_config_file(ConfigImage& image, const std::string& path, std::string* fault = nullptr);
