#include "raidserver/transport_cmds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter/trc.h"
#include "platform/system/machine_root.h"
#include "platform/system/process.h"
#include "raidserver/server_log.h"

namespace {

constexpr std::uint32_t kPageSlotSize = 256;
constexpr int kNamesPerPage = 3;
constexpr std::uint32_t kPageSize = kPageSlotSize * kNamesPerPage;  // 768
constexpr std::uint32_t kWholeSlotSize = 80;
constexpr std::uint32_t kWholeSlots = 768;  // the data area
constexpr char kLocalEntry[] = "localhost (WinNT)#";
// Status of a Log.dat answer that holds only the file's tail.
constexpr int kLogTruncated = 158;

// roll_call writes servlist.dat for the list operations; its exit code is the result.
int RunRollCall(const char* operation) {
  return rs::sys::run_process("roll_call", {operation, "hostname"});
}

// The answer when the list came out empty: this machine alone when it has adapters.
int EmptyListAnswer(bool has_adapters, std::uint32_t* datasz, std::uint8_t* data) {
  if (!has_adapters) {
    LogStringResource(RS_EVENT_ERROR, RS_STR_NO_SERVER_LIST, 1);
    return TRC_ST_FAILED;
  }
  std::memcpy(data, kLocalEntry, sizeof kLocalEntry);
  *datasz = sizeof kLocalEntry;
  return TRC_ST_OK;
}

// Reads the lines of the server list as fgets would with a slot of `slot_size` bytes: a line
// longer than the slot continues in the next read.
template <typename Visit>
void ReadServerLines(const std::string& list_path, std::uint32_t slot_size, Visit visit) {
  std::FILE* file = std::fopen(list_path.c_str(), "r");
  if (file == nullptr) return;
  std::vector<char> line(slot_size);
  while (std::fgets(line.data(), static_cast<int>(slot_size), file) != nullptr) {
    if (!visit(line.data())) break;
  }
  std::fclose(file);
}

}  // namespace

std::string ServerListPath() { return rs::sys::shared_file("servlist.dat"); }

int ServerListPart(const std::string& list_path, std::int32_t page, bool has_adapters,
                   std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  if (page < 0) return TRC_ST_FAILED;
  if (page != 0 || RunRollCall("3") == 0) {
    const std::int64_t first = static_cast<std::int64_t>(page) * kNamesPerPage;
    std::int64_t number = 0;
    ReadServerLines(list_path, kPageSlotSize, [&](const char* line) {
      if (number++ < first) return true;
      std::uint8_t* slot = data + *datasz;
      std::memset(slot, 0, kPageSlotSize);
      std::memcpy(slot, line, std::strlen(line));
      *datasz += kPageSlotSize;
      return *datasz < kPageSize;
    });
  }
  if (*datasz == 0 && page == 0) return EmptyListAnswer(has_adapters, datasz, data);
  return TRC_ST_OK;
}

int ServerListWhole(const std::string& list_path, bool has_adapters, std::uint32_t* datasz,
                    std::uint8_t* data) {
  *datasz = 0;
  if (RunRollCall("2") == 0) {
    std::uint32_t slots = 0;
    ReadServerLines(list_path, kWholeSlotSize, [&](const char* line) {
      std::uint8_t* slot = data + *datasz;
      std::memset(slot, 0, kWholeSlotSize);
      std::memcpy(slot, line, std::strlen(line));
      *datasz += kWholeSlotSize;
      return ++slots < kWholeSlots;
    });
  }
  if (*datasz == 0) return EmptyListAnswer(has_adapters, datasz, data);
  return TRC_ST_OK;
}

int AdapterCounts(int scsi_count, int ide_count, std::uint32_t* datasz, std::uint8_t* data) {
  data[0] = static_cast<std::uint8_t>(scsi_count);
  data[1] = static_cast<std::uint8_t>(ide_count);
  *datasz = 2;
  return TRC_ST_OK;
}

int ClearLogDat(std::uint32_t* datasz) {
  *datasz = 0;
  std::lock_guard<std::mutex> lock(LogDatLock());
  std::FILE* file = std::fopen(LogDatPath().c_str(), "w");
  if (file == nullptr) return TRC_ST_FAILED;
  std::fclose(file);
  return TRC_ST_OK;
}

int ReadLogDat(std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  const std::uint32_t limit = std::min(maxdata, TRC_MAX_FRAME_DATA);
  std::lock_guard<std::mutex> lock(LogDatLock());
  std::FILE* file = std::fopen(LogDatPath().c_str(), "rb");
  if (file == nullptr) return TRC_ST_FAILED;
  int status = TRC_ST_FAILED;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size >= 0) {
      const bool truncated = static_cast<std::uint64_t>(size) > limit;
      const long count = truncated ? static_cast<long>(limit) : size;
      if (std::fseek(file, size - count, SEEK_SET) == 0 &&
          std::fread(data, 1, static_cast<std::size_t>(count), file) ==
              static_cast<std::size_t>(count)) {
        *datasz = static_cast<std::uint32_t>(count);
        status = truncated ? kLogTruncated : TRC_ST_OK;
      }
    }
  }
  std::fclose(file);
  return status;
}
