// The request engine reaches the converters through its narrow interface; this is the
// model's implementation of it.
#include "console/access/config_records.h"
#include "adapter/trc_opcodes.h"
#include "console/config/config_converters.h"

namespace {

// Every converter outcome other than Ok is reported to the engine as the single failed status.
int status_of(ConvertResult result) { return result == ConvertResult::Ok ? TRC_ST_OK : TRC_ST_FAILED; }

// The engine passes images as untyped pointers; these casts require that a ConfigImage actually
// lies behind them.
ConfigImage& image_at(void* image) { return *static_cast<ConfigImage*>(image); }
const ConfigImage& image_at(const void* image) { return *static_cast<const ConfigImage*>(image); }

class ModelConverters : public ConfigRecordConverters {
 public:
  int SpanFormat(int adapter) override { return GetSpanFormat(adapter); }
  void SetSpanFormat(int adapter, int format) override { ::SetSpanFormat(adapter, format); }
  int AdapterRecordToConfig(int adapter, void* image, const std::uint8_t* record) override {
    return status_of(adapter_record_to_config(adapter, image_at(image), record));
  }
  int ConfigToAdapterRecord(int adapter, const void* image, std::uint8_t* record) override {
    return status_of(config_to_adapter_record(adapter, image_at(image), record));
  }
  int AdapterRecord40ToConfig(void* image, const std::uint8_t* record) override {
    return status_of(adapter_record40_to_config(image_at(image), record));
  }
  int ConfigToAdapterRecord40(std::uint8_t* record, const void* image) override {
    return status_of(config_to_adapter_record40(record, image_at(image)));
  }
  int DriveRecordToConfig(int adapter, void* image, const std::uint8_t* record) override {
    // The drive-record form uses the same converter as the adapter record, with its final argument
    // set to true.
    return status_of(adapter_record_to_config(adapter, image_at(image), record, true));
  }
  int DriveRecord40ToConfig(void* image, const std::uint8_t* record) override {
    return status_of(drive_record40_to_config(image_at(image), record));
  }
  bool LdPoliciesOf(const void* image, int ld, LdPolicies* out) override {
    const ConfigImage& config = image_at(image);
    // Out-of-range logical drives answer false and leave `out` untouched.
    if (ld < 0 || ld >= config.ld_count || ld >= MAX_LOGICAL_DRIVES) return false;
    out->read_policy = config.ld[ld].read_policy;
    // The stripe byte is passed whole, so it carries the write-policy bit along with the stripe
    // code.
    out->stripe = config.ld[ld].stripe;
    out->cache_policy = config.ld[ld].cache_policy;
    return true;
  }
  std::uint8_t StripeValue(int stripe_code) override { return stripe_value_of_code(stripe_code); }
};

// One instance with static lifetime, so the pointer given to set_config_converters stays valid for
// the whole program.
ModelConverters model_converters;

}  // namespace

// Registers the model's converters with the request engine; calls that reach the engine's
// converter interface before this are not served by this implementation.
void install_config_converters() { set_config_converters(&model_converters); }
