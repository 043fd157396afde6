// raidsuite svc install: the service entries of the suite's two network services, which no
// program of the suite creates (an administrator does, once per machine).
#pragma once

#include "tools/raidsuite/command.h"

namespace rs::tool {

// The registration server's service, with which RAID_SERVER registers as it starts.
inline constexpr const char* kRegistrationService = "ROLL_KEEPER";

inline constexpr const char* kSvcInstallUsage =
    "       raidsuite svc install [--demand] [RAID_SERVER|ROLL_KEEPER...]\n";
inline constexpr const char* kSvcInstallHelp =
    "install   creates the service entries RAID_SERVER (raidserver) and ROLL_KEEPER (roll_keep),\n"
    "          or the ones named, with their programs in the machine's System32; they start\n"
    "          at boot (svc boot) unless --demand is given. An existing entry is left as it is\n";

// The arguments after "install"; 0 done, 1 a service call failed, 2 bad arguments.
int run_svc_install(const Args& args);

}  // namespace rs::tool
