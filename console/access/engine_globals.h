// The console state that the request engine, the windows and the views share: single
// instances of the GUI thread, as plain globals.
#pragma once

#include <cstdint>

inline constexpr int MAX_ADAPTERS = 12;
inline constexpr int MAX_CHANNELS = 4;

// Exit code of every orderly end: bit 0 a logical drive was initialised, bit 1 a
// configuration was written. Bits are only ever set.
inline constexpr std::uint32_t EXIT_FLAG_INITIALISED = 1;
inline constexpr std::uint32_t EXIT_FLAG_CONFIG_WRITTEN = 2;
extern std::uint32_t ExitCodeFlags;
// Set between the machine's suspend broadcast and its resume: no adapter call is sent.
extern std::int32_t PowerSuspended;

extern std::int32_t CurrentAdapter;
extern std::uint8_t Adapter8LdFlags[MAX_ADAPTERS];  // 1 = 8-logical-drive firmware
extern std::int32_t LunsPerTarget;
extern std::int8_t ChannelCount;
// TRC_ACCESS_FULL, TRC_ACCESS_VIEW_ONLY, or TRC_ACCESS_FULL_ALT (the selection dialog's third
// choice, treated as full access).
extern std::uint8_t AccessMode;

// The executor's state.
inline constexpr std::uint8_t POLL_IDLE = 0;
inline constexpr std::uint8_t POLL_BUSY = 1;   // a change is being handled: no poll
inline constexpr std::uint8_t POLL_PRIME = 2;  // the next poll primes the server's snapshot
extern std::int32_t SessionOpen;
extern std::uint8_t PollState;
extern std::int32_t PollFailures;
extern std::int32_t ConnectionLost;
extern std::int32_t ProgressPollingAllowed;
extern std::int32_t IgnoreNextDriveChange;

// The adapter's own target id per channel (7 when it does not answer), and the
// predicted-failure flags, two bits per target and one word per channel.
extern std::int32_t HostTargetIds[MAX_CHANNELS];
extern std::uint32_t DeviceFlagMap[MAX_CHANNELS];

// Back to the start values (for a fresh console state; tests use it between cases).
void reset_engine_globals();
