// Commands the request server answers itself: server lists, adapter counts and Log.dat.
// Each runs under the process-wide command lock (the server list's fetch before it, see
// server_list_fetch.h); `data` is a connection's data area.
#pragma once

#include <cstdint>
#include <string>

// Transport opcodes of TCP port 1047.
inline constexpr std::uint8_t RS_SERVER_LIST_PART = 3;
inline constexpr std::uint8_t RS_ADAPTER_COUNTS = 247;
inline constexpr std::uint8_t RS_CLEAR_LOG = 251;
inline constexpr std::uint8_t RS_READ_LOG = 252;
inline constexpr std::uint8_t RS_SERVER_LIST = 255;

// Where servlist.dat is: found before the command lock is taken, as finding it looks at the
// file system.
std::string ServerListPath();
// Page `page` of the registered servers in `list_path`, three 256-byte name slots a page;
// `fetched` is false when page 0's fetch of the list failed (nothing is read then).
int ServerListPart(const std::string& list_path, std::int32_t page, bool fetched,
                   bool has_adapters, std::uint32_t* datasz, std::uint8_t* data);
// The whole server list in 80-byte slots; nothing is read when the fetch failed.
int ServerListWhole(const std::string& list_path, bool fetched, bool has_adapters,
                    std::uint32_t* datasz, std::uint8_t* data);
// Two bytes: the SCSI and the IDE adapter count.
int AdapterCounts(int scsi_count, int ide_count, std::uint32_t* datasz, std::uint8_t* data);
// Empties Log.dat and drops its older records.
int ClearLogDat(std::uint32_t* datasz);
// The log whole (status 0), or its last min(maxdata, 61440) bytes when longer (status 158):
// the log is the records moved aside to Log.dat.old followed by Log.dat.
int ReadLogDat(std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data);
