// The events the tree lists put at the end of the kit's queue for their owner.
#pragma once

inline constexpr int EVENT_LD_PROPERTIES = 12005;       // A = logical drive
inline constexpr int EVENT_LD_MENU = 12107;             // A = logical drive
inline constexpr int EVENT_DRIVE_MENU = 12108;          // A = channel, B = target; record
inline constexpr int EVENT_ADAPTER_PROPERTIES = 15060;
inline constexpr int EVENT_DRIVE_TO_LD = 18503;         // A = channel x 16 + target, B = logical drive
inline constexpr int EVENT_CHANNEL_PROPERTIES = 20535;  // A = channel
inline constexpr int EVENT_DRIVE_PROPERTIES = 21080;    // A = channel, B = target; record
inline constexpr int EVENT_DRIVE_TO_ARRAY = 28101;      // A = channel x 16 + target, B = array
inline constexpr int EVENT_DRIVE_TO_HOT_SPARES = 28102; // A = channel
inline constexpr int EVENT_DRIVE_TO_ARRAY_MEMBERS = 28103;  // the wizard's physical view
