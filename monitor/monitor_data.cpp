#include "monitor/monitor_data.h"

namespace monitor {

MonitorData& Data() {
  static MonitorData data;
  return data;
}

void ResetMonitorData() { Data() = MonitorData{}; }

int EnquiryLayout::device_state(int channel, int target) const {
  if (ld40) return 393 + channel * 16 + target;
  // 15 places per channel; target 15 uses the place of target 7, the adapter's own id.
  return 76 + channel * 15 + (target == 15 ? 7 : target);
}

const EnquiryLayout& LayoutOf(int fw_class) {
  static const EnquiryLayout ld8{22, 24, 60, 68, 152, 18, false};
  static const EnquiryLayout ld40{136, 137, 313, 353, 649, 134, true};
  return fw_class == 40 ? ld40 : ld8;
}

}  // namespace monitor
