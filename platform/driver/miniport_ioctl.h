// The adapter port requests of the device layer. An IOCTL_SCSI_MINIPORT buffer begins with
// the driver's header and the adapter mailbox (MIOCTL_INFO_SIZE bytes, laid out in
// adapter/ioctl_buf.h); the device layer only passes it to the backend.
#pragma once

#include <cstdint>

// Device I/O control codes used on adapter handles.
inline constexpr std::uint32_t IOCTL_SCSI_MINIPORT = 0x4D008;
inline constexpr std::uint32_t IOCTL_SCSI_RESCAN_BUS = 0x4101C;

// Offset of the data: the shortest buffer IOCTL_SCSI_MINIPORT accepts.
inline constexpr std::uint32_t MIOCTL_INFO_SIZE = 36;
