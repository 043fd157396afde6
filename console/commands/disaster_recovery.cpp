/*
 * Finds the adapter that carries recovery devices and writes the recovery sector to those devices.
 * Scan first records in Adapter8LdFlags which adapters answer request kProbe40Ld with a non-zero
 * status. It then picks the recovery adapter by board id and firmware, and sends an INQUIRY to
 * every channel, target and LUN on it, marking "$DR-" sequential devices in table_. WriteSectors
 * relies on the table_, adapters_ and flags that Scan left. It folds the stored configuration of
 * every unflagged adapter into one sector and writes that sector to each marked device. The status
 * bar shows the progress and gets its usual texts back at the end.
 */
#include "console/commands/disaster_recovery.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/config_records.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"
#include "console/access/request_helpers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "platform/kit/format.h"

namespace {

constexpr int kProbe40Ld = 88, kAdapterInfo = 64, kIdentity = 80;
constexpr int kWritten = 850, kNotWritten = 851, kAddress = 852, kSubject = 853, kUnreadable = 855;
constexpr int kNoMemory = 856, kBuilding = 857, kProbing = 858, kReadFailed = 873;
constexpr int kDevicesFound = 170, kLogicalDrivesFound = 171, kNoConfiguration = 127;
constexpr char kMenuItem[] = "DISASTER_RECOVERY";
constexpr std::uint8_t kSequentialAccess = 1, kDisk = 0, kProcessor = 3;
constexpr int kInquirySize = 56, kTagAt = 43;
constexpr int kSectorWrite = 2;

// Keeps the count within 0..MAX_ADAPTERS so Adapter8LdFlags[i] stays in range; a negative count
// scans no adapter.
int clamp_adapters(int count) { return std::clamp(count, 0, MAX_ADAPTERS); }

}  // namespace

std::string DisasterRecovery::Text(int number) const {
  return TheWindowManager != nullptr ? TheWindowManager->String(number) : std::string();
}

void DisasterRecovery::Box(const std::string& text) const {
  message_box_text(TheWindowManager, nullptr, 0, ANSWER_OK, 0, text.c_str());
}

// Every call resets table_, so a successful call forgets any adapter an earlier call named and any
// devices marked.
int DisasterRecovery::AdapterKind(int adapter) {
  table_ = RecoveryTable{};
  AdapterIdentity identity;
  RequestBlock block;
  block.data = &identity;
  block.status = REQUEST_PENDING;
  post_and_wait(host_.Queue(), host_.WaitPump(true), kIdentity, adapter, store_request_status, &block);
  const auto* id = std::find(std::begin(RECOVERY_BOARD_IDS), std::end(RECOVERY_BOARD_IDS), identity.board_id);
  if (block.status != 0 || id == std::end(RECOVERY_BOARD_IDS)) return -1;
  table_.adapter = adapter;
  // The position of the board id is shifted by one and wrapped by 3: index 0 gives kind 1, index 1
  // gives kind 2, index 2 gives kind 0.
  return static_cast<int>((id - std::begin(RECOVERY_BOARD_IDS) + 1) % 3);
}

int DisasterRecovery::SupportsRecovery(int adapter) {
  std::uint8_t answer[16] = {};
  std::uint32_t size = 0;
  // The call number carries the adapter in its high byte and the call in its low byte: adapter 2
  // gives 0x240.
  const int status = issue_adapter_call(static_cast<std::uint32_t>(adapter) * 256 + 0x40, 0, 0, 0, sizeof answer,
                                        &size, answer);
  return status == TRC_ST_OK && (answer[5] & 1) != 0 ? 1 : 0;
}

int DisasterRecovery::ProbeMember(int adapter, int channel, int target, int lun) {
  std::uint8_t inquiry[kInquirySize] = {};
  std::uint32_t size = 0;
  // target + lun * 256 packs the LUN above the target byte: target 3, LUN 2 gives 515.
  if (issue_adapter_call(static_cast<std::uint32_t>(adapter) * 256 + TRC_DEVICE_INQUIRY, channel, target + lun * 256,
                         0, sizeof inquiry, &size, inquiry) != TRC_ST_OK) {
    return -1;
  }
  // Non-tape devices return their peripheral type so that Scan can stop probing that target's
  // LUNs.
  if (inquiry[0] != kSequentialAccess) return inquiry[0];
  if (std::memcmp(inquiry + kTagAt, "$DR-", 4) == 0 && channel >= 0 && channel < MAX_CHANNELS && target >= 0 &&
      target < 16 && lun >= 0 && lun < RECOVERY_LUNS) {
    table_.member[channel * 16 + target][lun] = 1;
    ++table_.member_count;
  }
  return 1;
}

void DisasterRecovery::Scan(int adapter_count) {
  kit::UIW_WINDOW* window = &host_.Window();
  const int adapters = adapters_ = clamp_adapters(adapter_count);
  for (int i = 0; i < adapters; ++i) {
    RequestBlock block;
    block.status = REQUEST_PENDING;
    // Adapters flagged 1 here are skipped when WriteSectors gathers configurations.
    Adapter8LdFlags[i] =
        post_and_wait(host_.Queue(), host_.WaitPump(false), kProbe40Ld, i, store_request_status, &block) != 0 ? 1 : 0;
  }
  // A board of kind 0 is the recovery adapter outright; kinds 1 and 2 when the firmware says so.
  int kind = -1;
  for (int i = 0; i < adapters && kind != 0; ++i) kind = AdapterKind(i);
  if (kind != 0) {
    for (int j = 0; j < adapters; ++j) {
      kind = AdapterKind(j);
      if (kind != 1 && kind != 2) continue;
      if (SupportsRecovery(j) == 1) break;
      // An adapter without firmware support is un-named again, so if the loop ends without a
      // break, table_.adapter is -1.
      table_.adapter = -1;
    }
  }
  // Adapter 0's devices are probed by the device scan of the adapter the console shows.
  if (table_.adapter < 1) {
    // Adapter 0 enables the item without probing here; -1 greys it.
    enable_item(window, kMenuItem, table_.adapter == 0, table_.adapter != 0);
    return;
  }
  enable_item(window, kMenuItem, true, false);
  const int a = table_.adapter;
  // If the kAdapterInfo answer has not filled info[0], it stays at 4, so 4 channels are probed,
  // capped at MAX_CHANNELS.
  std::uint8_t info[2] = {4, 4};
  RequestBlock block;
  block.data = info;
  block.status = REQUEST_PENDING;
  host_.Queue().post_request(kAdapterInfo, a, store_request_status, &block);
  AdapterView* view = host_.View();
  // All RECOVERY_LUNS are probed only when the shown view reports LUN support for this adapter;
  // otherwise only LUN 0 is probed.
  luns_ = view != nullptr && view->ProbeLunSupport(a) == 1 ? RECOVERY_LUNS : 1;
  const int channels = std::min<int>(info[0], MAX_CHANNELS);
  for (int c = 0; c < channels; ++c) {
    for (int t = 0; t < 16; ++t) {
      for (int lun = 0; lun < luns_; ++lun) {
        ShowProgress(a, c, t, lun);
        const int r = ProbeMember(a, c, t, lun);
        // A failed INQUIRY, a disk or a processor ends that target's LUN loop; the scan goes on
        // with the next target.
        if (r == -1 || r == kDisk || r == kProcessor) break;
      }
    }
  }
}

int DisasterRecovery::WriteSectors(bool interactive) {
  // A missing adapter, no marked device or access mode 1 writes nothing.
  if (table_.adapter < 0 || table_.member_count < 1 || AccessMode == 1) return RECOVERY_NOTHING_TO_DO;
  host_.BeginBusy();
  std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[CONFIG_RECORD40_SIZE]());
  ShowProgress(-1, 0, 0, 0);
  // The failure path restores the status texts and leaves the busy state before the box blocks.
  if (!record) {
    const std::string text = kit::Sprintf(Text(kNoMemory), {Text(kSubject)});
    raid_log(LOG_ID_FAILURE, text);
    RestoreStatusTexts();
    host_.EndBusy();
    Box(text);
    return RECOVERY_NO_MEMORY;
  }
  // One zeroed sector collects every readable adapter's part; counts_ carries the running totals
  // across adapters.
  std::uint8_t sector[RECOVERY_SECTOR_SIZE] = {};
  counts_ = RecoveryCounts{};
  bool read_failed = false;
  for (int i = 0; i < adapters_; ++i) {
    if (Adapter8LdFlags[i] != 0) continue;
    if (read_recovery_config(host_.Queue(), i, record.get(), counts_) != TRC_ST_OK) {
      // An unreadable adapter is logged and skipped, and the remaining adapters are still written;
      // one box at the end reports it.
      raid_log(LOG_ID_WARNING, kit::Sprintf(Text(kUnreadable), {i}));
      read_failed = true;
    } else {
      build_recovery_sector(i, record.get(), sector, counts_);
    }
  }
  int result = RECOVERY_WRITTEN;
  const int a = table_.adapter;
  for (int d = 0; d < RECOVERY_DEVICE_POSITIONS; ++d) {
    for (int lun = 0; lun < RECOVERY_LUNS; ++lun) {
      if (table_.member[d][lun] != 1) continue;
      std::uint32_t size = RECOVERY_SECTOR_SIZE;
      // The position is split back: d = 35 gives channel 2 (35 / 16) and target 3 (35 % 16), with
      // the LUN packed above the target as in ProbeMember.
      const int s = issue_adapter_call(static_cast<std::uint32_t>(a) * 256 + TRC_RECOVERY_SECTOR, kSectorWrite,
                                       d % 16 + lun * 256, d / 16, RECOVERY_SECTOR_SIZE, &size, sector);
      const std::string address = kit::Sprintf(Text(kAddress), {a, d / 16, d % 16, lun});
      const std::string text = kit::Sprintf(Text(s == TRC_ST_OK ? kWritten : kNotWritten), {Text(kSubject), address});
      raid_log(s == TRC_ST_OK ? LOG_ID_INFORMATION : LOG_ID_FAILURE, text);
      // Failures always get a box; successes get one only when interactive.
      if (s != TRC_ST_OK || interactive) Box(text);
      // The answer reflects the last device written, not the first failure.
      result = s == TRC_ST_OK ? RECOVERY_WRITTEN : RECOVERY_WRITE_FAILED;
    }
  }
  if (read_failed) Box(Text(kReadFailed));
  RestoreStatusTexts();
  host_.EndBusy();
  return result;
}

void DisasterRecovery::ShowProgress(int adapter, int channel, int target, int lun) {
  // Pane 1 shows the sector-building text for adapter -1; otherwise it shows the probing text with
  // the address formatted from kAddress.
  host_.SetStatusText(1, adapter == -1 ? kit::Sprintf(Text(kBuilding), {Text(kSubject)})
                                       : kit::Sprintf(Text(kProbing), {kit::Sprintf(Text(kAddress), {adapter, channel, target, lun})}));
}

void DisasterRecovery::RestoreStatusTexts() {
  const AdapterView* view = host_.View();
  const int lds = view != nullptr ? view->model().LogicalDriveCount() : 0;
  // With no logical drives, pane 1 shows the no-configuration text only in access mode 0 and a
  // blank otherwise.
  if (lds != 0) {
    host_.SetStatusText(1, kit::Sprintf(Text(kDevicesFound), {host_.DeviceCount()}));
    host_.SetStatusText(2, kit::Sprintf(Text(kLogicalDrivesFound), {lds}));
  } else {
    host_.SetStatusText(1, AccessMode == 0 ? Text(kNoConfiguration) : std::string(" "));
    host_.SetStatusText(2, " ");
  }
}
