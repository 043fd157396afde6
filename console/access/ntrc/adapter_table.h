// The console's table of its machine's adapters, the mailbox command and the drive
// address rewriting of the 40-LD firmware.
#pragma once

#include <cstdint>
#include <string>

#include "adapter/ioctl_buf.h"
#include "platform/system/win32_types.h"

inline constexpr int MAX_LOCAL_ADAPTERS = 12;

// Finds the adapters: opens "\\.\scsi%d:" for 0, 1, ... until an open fails or 12 are kept;
// an adapter that answers the enquiry3 probe is of the 40-LD class, else one that answers
// TRC_ADP_INQUIRY of the 8-LD class; a device that answers neither is closed and skipped.
// Also resets the worker result tables. Handles from an earlier run are closed first.
void MR_Init();

// Closes every adapter handle; the table is empty afterwards.
void CloseAdapters();

int AdapterCount();
HANDLE AdapterHandle(int adapter);         // INVALID_HANDLE_VALUE outside the table
std::string AdapterDeviceName(int adapter);
// True for the 8-LD firmware class. Numbers outside the table count as 8-LD.
bool AdapterIs8Ld(std::int32_t adapter);

// Index (0-11) of the handle in the adapter table, or -1.
int AdapterOfHandle(HANDLE handle);

// On a 40-LD adapter, for the device opcodes, p2 := p1 * 16 + p2 and p1 := 0 (the firmware
// addresses a drive by one number). Answers 1 when it rewrote them.
int FlattenDevice(std::int8_t adapter, std::uint8_t opcode, std::uint8_t* p1, std::uint8_t* p2);
int FlattenDeviceByHandle(HANDLE handle, std::uint8_t opcode, std::uint8_t* p1, std::uint8_t* p2);

// One firmware command: address rewriting (adapter -1: found from the handle), then up to
// 10 tries (see SendMailboxWithRetries). Answers the status byte, or 255.
int IssueMailboxCmd(HANDLE handle, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                    std::uint8_t p3, std::uint8_t p4, std::uint8_t p5, std::uint8_t p6,
                    std::uint32_t data_length, ioctl_buf* buffer, std::int8_t adapter);
