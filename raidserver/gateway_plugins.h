// Gateway plug-ins: libraries named under HKEY_LOCAL_MACHINE\SOFTWARE\ZEL\GatewayServer, one
// subkey each (DllLocation, ClientID, Poll). Opcode 0xFD goes to the plug-in whose ClientID is
// the command's adapter byte; the service worker polls each at the interval it asks for.
#pragma once

#include <cstdint>

extern "C" {
using RemoteExecCmdFn = int (*)(std::uint32_t value, std::int32_t param1, std::int32_t param2,
                                std::int32_t param3, std::uint32_t maxdata,
                                std::uint32_t* datasz, std::uint8_t* data);
using RemotePollFn = int (*)();
}

inline constexpr char kGatewayServerKey[] = "SOFTWARE\\ZEL\\GatewayServer";

// Reads the registry and loads the plug-ins (once per process; later calls do nothing). A
// subkey with a missing or mistyped value, or a library that does not load, is skipped; a
// library without RemoteExecCmd, or without RemotePoll while it asks to be polled, is
// skipped with a warning. Returns the number of plug-ins loaded.
int LoadGatewayPlugins();

// Opcode 0xFD: RemoteExecCmd of the plug-in serving the adapter byte, with the command word
// shifted right by 16; 238 and no data when no plug-in serves it. *datasz comes back at most
// `capacity`.
int GatewayExecCmd(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                   std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                   std::uint8_t* data, std::uint32_t capacity);

// One poll tick: RemotePoll of every plug-in whose Poll is not 0 and divides the counter,
// then the counter goes up by one.
void GatewayPollTick();

enum class GatewayExport { kExecCmd, kPoll };
// The export of the first plug-in (the one enumerated last) with that ClientID, or null.
void* FindGatewayEntry(std::uint32_t client_id, GatewayExport which);
