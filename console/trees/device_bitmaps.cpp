#include "console/trees/device_bitmaps.h"

#include <iterator>

#include "console/config/config_model.h"

int device_tree_bitmap(int type, int state) {
  switch (type) {
    case DEV_TYPE_DISK: {
      constexpr int kByState[] = {0, 116, 117, 118, 119, 120, 121, 122, 129, 149};
      // A state the table does not know is shown as a failed disk, so that it catches the eye.
      return state >= 0 && state < static_cast<int>(std::size(kByState)) ? kByState[state] : 118;
    }
    case DEV_TYPE_TAPE: return 124;
    case DEV_TYPE_CDROM: return 123;
    case DEV_TYPE_CHANGER: return 134;
    default: return 109;
  }
}
