// Small questions about the configuration and the devices that the windows ask before they
// offer or start an operation, and the pending-device list of running reconstructions.
#pragma once

#include <cstdint>
#include <list>

#include "console/access/request_queue.h"
#include "console/config/adapter_model.h"

// A drive that a reconstruction is adding to a logical drive.
struct PendingDevice {
  std::int32_t kind = 0;
  void* object = nullptr;
  std::int32_t ld = 0;
  std::int32_t device = 0;  // channel x 16 + target
};
std::list<PendingDevice>& pending_devices();

// Bit n - 1 of the mask (0 or 1) for n >= 1, n counted modulo 32 (33 is bit 0 again); the mask
// itself for n <= 0.
std::uint32_t BitOfMask(std::uint32_t mask, int n);

// The list's length before the removal.
int RemovePendingDevicesOfLd(int ld);
int IsDevicePending(int channel, int target);
int IsLdAloneOnDrives(const ConfigImage& image, int ld);
// A format runs on a device of the current channels.
int AnyDeviceBusy(const AdapterModel& model);
// The first device number d >= start (channel x 16 + target, below ChannelCount x 16) whose
// drive is being rebuilt in the current image; -1 when none.
int NextRebuildingDevice(const AdapterModel& model, int start);
// Where the highest-numbered logical drive of the current image that uses the drive ends on
// it, in MB; 0 when no logical drive uses it.
std::uint32_t DeviceUsedMb(const AdapterModel& model, int channel, int target);
// 1 when a logical drive runs one of the asked operations (a non-zero flag asks for it):
// initialisation, check consistency, migration.
int LdOperationRunning(const AdapterModel& model, int initialization, int check, int reconstruction);
std::uint32_t round_to_cylinders(std::uint32_t mb);

inline constexpr int FREE_AT_START = 1;    // a segment starts at block 0
inline constexpr int FREE_IN_MIDDLE = 2;   // a hole, or the end of an array other than the last
inline constexpr int FREE_AT_END = 4;      // the end of the last array
int FreeSpaceFlags(const ConfigImage& image, const ArrayTable& table, int last);

// The two OEM identity words (a setting of the console; they identify a firm).
inline constexpr std::uint32_t OEM_IDENTITY_WORDS[2] = {0x00601106u, 0x00611106u};
int IsOemIdentity(std::uint32_t identity);

int ChannelHasProcessor(const ConfigImage& image, int channel);
// Request 74 (on) or 75 (off) to the first processor of the channel, waited for; nothing
// without a processor.
void SendEnclosureSlotCommand(RequestQueue& queue, EventPump& pump, const ConfigImage& image,
                              int channel, int value, bool on);

// Reads (request 76) or writes (request 77) the virtual-size map, waited for; a failed read
// leaves the map as it was.
void xfer_vsize_map(RequestQueue& queue, EventPump& pump, VirtualSizeMap& map, bool write);
