// raidserver's table of the machine's adapters and the mailbox command that reaches them.
#pragma once

#include <cstdint>
#include <string>

#include "adapter/ioctl_buf.h"
#include "platform/system/win32_types.h"

inline constexpr int kMaxServerAdapters = 8;

// Firmware types of raidserver's table.
inline constexpr int FW_TYPE_NONE = -1;
inline constexpr int FW_TYPE_8LD = 0;   // 8 logical drives
inline constexpr int FW_TYPE_40LD = 1;  // 40 logical drives

struct AdapterEntry {
  HANDLE handle = nullptr;
  int type = FW_TYPE_NONE;
  int channel_limit = 0;
  int target_limit = 0;
  int device_count = 0;
  std::string device_path;
};

// Finds the adapters: opens "\\.\scsi%d:" for 0, 1, ... and keeps those that answer the
// 40-LD enquiry3 probe (type 1) or the 8-LD adapter inquiry (type 0), at most 8. Handles of
// an earlier discovery are closed first. Returns the adapter count.
int MR_Init();

// The discovery again, as the first command runs it. The server answers the count of its
// start, so the table takes what is found only when it is as many adapters; otherwise (the
// adapters could not be reached just then) the table of the start stays in use. Returns the
// count found.
int RescanAdapters();

// Closes every handle of the table; the count becomes 0.
void MR_Close();

int AdapterCount();
// The row of an adapter below the count, else nullptr.
const AdapterEntry* AdapterAt(int adapter);
// Firmware type of an adapter below the count, else FW_TYPE_NONE.
int AdapterType(int adapter);
// Row of a handle in the table, -1 when none.
int AdapterIndexOf(HANDLE handle);

// On 40-LD adapters the device commands address a drive by one number: p2 := p1 * 16 + p2,
// p1 := 0.
void FlattenDevice(HANDLE handle, std::uint8_t opcode, std::uint8_t& p1, std::uint8_t& p2);

// One firmware command with the interactive retry rule (10 tries, 180 s driver time-out),
// its device address flattened for 40-LD adapters. Returns the mailbox status, or 255 when
// no try got an answer. `buf` holds MIOCTL_INFO_SIZE + length bytes.
int IssueMailboxCmd(HANDLE handle, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                    std::uint8_t p3, std::uint8_t p4, std::uint8_t p5, std::uint8_t p6,
                    std::uint32_t length, ioctl_buf* buf);

// The mailbox command on a row of the table with p4..p6 zero; IoctlBuffer carries its length.
int IssueAdapterCmd(int adapter, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                    std::uint8_t p3, IoctlBuffer& buf);
