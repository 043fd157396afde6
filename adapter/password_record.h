// The data of the password check (TRC_CHECK_PASSWORD).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char PASSWORD_USER_NAME[] = "RAIDADMIN";
inline constexpr std::size_t PASSWORD_FIELD_SIZE = 64;

#pragma pack(push, 1)
struct PasswordRecord {
  char user[PASSWORD_FIELD_SIZE];      // "RAIDADMIN", NUL-terminated (not compared)
  char password[PASSWORD_FIELD_SIZE];  // the scrambled password, NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(PasswordRecord) == 128);
static_assert(offsetof(PasswordRecord, password) == 64);
