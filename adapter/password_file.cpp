#include "adapter/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "adapter/trc_opcodes.h"
#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"

namespace {

// Output bit i takes input bit kBitSource[i]. Shared by every reader and writer of
// raidpass.val and by the console's login: never change it.
constexpr std::array<int, 8> kBitSource = {3, 6, 0, 5, 1, 7, 2, 4};

// Clears memory that held a credential in a way the compiler keeps.
void wipe(void* p, std::size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

// Length of the entry that starts at `entry` with room for `size` bytes: up to its first
// zero byte or its end.
std::size_t entry_length(const std::uint8_t* entry, std::size_t size) {
  std::size_t n = 0;
  while (n < size && entry[n] != 0) ++n;
  return n;
}

}  // namespace

std::uint8_t scramble_byte(std::uint8_t byte) {
  std::uint8_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (byte & (1u << kBitSource[i])) out |= static_cast<std::uint8_t>(1u << i);
  }
  return out;
}

std::size_t scramble_password(char* text) {
  std::size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    text[n] = static_cast<char>(scramble_byte(static_cast<std::uint8_t>(text[n])));
  }
  return n;
}

std::string RaidpassPath() { return rs::sys::shared_file("raidpass.val"); }

const char* RaidpassFault(RaidpassState state) {
  switch (state) {
    case RaidpassState::empty:
      return "is empty";
    case RaidpassState::not_a_file:
      return "is not a file";
    case RaidpassState::no_access:
      return "cannot be opened (no access)";
    case RaidpassState::dangling_link:
      return "is a link to nothing";
    case RaidpassState::link_loop:
      return "is a loop of links";
    case RaidpassState::unreadable:
      return "cannot be read";
    case RaidpassState::too_large:
      return "is too large";
    case RaidpassState::usable:
    case RaidpassState::absent:
    case RaidpassState::busy:
      break;
  }
  return "";
}

namespace {

// Why the file at `path` could not be opened, `error` being open's errno.
RaidpassState OpenFailure(const std::string& path, int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return RaidpassState::busy;
    case EACCES:
    case EPERM:
      return RaidpassState::no_access;
    case ELOOP:
      return RaidpassState::link_loop;
    default:
      break;
  }
  // Only nothing at all in its place means no password was set.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? RaidpassState::absent : RaidpassState::not_a_file;
  }
  if (S_ISLNK(st.st_mode)) return RaidpassState::dangling_link;
  return RaidpassState::not_a_file;
}

}  // namespace

int check_admin_password_in(const std::string& path, const char* scrambled, std::uint8_t entry,
                            RaidpassState* state) {
  RaidpassState found = RaidpassState::usable;
  const int result = [&] {
    // Never waiting in open() or a read: a FIFO in its place is not a file.
    const int fd = rs::sys::open_regular(path, O_RDONLY);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
      if (fd >= 0) ::close(fd);
      found = OpenFailure(path, errno);
      if (found == RaidpassState::absent) return -1;
      return found == RaidpassState::busy ? RAIDPASS_BUSY : RAIDPASS_UNREADABLE;
    }
    std::uint8_t area[RAIDPASS_READ_SIZE] = {};
    const std::size_t got = std::fread(area, 1, sizeof(area), f);
    // A file that cannot be read must not pass for an empty one, which would match an empty text.
    const bool failed = std::ferror(f) != 0;
    struct stat st;
    const bool regular = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(f);
    if (failed) {
      found = regular ? RaidpassState::unreadable : RaidpassState::not_a_file;
      return RAIDPASS_UNREADABLE;
    }
    if (static_cast<std::uint64_t>(st.st_size) > RAIDPASS_FILE_LIMIT) {
      wipe(area, sizeof(area));
      found = RaidpassState::too_large;
      return RAIDPASS_UNREADABLE;
    }
    // An empty file holds no administrator password: nobody gets in, and the reason is said.
    // So does one of zero bytes alone (no entry at all), whatever its length.
    const bool blank = std::all_of(area, area + got, [](std::uint8_t byte) { return byte == 0; });
    if (entry == 0 && blank) {
      found = RaidpassState::empty;
      return RAIDPASS_UNREADABLE;
    }
    if (entry == 0 && area[0] == 0) return -1;

    const std::uint8_t* start = entry == 0 ? area : area + RAIDPASS_ENTRY1_OFFSET;
    const std::size_t size = entry == 0 ? RAIDPASS_ENTRY0_SIZE : RAIDPASS_ENTRY1_SIZE;
    const std::size_t stored = entry_length(start, size);
    // Never read the caller's text further than one byte past the longest possible entry.
    const std::size_t given = strnlen(scrambled, size + 1);
    const bool equal = given == stored && std::memcmp(start, scrambled, stored) == 0;
    wipe(area, sizeof(area));
    return equal ? 1 : 0;
  }();
  if (state != nullptr) *state = found;
  return result;
}

int VerifyPasswordCmdIn(const std::string& path, const PasswordRecord& record, std::uint32_t entry,
                        RaidpassState* state) {
  if (state != nullptr) *state = RaidpassState::usable;
  // A password field without its terminator is refused rather than read past.
  if (std::memchr(record.password, '\0', sizeof(record.password)) == nullptr) return -1;
  const std::uint8_t selector = (entry & 0xFF) == 0 ? 0 : 1;
  const int result = check_admin_password_in(path, record.password, selector, state);
  if (result == RAIDPASS_BUSY) return TRC_ST_FAILED;
  return result == 1 ? 0 : -1;
}

int VerifyPasswordCmd(const PasswordRecord& record, std::uint32_t entry, RaidpassState* state) {
  return VerifyPasswordCmdIn(RaidpassPath(), record, entry, state);
}

RaidpassWrite write_admin_password_to(const std::string& path, const char* password, int* error) {
  if (error != nullptr) *error = 0;
  const std::size_t length = strnlen(password, MAX_PASSWORD_LENGTH + 1);
  if (length == 0) return RaidpassWrite::empty;
  if (length > MAX_PASSWORD_LENGTH) return RaidpassWrite::too_long;

  char scrambled[MAX_PASSWORD_LENGTH + 1] = {};
  std::memcpy(scrambled, password, length);
  scramble_password(scrambled);

  // Replaced whole, so a failure never leaves a truncated file (an empty entry 0 would let
  // an empty password in); owner-only from the moment it exists.
  const int err = rs::sys::replace_file(path, scrambled, length, S_IRUSR | S_IWUSR,
                                        rs::sys::Durability::synced);
  wipe(scrambled, sizeof(scrambled));
  if (error != nullptr) *error = err;
  if (err != 0) return RaidpassWrite::path_missing;
  return RaidpassWrite::ok;
}

RaidpassWrite write_admin_password(const char* password, int* error) {
  return write_admin_password_to(RaidpassPath(), password, error);
}

std::string RaidpassWriteFault(int error) { return RaidpassPath() + " cannot be written: " + rs::sys::open_error_text(error); }
