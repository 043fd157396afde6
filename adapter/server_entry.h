// One row of the console's server list.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SERVER_NAME_SIZE = 256;
inline constexpr std::size_t SERVER_LOGO_SIZE = 32;
inline constexpr char DEFAULT_SERVER_LOGO[] = "DEF_SERVER_LOGO";

#pragma pack(push, 1)
struct ServerEntry {
  char name[SERVER_NAME_SIZE];
  std::int32_t index;
  char logo[SERVER_LOGO_SIZE];  // NT, WINDOWS, OS2, NOVELL, BANYAN or DEF_SERVER_LOGO
};
#pragma pack(pop)
static_assert(sizeof(ServerEntry) == 292);
static_assert(offsetof(ServerEntry, index) == 256);
static_assert(offsetof(ServerEntry, logo) == 260);
