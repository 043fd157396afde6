#include "raidserver/transport_cmds.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include "adapter/trc.h"
#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"
#include "raidserver/server_log.h"
#include "registration/core/registration_files.h"

namespace {

constexpr std::uint32_t kPageSlotSize = 256;
constexpr int kNamesPerPage = 3;
constexpr std::uint32_t kPageSize = kPageSlotSize * kNamesPerPage;  // 768
constexpr std::uint32_t kWholeSlotSize = 80;
constexpr std::uint32_t kWholeSlots = 768;  // the data area
constexpr char kLocalEntry[] = "localhost (WinNT)#";
// Status of a Log.dat answer that holds only the file's tail.
constexpr int kLogTruncated = 158;

using OpenFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::optional<std::uint64_t> FileSize(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(file);
  if (size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

// The last `count` bytes of a file of `size` bytes.
bool ReadTail(std::FILE* file, std::uint64_t size, std::uint64_t count, std::uint8_t* into) {
  return std::fseek(file, static_cast<long>(size - count), SEEK_SET) == 0 &&
         std::fread(into, 1, count, file) == count;
}

// Log.dat or Log.dat.old opened for reading as a regular file alone, or nullptr (errno set;
// ENOENT for a missing file).
OpenFile OpenLogForReading(const std::string& path) {
  const int fd = rs::sys::open_regular(path, O_RDONLY);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (fd >= 0 && file == nullptr) ::close(fd);
  return OpenFile(file, &std::fclose);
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

// Reads the server list line by line, each line as fgets would read it into a slot of
// `slot_size` bytes (with its line end when there is room); the rest of a longer line is
// dropped, so that a long name never becomes a second, broken entry.
// A file that stands there and cannot be read (not a regular file, or larger than any list)
// is reported and read as empty, without waiting on it.
template <typename Visit>
void ReadServerLines(const std::string& list_path, std::uint32_t slot_size, Visit visit) {
  std::string text;
  if (!rs::sys::read_bounded_file(list_path, registration::kServListFileLimit, text)) {
    if (errno != ENOENT) ReportUnusableFile(list_path, "read", errno);
    return;
  }
  std::istringstream file(text);
  for (std::string line; std::getline(file, line);) {
    if (!file.eof()) line += '\n';
    line.resize(std::min<std::size_t>(line.size(), slot_size - 1));
    if (!visit(line.c_str())) break;
  }
}

}  // namespace

std::string ServerListPath() { return rs::sys::shared_file("servlist.dat"); }

int ServerListPart(const std::string& list_path, std::int32_t page, bool fetched,
                   bool has_adapters, std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  if (page < 0) return TRC_ST_FAILED;
  if (fetched) {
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

int ServerListWhole(const std::string& list_path, bool fetched, bool has_adapters,
                    std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  if (fetched) {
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
  int err = 0;
  {
    std::lock_guard<std::mutex> lock(LogDatLock());
    const int fd = rs::sys::open_regular(LogDatPath(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      err = errno;
    } else {
      ::close(fd);
      // The older records go too: a read after emptying shows nothing from before.
      std::remove(OlderLogDatPath().c_str());
    }
  }
  if (err == 0) return TRC_ST_OK;
  // Said once the Log.dat lock is given back: the report goes to Log.dat too.
  ReportUnusableFile(LogDatPath(), "emptied", err);
  return TRC_ST_FAILED;
}

namespace {

int ReadLogDatLocked(std::uint64_t limit, std::uint32_t* datasz, std::uint8_t* data, int& open_error) {
  const OpenFile current = OpenLogForReading(LogDatPath());
  if (current == nullptr) {
    open_error = errno;
    return TRC_ST_FAILED;
  }
  const std::optional<std::uint64_t> current_size = FileSize(current.get());
  if (!current_size) return TRC_ST_FAILED;
  // The records moved aside when Log.dat reached its bound come before it; without them the
  // tail read after a move would be short.
  const OpenFile older = OpenLogForReading(OlderLogDatPath());
  const std::uint64_t older_size = older == nullptr ? 0 : FileSize(older.get()).value_or(0);

  const std::uint64_t total = older_size + *current_size;
  const std::uint64_t count = std::min(total, limit);
  const std::uint64_t from_current = std::min(*current_size, count);
  const std::uint64_t from_older = count - from_current;
  if (from_older > 0 && !ReadTail(older.get(), older_size, from_older, data)) return TRC_ST_FAILED;
  if (!ReadTail(current.get(), *current_size, from_current, data + from_older)) return TRC_ST_FAILED;
  *datasz = static_cast<std::uint32_t>(DropTornLogDatRecords(data, count));
  return total > limit ? kLogTruncated : TRC_ST_OK;
}

}  // namespace

int ReadLogDat(std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data) {
  *datasz = 0;
  const std::uint64_t limit = std::min(maxdata, TRC_MAX_FRAME_DATA);
  int open_error = 0;
  int status;
  {
    std::lock_guard<std::mutex> lock(LogDatLock());
    status = ReadLogDatLocked(limit, datasz, data, open_error);
  }
  // A missing Log.dat is only empty; what stands in its place otherwise is said, once the
  // Log.dat lock is given back.
  if (open_error != 0 && open_error != ENOENT) ReportUnusableFile(LogDatPath(), "read", open_error);
  return status;
}
