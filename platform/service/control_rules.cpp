/*
 * Decides whether a control code may reach a service, given its state and its accepted-controls
 * mask. It answers NO_ERROR or the Win32 error the request fails with.
 */
#include "platform/service/dispatcher.h"

namespace rs::service {

DWORD check_control(DWORD state, DWORD accepted, DWORD control) {
    bool standard = control >= SERVICE_CONTROL_STOP && control <= SERVICE_CONTROL_SHUTDOWN;
    bool own = control >= SERVICE_USER_CONTROL_FIRST && control <= SERVICE_USER_CONTROL_LAST;
    if (!standard && !own) return ERROR_INVALID_PARAMETER;
    if (state == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    // Shutdown is tested before the pending states, so a service still starting or stopping gets
    // it. A stop or pause there gets ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
    if (control == SERVICE_CONTROL_SHUTDOWN) return NO_ERROR;
    if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) {
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
    if (control == SERVICE_CONTROL_STOP && (accepted & SERVICE_ACCEPT_STOP) == 0) {
        return ERROR_INVALID_SERVICE_CONTROL;
    }
    if ((control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE) &&
        (accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) == 0) {
        return ERROR_INVALID_SERVICE_CONTROL;
    }
    return NO_ERROR;
}

}  // namespace rs::service
