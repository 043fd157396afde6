/*
 * Holds one process-wide MonitorData as a function-local static; ResetMonitorData overwrites it
 * with default values. LayoutOf picks the offset table for an adapter's enquiry record by class,
 * and device_state computes each drive's state-byte offset.
 */
#include "monitor/monitor_data.h"

#include <cstddef>

#include "adapter/adapter_records_enquiry.h"

namespace monitor {

MonitorData& Data() {
  static MonitorData data;
  return data;
}

void ResetMonitorData() { Data() = MonitorData{}; }

int EnquiryLayout::device_state(int channel, int target) const {
  // Class 40 uses 16 places per channel. For example, channel 2, target 5 is the device_state
  // offset plus 37.
  if (ld40) return offsetof(TarvRAID_Enquiry3, device_state) + channel * 16 + target;
  // 15 places per channel; target 15 uses the place of target 7, the adapter's own id.
  return offsetof(TarvRAID_Enquiry, device_state) + channel * ENQ8_SLOTS_PER_CHANNEL +
         (target == 15 ? 7 : target);
}

const EnquiryLayout& LayoutOf(int fw_class) {
  static const EnquiryLayout ld8{
      offsetof(TarvRAID_Enquiry, battery_status), offsetof(TarvRAID_Enquiry, ld_count),
      offsetof(TarvRAID_Enquiry, raid_level),     offsetof(TarvRAID_Enquiry, ld_state),
      offsetof(TarvRAID_Enquiry, format_bits),    offsetof(TarvRAID_Enquiry, sense_alert_counter),
      false};
  static const EnquiryLayout ld40{
      offsetof(TarvRAID_Enquiry3, battery_status), offsetof(TarvRAID_Enquiry3, ld_count),
      offsetof(TarvRAID_Enquiry3, raid_level),     offsetof(TarvRAID_Enquiry3, ld_state),
      offsetof(TarvRAID_Enquiry3, format_bits),    offsetof(TarvRAID_Enquiry3, sense_alert_counter),
      true};
  // Any class other than 40 gets the 8-drive layout.
  return fw_class == 40 ? ld40 : ld8;
}

}  // namespace monitor
