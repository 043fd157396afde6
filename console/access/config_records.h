// What the configuration requests need of the configuration model: the span format of each
// adapter and the converters between a configuration image and the adapters' configuration
// records. The model installs them; until then the configuration requests wait in their
// slots.
#pragma once

#include <cstdint>

// The record buffers the configuration requests share (they run one after the other).
inline constexpr std::uint32_t CONFIG_RECORD_SIZE_4 = 1436;   // 4 spans
inline constexpr std::uint32_t CONFIG_RECORD_SIZE_8 = 2204;   // 8 spans
inline constexpr std::uint32_t CONFIG_RECORD40_SIZE = 25412;  // AdapterConfigRecord40
extern std::uint8_t AdapterConfigBuffer[CONFIG_RECORD_SIZE_8];
extern std::uint8_t AdapterConfigBuffer40[CONFIG_RECORD40_SIZE];

class ConfigRecordConverters {
 public:
  virtual ~ConfigRecordConverters() = default;
  // 4 or 8 spans, or 0 while not yet known.
  virtual int SpanFormat(int adapter) = 0;
  virtual void SetSpanFormat(int adapter, int format) = 0;
  // `image` is the ConfigImage of the request's block.
  virtual void AdapterRecordToConfig(int adapter, void* image, const std::uint8_t* record) = 0;
  virtual void ConfigToAdapterRecord(int adapter, const void* image, std::uint8_t* record) = 0;
  virtual void AdapterRecord40ToConfig(void* image, const std::uint8_t* record) = 0;
  virtual void ConfigToAdapterRecord40(std::uint8_t* record, const void* image) = 0;
};

void set_config_converters(ConfigRecordConverters* converters);
ConfigRecordConverters* config_converters();
