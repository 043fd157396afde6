/*
 * Opens the manager's event source anew for each record and closes it after, so a failed open
 * drops only that record.
 */
#include "platform/service/manager_events.h"

namespace rs::service::detail {

void report_manager_event(WORD type, DWORD event_id, const std::string& text) {
    HANDLE log = RegisterEventSource(nullptr, kManagerEventSource);
    if (log == nullptr) return;
    LPCSTR strings[] = {text.c_str()};
    ReportEvent(log, type, 0, event_id, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
}

}  // namespace rs::service::detail
