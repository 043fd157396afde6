/*
 * Splits the two configuration records into kConfigPartSize parts carried by separate calls, with
 * the opcode choosing 1436 or 2204 bytes. The whole record is buffered in the caller's
 * ConfigStaging. A read fetches the full record from the adapter at part 0 and serves later parts
 * from the staged copy, so part 0 must be read first. A write collects parts into the staged
 * record and sends it to the adapter only when the part reaching its end arrives, logging a
 * configuration change when the status carries data.
 */
#include "raidserver/ntrc/config_parts.h"

#include <algorithm>
#include <cstring>

#include "console/access/ntrc/trc_opcodes.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/ntrc/layer_log.h"

namespace {

constexpr std::uint32_t kRecord8Length = 1436;
constexpr std::uint32_t kRecord2Length = 2204;

// The two config-part read and write opcodes select the shorter record; every other opcode gets
// the longer one.
std::uint32_t RecordLength(std::uint8_t opcode) {
  return opcode == TRC_READ_CONFIG_PART || opcode == TRC_WRITE_CONFIG_PART ? kRecord8Length
                                                                           : kRecord2Length;
}

// Bytes of part k, or 0 when the part lies outside the record.
std::uint32_t PartLength(std::uint32_t record_length, std::int32_t part) {
  if (part < 0) return 0;
  // Computed in 64 bits so a large part number cannot overflow the start offset. The last part is
  // shorter when the record length is not a multiple of kConfigPartSize.
  const std::uint64_t start = static_cast<std::uint64_t>(part) * kConfigPartSize;
  if (start >= record_length) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(record_length - start,
                                                            kConfigPartSize));
}

int IssueWithLength(int adapter, std::uint8_t opcode, std::int32_t p1, std::int32_t p2,
                    std::int32_t p3, std::uint32_t length, IoctlBuffer& buf) {
  const AdapterEntry* row = AdapterAt(adapter);
  // The adapter must be below the count, because the row from AdapterAt is dereferenced directly.
  // The parameters are truncated to bytes.
  return IssueMailboxCmd(row->handle, opcode, static_cast<std::uint8_t>(p1),
                         static_cast<std::uint8_t>(p2), static_cast<std::uint8_t>(p3), 0, 0, 0,
                         length, buf.header());
}

}  // namespace

int ReadConfigPart(int adapter, std::uint8_t opcode, std::int32_t part, std::int32_t param2,
                   std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
                   ConfigStaging& staging) {
  *datasz = 0;
  const std::uint32_t length = RecordLength(opcode);
  const std::uint32_t part_length = PartLength(length, part);
  if (part_length == 0) return TRC_ST_FAILED;

  // Only part 0 reaches the adapter: it reads the whole record with the firmware read opcode and
  // stages it. A failing status is returned as is, with datasz still 0.
  if (part == 0) {
    const std::uint8_t firmware =
        opcode == TRC_READ_CONFIG_PART ? TRC_READ_CONFIG : TRC_READ_CONFIG2;
    const int status = IssueWithLength(adapter, firmware, part, param2, param3, length, buf);
    if (status != TRC_ST_OK) return status;
    std::memcpy(staging.record.data(), buf.data(), length);
  } else {
    const std::size_t offset = static_cast<std::size_t>(part) * kConfigPartSize;
    // Later parts come from the staged copy, which holds whatever the last part-0 read stored.
    std::memcpy(buf.data(), staging.record.data() + offset, part_length);
  }
  *datasz = part_length;
  return TRC_ST_OK;
}

int WriteConfigPart(int adapter, std::uint8_t opcode, std::int32_t part, std::int32_t param2,
                    std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
                    ConfigStaging& staging) {
  const std::uint32_t length = RecordLength(opcode);
  const std::uint32_t part_length = PartLength(length, part);
  // A part that does not carry exactly its bytes would write stale bytes to the adapter.
  if (part_length == 0 || *datasz != part_length) {
    *datasz = 0;
    return TRC_ST_FAILED;
  }
  *datasz = 0;
  const std::size_t offset = static_cast<std::size_t>(part) * kConfigPartSize;
  std::memcpy(staging.record.data() + offset, buf.data(), part_length);
  // Parts before the end are only staged and answer success. The record is sent when the part
  // ending it arrives, so that part must come last for the record to carry every new part.
  if (offset + part_length < length) return TRC_ST_OK;

  const std::uint8_t firmware =
      opcode == TRC_WRITE_CONFIG_PART ? TRC_WRITE_CONFIG : TRC_WRITE_CONFIG2;
  // The whole staged record is copied back into buf for the firmware write, and the last part's
  // number goes as p1.
  std::memcpy(buf.data(), staging.record.data(), length);
  const int status = IssueWithLength(adapter, firmware, part, param2, param3, length, buf);
  // The change is logged only for a status that TrcStatusHasData accepts.
  if (TrcStatusHasData(status)) LogConfigurationChanged(adapter);
  return status;
}
