// adminlock: sets the remote administrator password of this machine.

#include "adminlock/admin_lock_app.h"
#include "platform/system/machine_check.h"

namespace {
adminlock::CAdminLockApp theApp;
}

int main(int argc, char** argv) {
    if (!rs::sys::check_machine_root("adminlock")) return 1;
    return theApp.Run(argc, argv);
}
