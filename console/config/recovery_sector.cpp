/*
 * Reads one adapter's 40-LD configuration into a byte record, then packs that adapter's logical
 * drives into a shared 512-byte sector as 18-byte entries and seals it. RecoveryCounts carries
 * each adapter's drive count from the read into the build. An adapter's entries start after those
 * of lower-numbered adapters whose Adapter8LdFlags entry is zero, so read_recovery_config must
 * have run for those adapters before build_recovery_sector places a later one.
 */
#include "console/config/recovery_sector.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "adapter/adapter_records.h"
#include "console/config/config_converters.h"

namespace {

constexpr int kReadConfig40 = 86;
constexpr std::size_t kCheckByte = 509;
constexpr std::uint8_t kEndMark = 0xFF;

// Adds ld_count of adapters 0 to below - 1 whose Adapter8LdFlags entry is zero. Example: counts
// {3, 2}, both flags zero, below 1 gives 3.
int newer_firmware_lds(const RecoveryCounts& counts, int below) {
  int total = 0;
  for (int a = 0; a < below && a < MAX_ADAPTERS; ++a) {
    if (Adapter8LdFlags[a] == 0) total += counts.ld_count[a];
  }
  return total;
}

// The sum wraps at 256, so only the low byte of the total of all 512 bytes is returned.
std::uint8_t byte_sum(const std::uint8_t* sector) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < RECOVERY_SECTOR_SIZE; ++i) sum += sector[i];
  return static_cast<std::uint8_t>(sum);
}

}  // namespace

int read_recovery_config(RequestQueue& queue, int adapter, std::uint8_t* record, RecoveryCounts& counts) {
  std::memset(record, 0, sizeof(AdapterConfigRecord40));
  auto image = std::make_unique<ConfigImage>();
  std::memset(image.get(), 0, sizeof *image);
  RequestBlock block;
  block.data = image.get();
  block.status = REQUEST_PENDING;
  const int slot = queue.post_request(kReadConfig40, adapter, store_request_status, &block);
  // Freeing the slot while it still points at the local block means the queue keeps no pointer to
  // it after this function returns.
  if (slot >= 0 && block.status == REQUEST_PENDING && queue.slots[slot].block == &block) queue.free_slot(slot);
  int status = slot < 0 || block.status == REQUEST_PENDING ? TRC_ST_FAILED : block.status;
  if (status == TRC_ST_OK && config_to_adapter_record40(record, *image) != ConvertResult::Ok) status = TRC_ST_FAILED;
  // record[0] is the first byte of the converted record. Zero is stored on any failure so later
  // adapters' offsets skip nothing for this one.
  if (adapter >= 0 && adapter < MAX_ADAPTERS) counts.ld_count[adapter] = status == TRC_ST_OK ? record[0] : 0;
  return status;
}

// Rounds the array down to whole megabytes per drive, then counts one drive fewer for any nonzero
// RAID level. Example: 3 drives with one span of 4097 blocks give 3 * 4097 / 2048 = 6 MB and 6 / 3
// = 2 MB per drive. At RAID 5 that is 2 data drives * 2 * 2048 = 8192 blocks.
std::uint32_t recovery_capacity(std::uint8_t raid_level, int drives, const std::uint32_t* span_lengths, int spans) {
  if (drives <= 0) return 0;
  std::uint64_t per_drive = 0;
  for (int s = 0; s < spans; ++s) per_drive += span_lengths[s];
  // 64-bit: arrays above 2 TB would wrap.
  const std::uint64_t megabytes = static_cast<std::uint64_t>(drives) * per_drive / 2048;
  const std::uint64_t per_drive_mb = megabytes / static_cast<std::uint64_t>(drives);
  const std::uint64_t data_drives = raid_level != 0 ? drives - 1 : drives;
  return static_cast<std::uint32_t>(data_drives * per_drive_mb * 2048);
}

void build_recovery_sector(int adapter, const std::uint8_t* record, std::uint8_t* sector,
                           const RecoveryCounts& counts) {
  // Example: adapter 1 with counts {3, 2} and both flags zero gives first 3 and total 5. Record
  // LDs 0 and 1 become sector entries 3 and 4.
  const int total = std::min(newer_firmware_lds(counts, adapter + 1), RECOVERY_MAX_ENTRIES);
  const int first = newer_firmware_lds(counts, adapter);
  for (int e = first, k = 0; e < total && k < CFG40_MAX_LD; ++e, ++k) {
    AdapterLdEntry40 ld;
    std::memcpy(&ld, record + offsetof(AdapterConfigRecord40, ld) + k * sizeof ld, sizeof ld);
    const int spans = std::min<int>(ld.params.span_count, 8);
    std::uint32_t lengths[8] = {};
    for (int s = 0; s < spans; ++s) lengths[s] = ld.span[s].length_blocks;
    RecoveryEntry entry{};
    entry.adapter = static_cast<std::uint8_t>(adapter);
    entry.raid_level = ld.params.raid_level;
    entry.capacity_blocks = recovery_capacity(ld.params.raid_level, ld.params.drives_per_span, lengths, spans);
    entry.span_depth = ld.params.span_count;
    entry.drives_per_span = ld.params.drives_per_span;
    entry.cache_policy = ld.params.cache_policy;
    entry.write_policy = ld.params.write_policy;
    std::memcpy(sector + e * sizeof entry, &entry, sizeof entry);
  }
  // An end mark follows the last entry only when fewer than 26 are used, because 26 * 18 = 468
  // bytes fill the entry area.
  if (total < RECOVERY_MAX_ENTRIES) sector[total * sizeof(RecoveryEntry)] = kEndMark;
  // The check byte is zeroed before summing so its old value does not count. The byte then set
  // makes the sector's byte sum 0 modulo 256. Example: a sum of 0x30 gives a check byte of 0xD0.
  sector[kCheckByte] = 0;
  sector[510] = 0x55;
  sector[511] = 0xAA;
  sector[kCheckByte] = static_cast<std::uint8_t>((256 - byte_sum(sector)) % 256);
}
