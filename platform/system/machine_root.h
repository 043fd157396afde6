// The machine root: every Windows location of one simulated machine lies below it.
// The root is the environment variable SystemRoot (default /var/lib/raidsuite); it is read
// on every call, so a test may switch roots between cases. Only a machine (a root holding its
// registry, platform/system/machine_check.h) has anything created in it: a root that is none,
// the default of a host without a machine included, is left as it is.
#pragma once

#include <string>

namespace rs::sys {

constexpr const char* kDefaultMachineRoot = "/var/lib/raidsuite";

// The root directory, absolute, without a trailing slash; when it is a machine, its System32/drivers/etc
// is created when missing.
std::string machine_root();
// The same directory, taken from the environment alone: nothing is created. A relative
// SystemRoot is taken from the directory the program was started in.
std::string machine_root_path();
// Whether SystemRoot names the root (false: the default is in use).
bool machine_root_named();

// $SystemRoot/System32/drivers/etc: rollkeep.dat, servlist.dat, raidpass.val, Log.dat, hosts.
std::string shared_dir();
// A file in the shared directory, e.g. shared_file("servlist.dat").
std::string shared_file(const std::string& name);

// Replaces every "%SystemRoot%" (any case) with the root.
std::string expand_system_root(const std::string& text);

// Maps a Windows path to a Linux path: expands %SystemRoot%, turns '\' into '/', and for paths
// below the root matches each existing component without regard to case ("system32" finds
// "System32"). Paths outside the root keep their components as given.
std::string map_path(const std::string& windows_path);

// A relative path below a given root ("System32/config"), each existing component matched
// without regard to case; nothing is created and the current root is not consulted.
std::string map_below(const std::string& root, const std::string& relative);

// "raidwatch.exe" -> "raidwatch"; names without ".exe" (any case) are returned unchanged.
std::string executable_name(const std::string& name);

// The running program's own executable path, as it was started (a link into a machine's System32
// stays that link), and its directory (no trailing slash).
std::string program_path();
std::string program_dir();

// Creates a directory and its parents; true when it exists afterwards.
bool make_dirs(const std::string& path);
// The same for a directory that lies in a machine root: nothing is created, and false answered
// when the directory is missing, when the root is no machine.
bool make_machine_dirs(const std::string& root, const std::string& path);

}  // namespace rs::sys
