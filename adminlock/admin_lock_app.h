#pragma once
// adminlock's application: one dialog that sets the remote administrator password, then the end.

#include <string>

#include "platform/dialog/app.h"

namespace adminlock {

class CAdminLockApp : public dlgfw::App {
public:
    CAdminLockApp();
    // Runs the password dialog and, after OK, writes raidpass.val. Answers false: the program
    // ends without a message loop.
    bool InitInstance() override;
    std::string WithoutDisplay() const override;
};

// Makes `password` the administrator password of the machine (raidpass.val in its shared
// directory); a failure is told with the program's message and leaves the old file as it was.
// Answers whether the file was written.
bool StorePassword(const std::string& password);

}  // namespace adminlock
