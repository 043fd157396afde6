// The pass-through commands that the console's local layer and raidserver send to a device
// behind an adapter: each builds a PassthruBlock with its SCSI command in the command's
// ioctl_buf, sends it as mailbox opcode 3 and shapes the answer. The layers differ only in
// how they reach the adapter (given as the context's functions) and in the few answers where
// their record lengths differ.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "adapter/ioctl_buf.h"

// Enclosure kinds found from INQUIRY data.
inline constexpr std::uint8_t ENCL_KIND_CR6 = 1;
inline constexpr std::uint8_t ENCL_KIND_SAFTE = 2;
inline constexpr std::uint8_t ENCL_KIND_CONNER = 3;
inline constexpr std::uint8_t ENCL_KIND_ADAPTER = 4;  // the adapter's own processor
inline constexpr std::uint8_t ENCL_KIND_NONE = 0xFF;
// Answer byte 38 of a device inquiry for a device that is no processor.
inline constexpr std::uint8_t DEVICE_KIND_NOT_PROCESSOR = 1;

inline constexpr std::uint8_t PERIPHERAL_PROCESSOR = 3;
inline constexpr std::uint8_t PASSTHRU_FLAGS = 8;
inline constexpr std::uint8_t PASSTHRU_FLAG_LONG = 4;
inline constexpr std::uint8_t PASSTHRU_FLAG_DIAGNOSTIC = 1;
inline constexpr std::uint8_t PASSTHRU_SENSE_LENGTH = 32;
// Mailbox status of a pass-through command that ended in CHECK CONDITION.
inline constexpr int PASSTHRU_CHECK_CONDITION = 2;

// The 88-byte (console) and 84-byte (raidserver) enclosure status record.
inline constexpr std::uint32_t ENCL_RECORD_SIZE_CONSOLE = 88;
inline constexpr std::uint32_t ENCL_RECORD_SIZE_SERVER = 84;
// Enclosure configuration and status reads: 100 bytes of a larger area.
inline constexpr std::uint32_t ENCL_AREA_SIZE = 100;
inline constexpr std::uint32_t DEVICE_INQUIRY_ANSWER = 55;

// The device a command addresses. On 40-LD firmware the block carries channel 0 and target
// channel x 16 + target.
struct PassthruDevice {
  int channel = 0;
  int target = 0;
  int lun = 0;
  bool flat = false;
};

struct PassthruContext {
  IoctlBuffer* buffer = nullptr;  // at least PASSTHRU_DATA_OFFSET bytes
  PassthruDevice device;
  // Mailbox data length of an ordinary send: 60 + the layer's data length of the opcode.
  std::uint32_t mailbox_length = PASSTHRU_BLOCK_SIZE;
  // Sends the buffer as mailbox opcode 3 with this data length; answers the status.
  std::function<int(std::uint32_t mailbox_length)> send;
  // TRC_GET_ERROR_COUNT of the device (channel and target as given, 2 bytes) into the start
  // of the buffer's data area; answers the status.
  std::function<int()> error_count;
  // A device inquiry found an enclosure of this kind (2 or 3): the layer records it.
  std::function<void(std::uint8_t kind)> record_enclosure;
};

// The data of the command, behind the block (buffer offset 96).
std::uint8_t* PassthruData(PassthruContext& ctx);
// Room for data behind the block.
std::uint32_t PassthruRoom(const PassthruContext& ctx);

// Fills the block for the context's device: flags, address, sense length, SCSI status 0xFF,
// the data address, and the CDB with its length; the transfer length is `transfer`.
void PreparePassthru(PassthruContext& ctx, std::initializer_list<std::uint8_t> cdb,
                     std::uint32_t transfer, std::uint8_t flags = PASSTHRU_FLAGS);
// Prepares and sends one command. A transfer or mailbox length beyond the buffer is refused
// with TRC_ST_FAILED before anything is sent.
int SendPassthru(PassthruContext& ctx, std::initializer_list<std::uint8_t> cdb,
                 std::uint32_t transfer, std::uint32_t mailbox_length,
                 std::uint8_t flags = PASSTHRU_FLAGS);

// The kind of a processor device from its INQUIRY data (`length` bytes available).
std::uint8_t EnclosureKindOf(const std::uint8_t* inquiry, std::uint32_t length);

// TRC_SCSI_INQUIRY: 36 INQUIRY bytes and the two error counters (38 bytes).
int InquiryWithErrorCount(PassthruContext& ctx, std::uint32_t* datasz);
int ReadCapacity(PassthruContext& ctx, std::uint32_t* datasz);
// TRC_SCSI_SEND_DIAGNOSTIC: on CHECK CONDITION the sense key, ASC and ASCQ (3 bytes).
int SendDiagnostic(PassthruContext& ctx, std::uint32_t* datasz);
// TRC_SCSI_READ_BUFFER: the drive-stored configuration, `length` bytes.
int ReadDriveConfig(PassthruContext& ctx, std::uint32_t length, std::uint32_t* datasz);
// TRC_RECOVERY_SECTOR sub-operations 1 (read), 2 (write) and 3 (test unit ready); others 255.
int RecoverySector(PassthruContext& ctx, std::int32_t sub, std::uint32_t* datasz);
// TRC_DEVICE_INQUIRY: INQUIRY of `first_length` bytes; for a processor the kind from it, or
// from a second INQUIRY of `second_length` bytes when that is not 0; the error counters at
// answer bytes 36 and 37, the kind at 38 (1 for other device types); 55 bytes.
int DeviceInquiry(PassthruContext& ctx, std::uint32_t first_length, std::uint32_t second_length,
                  std::uint32_t* datasz);
// The block of a long command (FORMAT UNIT, ERASE, REZERO UNIT, START STOP UNIT).
void PrepareLongCommand(PassthruContext& ctx, std::uint8_t layer_opcode);

int EnclosureAlarm(PassthruContext& ctx, std::uint8_t kind, bool on, std::uint32_t* datasz);
// Configuration (status false) or status (true) of an enclosure: 100 bytes.
int EnclosureRead(PassthruContext& ctx, std::uint8_t kind, bool status, std::uint32_t* datasz);
// TRC_ENCL_PROBE: the status record of `record_size` bytes (88 with the kind at 84, or 84).
// SAF-TE enclosures also read buffers 2 and 3 for fields 0-7 and the insertion counts; their
// failure is marked at record bytes 18 and 17 of the 84-byte record and goes unmarked in the
// 88-byte one.
int EnclosureProbe(PassthruContext& ctx, std::uint8_t kind, std::uint32_t record_size,
                   std::uint32_t* datasz);
// TRC_ENCL_SLOT_OPERATION (p3: SCSI id in the low 4 bits, operation in the high 4 bits).
// 255 when no slot holds the SCSI id.
int EnclosureSlotOperation(PassthruContext& ctx, std::int32_t p3, std::uint32_t* datasz);

// Sends a command once more when its first try answers CHECK CONDITION.
int WithOneResend(const std::function<int()>& command);
