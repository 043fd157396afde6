// Cachedev: the cache flush service "Cachedevice". "-install" and "-remove" (or "/install",
// "/remove", any letter case) set it up and take it away; otherwise it runs as the service.
// Exit codes: 1 for success, 0 for failure.
#include <strings.h>

#include <cstdio>

#include "cachedev/service_install.h"
#include "cachedev/service_shell.h"
#include "platform/service/dispatcher.h"
#include "platform/system/machine_check.h"

int main(int argc, char** argv) {
    if (!rs::sys::check_machine_root("Cachedev")) return 0;  // 0: failure
    char* name = const_cast<char*>(g_service_shell.name());
    if (argc < 2) {
        std::printf("\n To Install this service type Cachedev -install");
        std::printf("\n To Remove this service type Cachedev  -remove");
        std::fflush(stdout);
    } else if (argv[1][0] == '-' || argv[1][0] == '/') {
        if (::strcasecmp(argv[1] + 1, "install") == 0) return InstallService(name);
        if (::strcasecmp(argv[1] + 1, "remove") == 0) return RemoveService(name);
    }
    SERVICE_TABLE_ENTRY table[] = {{name, ServiceShell::ShellServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcher(table) ? 1 : 0;
}
