/*
 * Moves an 8-LD configuration record (1436 or 2204 bytes) in CONFIG_PART_SIZE pieces through a
 * staging copy. Reading part 0 fetches the whole record through send, and later parts are cut from
 * staging. Writing collects parts in staging and sends the whole record once the final part lands.
 */
#include "adapter/config_parts.h"

#include <algorithm>
#include <cstring>

#include "adapter/trc_opcodes.h"

int TransferConfigPart(std::uint8_t opcode, std::int32_t part, std::uint32_t* datasz,
                       std::uint8_t* data, ConfigStaging& staging, const ConfigRecordCmd& send) {
  const bool small = opcode == TRC_READ_CONFIG_PART || opcode == TRC_WRITE_CONFIG_PART;
  const bool write = opcode == TRC_WRITE_CONFIG_PART || opcode == TRC_WRITE_CONFIG2_PART;
  const std::uint32_t length = small ? sizeof(AdapterConfigRecord) : sizeof(AdapterConfigRecord2);
  const std::uint32_t sent = *datasz;
  *datasz = 0;
  // The count is rounded up, so the last part carries the remainder.
  const std::int32_t parts = static_cast<std::int32_t>((length + CONFIG_PART_SIZE - 1) /
                                                       CONFIG_PART_SIZE);
  if (part < 0 || part >= parts) return TRC_ST_FAILED;
  const std::uint32_t offset = static_cast<std::uint32_t>(part) * CONFIG_PART_SIZE;
  const std::uint32_t size = std::min(CONFIG_PART_SIZE, length - offset);

  if (!write) {
    if (part == 0) {
      // Cleared before sending, so a failed read leaves no stale mark for later parts.
      staging.read_opcode = 0;
      const int status = send(small ? TRC_READ_CONFIG : TRC_READ_CONFIG2, length);
      if (status != TRC_ST_OK) return status;
      // send leaves the whole answer in data, so data must hold length bytes, not one part.
      std::memcpy(staging.record.data(), data, length);
      staging.read_opcode = opcode;
    } else if (staging.read_opcode != opcode) {
      // The staged bytes are not this record as the adapter answered it last.
      return TRC_ST_FAILED;
    }
    std::memcpy(data, staging.record.data() + offset, size);
    *datasz = size;
    return TRC_ST_OK;
  }

  // A part that does not carry exactly its bytes would write stale bytes to the adapter.
  if (sent != size) return TRC_ST_FAILED;
  // Any write invalidates the staged read; a following read must start again at part 0.
  staging.read_opcode = 0;
  std::memcpy(staging.record.data() + offset, data, size);
  // Part order is not checked; the record goes out whenever the last part arrives.
  if (offset + size < length) return TRC_ST_OK;
  std::memcpy(data, staging.record.data(), length);
  return send(small ? TRC_WRITE_CONFIG : TRC_WRITE_CONFIG2, length);
}
