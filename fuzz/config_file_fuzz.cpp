// The console's configuration file loader and the adapter configuration records: the input is
// loaded as a configuration file, and read as each record the adapters send (the 8-LD record in
// span formats 4 and 8, its drive-stored form, the 40-LD adapter and drive-stored records).
// Whatever is accepted is written back as every record, each into a heap buffer of exactly the
// size its writer is given, so a writer that indexes past its record is caught.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adapter/adapter_records.h"
#include "console/access/engine_globals.h"
#include "console/config/adapter_model.h"
#include "console/config/config_converters.h"
#include "console/config/config_file.h"

namespace {

std::string g_directory = "/tmp/config-file-fuzz-XXXXXX";
std::string g_file;

// The input's first `size` bytes, zero-padded: a record of exactly that size on the heap.
std::vector<std::uint8_t> record_of(const std::uint8_t* data, std::size_t length, std::size_t size) {
  std::vector<std::uint8_t> record(size, 0);
  std::memcpy(record.data(), data, std::min(length, size));
  return record;
}

void write_every_record(const ConfigImage& image) {
  // The 8-LD writer clears the larger span format's 2204 bytes whatever the format.
  std::vector<std::uint8_t> record8(sizeof(AdapterConfigRecord2));
  for (const int format : {4, 8}) {
    SetSpanFormat(0, format);
    config_to_adapter_record(0, image, record8.data());
  }
  std::vector<std::uint8_t> record40(sizeof(AdapterConfigRecord40));
  config_to_adapter_record40(record40.data(), image);
  ArrayTable table;
  build_array_table(table, image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::mkdtemp(g_directory.data()) == nullptr) std::abort();
  g_file = g_directory + "/fuzzed.cfg";
  std::atexit([] { std::filesystem::remove_all(g_directory); });
  reset_engine_globals();
  ChannelCount = MAX_CHANNELS;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(g_file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
  auto model = std::make_unique<AdapterModel>();
  if (load_config_file(model->current(), g_file) == CONFIG_FILE_OK) write_every_record(model->current());

  auto image = std::make_unique<ConfigImage>();
  for (const int format : {4, 8}) {
    SetSpanFormat(0, format);
    const auto record = record_of(data, size, format == 4 ? sizeof(AdapterConfigRecord) : sizeof(AdapterConfigRecord2));
    if (adapter_record_to_config(0, *image, record.data()) == ConvertResult::Ok) write_every_record(*image);
  }
  const auto drive8 = record_of(data, size, sizeof(AdapterConfigRecord2));
  if (adapter_record_to_config(0, *image, drive8.data(), true) == ConvertResult::Ok) write_every_record(*image);
  const auto adapter40 = record_of(data, size, sizeof(AdapterConfigRecord40));
  if (adapter_record40_to_config(*image, adapter40.data()) == ConvertResult::Ok) write_every_record(*image);
  const auto drive40 = record_of(data, size, sizeof(DriveConfigRecord40));
  if (drive_record40_to_config(*image, drive40.data()) == ConvertResult::Ok) write_every_record(*image);
  return 0;
}
