// Data of emulated drives and logical drives: one sparse file each below the machine's
// emulator directory ($root/emulator/data), so what the drive test writes reads back, in
// every process, and what a format clears is gone. Unwritten blocks read as zeros.
#pragma once

#include <cstdint>
#include <string>

namespace rs::emu {

std::string drive_data_path(const std::string& emulator_dir, int port, int device_index);
std::string ld_data_path(const std::string& emulator_dir, int port, int ld);
// A separate 512-byte area of a recovery device (READ / WRITE BUFFER mode 2 buffer 5).
std::string recovery_sector_path(const std::string& emulator_dir, int port, int device_index);

bool read_data(const std::string& path, uint64_t offset, uint8_t* out, uint32_t length);
bool write_data(const std::string& path, uint64_t offset, const uint8_t* in, uint32_t length);
void clear_data(const std::string& path);

}  // namespace rs::emu
