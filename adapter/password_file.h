// The administrator password: its scrambler and the file raidpass.val.
//
// raidpass.val lies in the shared directory (System32\drivers\etc below the machine root).
// Binary, no header:
//   offset 0,  at most 40 bytes: entry 0, the scrambled full-access password
//   offset 40, at most 60 bytes: entry 1, the scrambled view-only password
// An entry ends at its first zero byte, at its last byte or at the end of the file; bytes
// beyond offset 99 are never read. The password tool writes entry 0 alone.
//
// The scrambled bytes are the credential itself: they are never logged or shown, and the
// file is written with mode 0600.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "adapter/password_record.h"

inline constexpr std::size_t RAIDPASS_ENTRY0_SIZE = 40;
inline constexpr std::size_t RAIDPASS_ENTRY1_OFFSET = 40;
inline constexpr std::size_t RAIDPASS_ENTRY1_SIZE = 60;
inline constexpr std::size_t RAIDPASS_READ_SIZE = 100;
inline constexpr std::size_t MAX_PASSWORD_LENGTH = 40;  // what the password tool accepts
// A file far larger than its entries is none that the password tool wrote (a sparse one of
// gigabytes, zeros that would pass for "no password"): it is refused as unusable.
inline constexpr std::size_t RAIDPASS_FILE_LIMIT = 1 << 20;

// The fixed permutation of the eight bit positions: 0 maps to 0, nothing else does.
std::uint8_t scramble_byte(std::uint8_t byte);

// Scrambles the zero-terminated text in place; answers its length.
std::size_t scramble_password(char* text);

// Full path of raidpass.val on this machine.
std::string RaidpassPath();

// What stands in raidpass.val's place, as a password check found it.
enum class RaidpassState {
  usable,         // a file that was read (whatever its entries hold)
  absent,         // nothing at all: no password was set
  empty,          // a file of no bytes, or of zero bytes alone: no password at all
  not_a_file,     // a directory or something else that is no file
  no_access,      // the file may not be opened
  dangling_link,  // a link to nothing
  link_loop,      // links that lead back to themselves
  unreadable,     // opened, but a read failed
  too_large,      // larger than RAIDPASS_FILE_LIMIT
  busy,           // the process could not open it for a passing cause (out of descriptors or
                  // memory): the check was not carried out and says nothing about the password
};
// The Error record's words for a state that refuses every password ("is empty", ...); empty
// for usable, absent and busy, which are no fault of the file.
const char* RaidpassFault(RaidpassState state);

// Compares the zero-terminated scrambled text with an entry of the password file at `path`
// (the machine's is RaidpassPath()): entry 0 when `entry` is 0, entry 1 otherwise. Answers 1
// when equal, 0 when different, -1 when there is no file, RAIDPASS_UNREADABLE when something
// is in its place that cannot be used (`state` names what), or, for entry 0, it is empty or
// holds zero bytes alone;
// RAIDPASS_BUSY when it could not be opened for a passing cause. An empty entry 0 grants
// nothing: it answers -1, as no file does. The text is read at most up to the entry's size + 1
// bytes.
inline constexpr int RAIDPASS_UNREADABLE = -2;
inline constexpr int RAIDPASS_BUSY = -3;
int check_admin_password_in(const std::string& path, const char* scrambled, std::uint8_t entry,
                            RaidpassState* state = nullptr);

// The password check of the command layers: the scrambled password at offset 64 of the
// record against entry 0 (entry's low byte 0) or entry 1. Answers 0 when it matches, -1
// otherwise, also when the record's password field holds no terminator, and TRC_ST_FAILED
// (not carried out) when raidpass.val could not be opened for a passing cause. `state`, when
// given, is set to what was found in raidpass.val's place.
int VerifyPasswordCmd(const PasswordRecord& record, std::uint32_t entry, RaidpassState* state = nullptr);
int VerifyPasswordCmdIn(const std::string& path, const PasswordRecord& record, std::uint32_t entry,
                        RaidpassState* state = nullptr);

// Results of write_admin_password.
enum class RaidpassWrite {
  ok,
  empty,         // an empty password would let anyone in
  too_long,      // more than MAX_PASSWORD_LENGTH bytes
  path_missing,  // the directory does not exist or cannot be written
};

// Scrambles the clear-text password and makes it entry 0 of a new raidpass.val, replacing
// the file atomically (a temporary file renamed into place); an old file stays untouched
// on every failure.
// `error`, when given, gets the errno of a failed write (ENOENT or ENOTDIR: no directory; EISDIR:
// a directory stands at the file's place) or 0.
RaidpassWrite write_admin_password(const char* password, int* error = nullptr);
RaidpassWrite write_admin_password_to(const std::string& path, const char* password, int* error = nullptr);
// What a failed write_admin_password says: "<RaidpassPath()> cannot be written: " and what
// stands in the file's place, from its `error`.
std::string RaidpassWriteFault(int error);
