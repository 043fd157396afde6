/*
 * Decides, before a command is sent, whether the session may run it. command_changes_adapter looks
 * the event code up in a fixed table, and CheckViewOnly refuses only when AccessMode is
 * TRC_ACCESS_VIEW_ONLY and the code is in that table, showing a single information box.
 */
#include "console/ui/view_only_gate.h"

#include <algorithm>
#include <iterator>

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/ui/message_helpers.h"

namespace {

constexpr int kViewOnlyMessage = 46;
constexpr int kInformation = 3;

constexpr int kChangingCommands[] = {
    // logical drives
    12003, 12004, 12010, 12011, 12012, 12020, 12021,
    // configuration (15511 writes the edited configuration to the adapter)
    15010, 15011, 15012, 15015, 15017, 15019, 15511,
    // selection commands
    16010, 16030, 16041, 16042, 16043, 16044, 16045, 16046, 16047, 16048, 16050, 16060, 16065, 18030,
    18040, 18210, 18211, 18220, 18221, 18222, 18230, 18231, 18250, 18270, 18280, 18281, 18503,
    // channels
    20510, 20515, 20520, 20525, 20530,
    // drives
    21010, 21020, 21030, 21041, 21042, 21043, 21044, 21045, 21046, 21047, 21048, 21049, 21052, 21053, 21060,
    // enclosures
    27601, 27604, 27605,
    28101, 28102};
// Adding or removing a code means changing this count too, or the build fails.
static_assert(std::size(kChangingCommands) == 66);

}  // namespace

bool command_changes_adapter(int code) {
  return std::find(std::begin(kChangingCommands), std::end(kChangingCommands), code) != std::end(kChangingCommands);
}

int CheckViewOnly(RaidWindowManager* windows, int code) {
  // Any other access mode, or a code outside the table, passes with 1 and shows nothing.
  if (AccessMode != TRC_ACCESS_VIEW_ONLY || !command_changes_adapter(code)) return 1;
  message_box_id(windows, nullptr, kInformation, ANSWER_OK, 0, kViewOnlyMessage);
  return 0;
}
