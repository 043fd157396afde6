/*
 * Defines the shared record buffers and holds the converter object; config_converters gives null
 * until set_config_converters installs one.
 */
#include "console/access/config_records.h"

std::uint8_t AdapterConfigBuffer[CONFIG_RECORD_SIZE_8];
std::uint8_t AdapterConfigBuffer40[CONFIG_RECORD40_SIZE];
std::uint8_t ReconstructionRecord[RECONSTRUCTION_RECORD_SIZE];

namespace {
ConfigRecordConverters* installed = nullptr;
}  // namespace

void set_config_converters(ConfigRecordConverters* converters) { installed = converters; }

ConfigRecordConverters* config_converters() { return installed; }
