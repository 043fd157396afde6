// adminlock: sets the remote administrator password of this machine.

#include "adminlock/admin_lock_app.h"

namespace {
adminlock::CAdminLockApp theApp;
}

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
