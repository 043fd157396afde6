// The converters between a ConfigImage and the adapters' own configuration records: the
// 8-LD AdapterConfigRecord in span format 4 or 8, the AdapterConfigRecord40 and the
// drive-stored DriveConfigRecord40; the per-adapter span-format table; the code
// translations; and build_array_table. Every converter checks what it reads or writes
// against the record's limits and refuses, changing nothing, when it does not fit.
#pragma once

#include <cstdint>

#include "console/config/config_model.h"

enum class ConvertResult {
  Ok,
  TooManyLogicalDrives,  // more than the record holds (8 or 40)
  TooManySpans,          // more spans than the record's span format holds
  TooManyArms,           // more drives per span than the record holds (8 or 32)
  DriveOutOfRange,       // a span drive outside the channels and targets the image can name
  UnknownSpanFormat,     // the adapter's span format is neither 4 nor 8
};

// Whether a logical drive fits a record of `max_spans` spans and `max_arms` drives per span.
ConvertResult check_logical_drive(const LdRecord& ld, int max_spans, int max_arms);

// Span-format table, one entry per adapter: 0 unknown, 4 or 8. SetSpanFormat(any, 255)
// clears every entry.
inline constexpr int SPAN_FORMAT_CLEAR_ALL = 255;
void SetSpanFormat(int adapter, int value);
int GetSpanFormat(int adapter);

// Code translations, console code <-> adapter code.
std::uint8_t StripeCodeFromAdapter(std::uint8_t value);
std::uint8_t stripe_value_of_code(int stripe_code);
std::uint8_t read_policy_to_adapter(std::uint8_t code);
std::uint8_t read_policy_from_adapter(std::uint8_t code);
std::uint8_t cache_policy8_to_adapter(std::uint8_t code);
std::uint8_t cache_policy8_from_adapter(std::uint8_t code);
std::uint8_t cache_policy40_to_adapter(std::uint8_t code);
std::uint8_t cache_policy40_from_adapter(std::uint8_t code);
std::uint8_t ld_state_to_adapter(std::uint8_t state);
std::uint8_t ld_state_from_adapter(std::uint8_t state);
std::uint8_t device_state_to_adapter(std::uint8_t state);
std::uint8_t device_state_from_adapter(std::uint8_t state);

// The 8-LD record in the adapter's span format; `record` has room for 2204 bytes, all of
// which are cleared.
ConvertResult config_to_adapter_record(int adapter, const ConfigImage& image, std::uint8_t* record);
// `lds_only`: the drive-stored form (entries of the 8-span format, no device part).
ConvertResult adapter_record_to_config(int adapter, ConfigImage& image, const std::uint8_t* record,
                                       bool lds_only = false);
ConvertResult config_to_adapter_record40(std::uint8_t* record, const ConfigImage& image);
ConvertResult adapter_record40_to_config(ConfigImage& image, const std::uint8_t* record);
ConvertResult drive_record40_to_config(ConfigImage& image, const std::uint8_t* record);

void build_array_table(ArrayTable& table, const ConfigImage& image);

// Hands the converters to the request engine, so that the configuration requests run.
void install_config_converters();
