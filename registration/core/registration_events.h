#pragma once
// The event ids of roll_keep and roll_call (sources "ROLL_KEEPER" and "ROLL_CALL") and the one
// message all three stand for; %1 is the reported text.
#include <cstdint>
#include <functional>
#include <string_view>

namespace registration {

inline constexpr std::uint32_t kEventError = 0xC0000096;
inline constexpr std::uint32_t kEventWarning = 0x80000097;
inline constexpr std::uint32_t kEventInformation = 0x40000098;
inline constexpr const char* kRegistrationAlertMessage =
    "Registration Server Alert%n\r\nMessage  : %1%n\r\n\r\n";
// roll_call's event source, and how its Error record of a registration that went nowhere begins.
inline constexpr const char* kRollCallSource = "ROLL_CALL";
inline constexpr const char* kRegistrationFailedText = "Registration failed: ";

// Reports one text under one event id (the program's PrintAndLogMessage).
using EventReporter = std::function<void(std::uint32_t event_id, std::string_view text)>;

}  // namespace registration
