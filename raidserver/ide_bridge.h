// The IDE RAID adapter library idebridge.dll: its adapters are numbered after the SCSI
// adapters, and every command for them goes to its export host_exec.
#pragma once

#include <cstdint>

// Signatures of the library's exports.
extern "C" {
using IdeAdapterCountFn = int (*)();
using IdeHostExecFn = int (*)(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                              std::int32_t param3, std::uint32_t maxdata, std::uint32_t* datasz,
                              std::uint8_t* data);
using IdeCloseFn = int (*)();
}

inline constexpr char kIdeBridgeLibrary[] = "idebridge.dll";

// Loads idebridge.dll from the program's own directory or the machine's System32 (never the
// current directory) and asks it for its adapter count once. Without the library, or without
// fnGetNoOfIDEAdapters or host_exec (reported as a warning; the library then stays loaded,
// unused), the count is 0. Returns the count.
int LoadIdeAdapterDll();
// Carries out one adapter call through host_exec, looked up for this call: its status, with
// *datasz at most `capacity`; 255 and no data when the library or the export is missing.
int IdeHostExec(std::uint32_t cmd, std::int32_t param1, std::int32_t param2, std::int32_t param3,
                std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data,
                std::uint32_t capacity);
// Service stop: fnCloseIDEFunc when present, then the library is unloaded.
void CloseIdeAdapterDll();
