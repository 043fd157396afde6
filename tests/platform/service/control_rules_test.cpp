// Which controls a service takes in which state: the error numbers ControlService answers.
#include <gtest/gtest.h>

#include "platform/service/dispatcher.h"

namespace {

struct Case {
    DWORD state;
    DWORD accepted;
    DWORD control;
    DWORD error;
};

constexpr DWORD kAll = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;

TEST(ControlRules, ErrorNumbersByControlAndState) {
    const Case cases[] = {
        // Not running: every control, the system shutdown included.
        {SERVICE_STOPPED, kAll, SERVICE_CONTROL_STOP, ERROR_SERVICE_NOT_ACTIVE},
        {SERVICE_STOPPED, kAll, SERVICE_CONTROL_INTERROGATE, ERROR_SERVICE_NOT_ACTIVE},
        {SERVICE_STOPPED, kAll, SERVICE_CONTROL_SHUTDOWN, ERROR_SERVICE_NOT_ACTIVE},
        {SERVICE_STOPPED, kAll, 129, ERROR_SERVICE_NOT_ACTIVE},
        // Starting or stopping: nothing now, but the system shutdown reaches the process.
        {SERVICE_START_PENDING, 0, SERVICE_CONTROL_STOP, ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
        {SERVICE_START_PENDING, kAll, SERVICE_CONTROL_INTERROGATE, ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
        {SERVICE_STOP_PENDING, kAll, SERVICE_CONTROL_STOP, ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
        {SERVICE_STOP_PENDING, kAll, 129, ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
        {SERVICE_START_PENDING, 0, SERVICE_CONTROL_SHUTDOWN, NO_ERROR},
        // Running: stop and pause/continue only when announced; the rest always.
        {SERVICE_RUNNING, SERVICE_ACCEPT_PAUSE_CONTINUE, SERVICE_CONTROL_STOP, ERROR_INVALID_SERVICE_CONTROL},
        {SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_CONTROL_PAUSE, ERROR_INVALID_SERVICE_CONTROL},
        {SERVICE_PAUSED, SERVICE_ACCEPT_STOP, SERVICE_CONTROL_CONTINUE, ERROR_INVALID_SERVICE_CONTROL},
        {SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_CONTROL_STOP, NO_ERROR},
        {SERVICE_PAUSED, kAll, SERVICE_CONTROL_STOP, NO_ERROR},
        {SERVICE_RUNNING, kAll, SERVICE_CONTROL_PAUSE, NO_ERROR},
        {SERVICE_PAUSED, kAll, SERVICE_CONTROL_PAUSE, NO_ERROR},  // the handler answers it
        {SERVICE_RUNNING, 0, SERVICE_CONTROL_INTERROGATE, NO_ERROR},
        {SERVICE_RUNNING, 0, SERVICE_CONTROL_SHUTDOWN, NO_ERROR},
        {SERVICE_RUNNING, 0, 128, NO_ERROR},
        {SERVICE_PAUSED, 0, 255, NO_ERROR},
        // Codes that are no control at all.
        {SERVICE_RUNNING, kAll, 0, ERROR_INVALID_PARAMETER},
        {SERVICE_RUNNING, kAll, 6, ERROR_INVALID_PARAMETER},
        {SERVICE_RUNNING, kAll, 127, ERROR_INVALID_PARAMETER},
        {SERVICE_RUNNING, kAll, 256, ERROR_INVALID_PARAMETER},
        {SERVICE_STOPPED, kAll, 300, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rs::service::check_control(c.state, c.accepted, c.control), c.error)
            << "state " << c.state << " accepted " << c.accepted << " control " << c.control;
    }
}

}  // namespace
