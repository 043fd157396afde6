// The driver request of every program that talks to adapters: one buffer for input and
// output, sent with DeviceIoControl(IOCTL_SCSI_MINIPORT) on a handle of "\\.\scsi%d:".
//
//   offset 0   SrbIoControl (28 bytes)
//   offset 28  CmdMailbox (8 bytes)
//   offset 36  data (MIOCTL_INFO_SIZE); for pass-through commands a 60-byte PassthruBlock
//              comes first and the command's own data begins at offset 96.
// All fields little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/driver/miniport_ioctl.h"

static_assert(std::endian::native == std::endian::little,
              "adapter records are little-endian and mapped directly");

#pragma pack(push, 1)

// SRB_IO_CONTROL, the driver's header. The layers fill HeaderLength, Timeout and Length.
struct SrbIoControl {
  std::uint32_t HeaderLength;  // 28
  std::uint8_t Signature[8];
  std::uint32_t Timeout;       // seconds
  std::uint32_t ControlCode;
  std::uint32_t ReturnCode;
  std::uint32_t Length;        // data length + 8 (mailbox and data)
};
static_assert(sizeof(SrbIoControl) == 28);
static_assert(offsetof(SrbIoControl, Timeout) == 12);
static_assert(offsetof(SrbIoControl, Length) == 24);

// The 8-byte adapter mailbox.
struct CmdMailbox {
  std::uint8_t opcode;
  std::uint8_t status;  // preset to TRC_ST_NOT_EXECUTED (0xAA); the adapter overwrites it
  std::uint8_t p[6];    // p1 .. p6
};
static_assert(sizeof(CmdMailbox) == 8);

// Header and mailbox; the data area follows directly (see IoctlBuffer).
struct ioctl_buf {
  SrbIoControl srb;
  CmdMailbox mbox;
};
static_assert(sizeof(ioctl_buf) == MIOCTL_INFO_SIZE);
static_assert(offsetof(ioctl_buf, mbox) == 28);

// Ahead of the data of mailbox opcode TRC_PASSTHRU (3).
struct PassthruBlock {
  std::uint8_t flags;          // 8; +4 long command; +1 data in
  std::uint8_t lun;
  std::uint8_t channel;        // 0 on 40-LD adapters
  std::uint8_t target;         // channel * 16 + target on 40-LD adapters
  std::uint8_t queue_tag;
  std::uint8_t queue_action;
  std::uint8_t cdb[10];
  std::uint8_t cdb_length;     // 6 or 10
  std::uint8_t sense_length;   // 32
  std::uint8_t sense[32];      // written by the adapter
  std::uint8_t element_count;
  std::uint8_t scsi_status;    // preset 0xFF; written by the adapter
  std::uint32_t data_address;  // not used by the adapter: the data is at buffer offset 96
  std::uint32_t data_length;   // transfer length in bytes
};
static_assert(sizeof(PassthruBlock) == 60);
static_assert(offsetof(PassthruBlock, cdb) == 6);
static_assert(offsetof(PassthruBlock, cdb_length) == 16);
static_assert(offsetof(PassthruBlock, sense) == 18);
static_assert(offsetof(PassthruBlock, scsi_status) == 51);
static_assert(offsetof(PassthruBlock, data_address) == 52);
static_assert(offsetof(PassthruBlock, data_length) == 56);

#pragma pack(pop)

inline constexpr std::uint32_t SRB_HEADER_LENGTH = 28;
inline constexpr std::uint32_t PASSTHRU_BLOCK_SIZE = 60;
inline constexpr std::uint32_t PASSTHRU_DATA_OFFSET = MIOCTL_INFO_SIZE + PASSTHRU_BLOCK_SIZE;  // 96
inline constexpr std::uint8_t PASSTHRU_SCSI_STATUS_PRESET = 0xFF;

// Driver time-outs of the mailbox command, by program.
inline constexpr std::uint32_t MAILBOX_TIMEOUT_INTERACTIVE = 180;  // console, raidserver
inline constexpr std::uint32_t MAILBOX_TIMEOUT_SERVICE = 864000;   // raidwatch, Cachedev

// An ioctl_buf with its data area: MIOCTL_INFO_SIZE + data length bytes, zero-filled so that
// no stale memory reaches the driver or a client.
class IoctlBuffer {
 public:
  explicit IoctlBuffer(std::uint32_t data_length);

  ioctl_buf* header() { return reinterpret_cast<ioctl_buf*>(bytes_.data()); }
  const ioctl_buf* header() const { return reinterpret_cast<const ioctl_buf*>(bytes_.data()); }
  CmdMailbox& mailbox() { return header()->mbox; }
  const CmdMailbox& mailbox() const { return header()->mbox; }

  std::uint8_t* bytes() { return bytes_.data(); }
  const std::uint8_t* bytes() const { return bytes_.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }

  std::uint8_t* data() { return bytes_.data() + MIOCTL_INFO_SIZE; }
  const std::uint8_t* data() const { return bytes_.data() + MIOCTL_INFO_SIZE; }
  std::uint32_t data_length() const { return size() - MIOCTL_INFO_SIZE; }

  // For pass-through commands: the block at the start of the data area.
  PassthruBlock* passthru() { return reinterpret_cast<PassthruBlock*>(data()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Fills header and mailbox of one try: HeaderLength 28, Timeout, Length = data length + 8,
// the opcode, status 0xAA and p1..p6. The data area is left as it is.
void FillMailboxRequest(ioctl_buf* buf, std::uint32_t data_length, std::uint32_t timeout,
                        std::uint8_t opcode, const std::uint8_t params[6]);
