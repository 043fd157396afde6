#include "console/commands/read_configuration_gate.h"

#include <algorithm>
#include <iterator>

#include "console/commands/config_transfer.h"
#include "console/views/operation_flows.h"

namespace {

// Left out, as they take nothing from the configuration read: the aborts of running operations
// (12020, 12021, 21020), which must stay possible; the adapter-wide settings and tools (alarm,
// silence, cache flush, rebuild rate, adapter command, disaster recovery, error counters); the
// commands that only say they are not available; and the wizard's openers, which read the
// configuration again themselves first where they can and refuse on their own.
constexpr int kNeedReadConfiguration[] = {
    // logical drives: initialise, check, policies, reconstruction
    12003, 12004, 12010, 12011, 12012,
    // configuration: clear, load, write, delete a logical drive, grow one, the wizard's writes,
    // read-modify-write on and off
    15015, 15019, 15511, 16065, 18020, 18270, 18503, 21051, 25003, 27607, 27608,
    // selection commands
    16010, 16030, 16041, 16042, 16043, 16044, 16045, 16046, 16047, 16048, 18030, 18040, 18210, 18211, 18220, 18221,
    18222, 18230, 18231, 18250,
    // channels
    20510, 20515, 20520, 20525, 20530,
    // drives
    21010, 21030, 21041, 21042, 21043, 21044, 21045, 21046, 21047, 21048, 21052, 21053, 21060,
    // enclosures
    27601, 27604, 27605,
    // drives dropped on an array or the hot spares
    28101, 28102};

// The requests those commands send. Left out as above: the aborts (23, 28, 55, 56), the rate,
// alarm, flush and error counters; the drive preparation of the device scan (20); the query of a
// running reconstruction (61 with RECONSTRUCT_QUERY).
constexpr int kRequestsNeedReadConfiguration[] = {
    // configuration writes and clear, policies, reconstruction, the wizard's size map
    2, 87, 44, 46, REQ_RECONSTRUCTION, 77,
    // initialise, check, rebuild, format, diagnostics
    REQ_INITIALIZE_START, REQ_CHECK_START, REQ_REBUILD_START, 24, REQ_DIAGNOSTICS_START,
    // drive states and hot spares, drive and tape commands
    29, 30, 31, 32, 33, 40, 41, 42,
    // channels
    51, 52, 53,
    // enclosures
    65, 66, 67, 74, 75};

}  // namespace

bool command_needs_read_configuration(int code) {
  return std::find(std::begin(kNeedReadConfiguration), std::end(kNeedReadConfiguration), code) !=
         std::end(kNeedReadConfiguration);
}

int CheckReadConfiguration(const AdapterModel* model, int code) {
  if (!command_needs_read_configuration(code)) return 1;
  return refuse_unread_configuration(model) ? 0 : 1;
}

bool request_needs_read_configuration(int code, int aux1) {
  if (code == REQ_RECONSTRUCTION && aux1 == RECONSTRUCT_QUERY) return false;
  return std::find(std::begin(kRequestsNeedReadConfiguration), std::end(kRequestsNeedReadConfiguration), code) !=
         std::end(kRequestsNeedReadConfiguration);
}

int CheckReadConfigurationRequest(const AdapterModel* model, int code, int aux1) {
  if (!request_needs_read_configuration(code, aux1)) return 1;
  return refuse_unread_configuration(model) ? 0 : 1;
}
