// What the configuration requests need of the configuration model: the span format of each
// adapter and the converters between a configuration image and the adapters' configuration
// records. The model installs them at start-up (install_config_converters); until then the
// configuration requests wait in their slots.
#pragma once

#include <cstddef>
#include <cstdint>

// The record buffers the configuration requests share (they run one after the other).
inline constexpr std::uint32_t CONFIG_RECORD_SIZE_4 = 1436;   // 4 spans
inline constexpr std::uint32_t CONFIG_RECORD_SIZE_8 = 2204;   // 8 spans
inline constexpr std::uint32_t CONFIG_RECORD40_SIZE = 25412;  // AdapterConfigRecord40
extern std::uint8_t AdapterConfigBuffer[CONFIG_RECORD_SIZE_8];
extern std::uint8_t AdapterConfigBuffer40[CONFIG_RECORD40_SIZE];

// A logical drive's policies as the image holds them (request 46).
struct LdPolicies {
  std::uint8_t read_policy = 0;
  std::uint8_t stripe = 0;  // bit 7: write policy
  std::uint8_t cache_policy = 0;
};

// The reconstruction record of request 61, kept from one request to the next.
inline constexpr std::size_t RECONSTRUCTION_RECORD_SIZE = 40;
extern std::uint8_t ReconstructionRecord[RECONSTRUCTION_RECORD_SIZE];

// The drive-stored configuration of request 72: a 4-byte head and 1600 bytes on 8-LD
// adapters, the DriveConfigRecord40 (23360 bytes) from byte 4 of AdapterConfigBuffer40 on
// 40-LD adapters.
inline constexpr std::uint32_t DRIVE_CONFIG_SIZE_8 = 1600;
inline constexpr std::uint32_t DRIVE_CONFIG40_SIZE = 23360;

class ConfigRecordConverters {
 public:
  virtual ~ConfigRecordConverters() = default;
  // 4 or 8 spans, or 0 while not yet known.
  virtual int SpanFormat(int adapter) = 0;
  virtual void SetSpanFormat(int adapter, int format) = 0;
  // `image` is the ConfigImage of the request's block. Each converter answers TRC_ST_OK, or
  // TRC_ST_FAILED when the record or the image does not fit the other (nothing is sent, and
  // a refused read leaves the image as it was).
  virtual int AdapterRecordToConfig(int adapter, void* image, const std::uint8_t* record) = 0;
  virtual int ConfigToAdapterRecord(int adapter, const void* image, std::uint8_t* record) = 0;
  virtual int AdapterRecord40ToConfig(void* image, const std::uint8_t* record) = 0;
  virtual int ConfigToAdapterRecord40(std::uint8_t* record, const void* image) = 0;
  // The logical-drive part of a drive-stored configuration (head and entries, 8-LD).
  virtual int DriveRecordToConfig(int adapter, void* image, const std::uint8_t* record) = 0;
  virtual int DriveRecord40ToConfig(void* image, const std::uint8_t* record) = 0;
  // False when the image has no logical drive `ld`.
  virtual bool LdPoliciesOf(const void* image, int ld, LdPolicies* out) = 0;
  // The adapter's value of a stripe code.
  virtual std::uint8_t StripeValue(int stripe_code) = 0;
};

void set_config_converters(ConfigRecordConverters* converters);
ConfigRecordConverters* config_converters();
