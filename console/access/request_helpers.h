// The readers behind some request codes: adapter identity and versions, device inquiry
// data, the performance sample and the tail of RAID.LOG.
#pragma once

#include <cstdint>
#include <string>

#include "adapter/adapter_records_misc.h"
#include "console/access/request_queue.h"

// The vendor id that a failed identity read reports: the first OEM's PCI vendor id.
inline constexpr std::uint16_t FIRST_OEM_VENDOR_ID = 0x1106;

// The data of request 80.
struct AdapterIdentity {
  std::uint16_t board_id = 0;
  std::uint16_t vendor_id = 0;
  std::uint32_t identity = 0;
};

// The fields of the adapter properties' version record that request 50 writes.
struct AdapterVersionRecord {
  char firmware[4] = {};  // as the adapter gives them, without terminator
  char bios[4] = {};
  std::uint32_t cache_size = 0;
  std::uint16_t rebuild_rate = 0;
};

// The data of request 37.
struct DeviceInquiryRecord {
  std::uint32_t reserved = 0;
  std::uint32_t block_size = 0;
  char vendor[9] = {};
  char product[17] = {};
  char revision[5] = {};
  std::uint32_t scsi_version = 0;
  std::uint8_t flags = 0;        // inquiry byte 2 AND 2
  std::uint8_t value36 = 0;      // inquiry bytes 36 and 37
  std::uint8_t value37 = 0;
  std::uint8_t predicted_failure = 0;  // 0-3
};

// The record that read_device_inquiry fills for the array properties window.
struct ArrayDriveRecord {
  std::uint8_t scsi_version = 0;
  std::uint8_t inquiry7 = 0;
  char vendor[9] = {};
};

// Request 36's sample is the adapter's I/O statistics record, PerfSample.

// The adapter whose versions were read last (255: none); a session close forgets it, so the
// next read reports the battery state again.
extern std::int32_t LastVersionAdapter;
void forget_version_adapter();

int read_adapter_identity(RequestBlock* block, int adapter);
void read_adapter_versions(RequestBlock* block, int adapter);
int read_device_inquiry(RequestQueue& queue, int channel, int target_lun, ArrayDriveRecord* record);
int read_device_inquiry_record(RequestQueue& queue, int channel, int target, RequestBlock* block,
                               int lun);
void read_perf_sample(RequestBlock* block);

inline constexpr std::size_t LOG_TAIL_SIZE = 8000;
// The last 8000 bytes of RAID.LOG (from the first whole line when the file is longer) into
// a zero-filled buffer of 8001 bytes. 0, or 1 when the file cannot be opened or read.
int read_log_tail(const std::string& log_path, char* buffer);

// Request 98's bit of logical drive `ld` (carried out while it is posted): 1 set, 2 clear,
// 0 when the request failed or could not run.
int QueryLdFlag(RequestQueue& queue, int ld);
