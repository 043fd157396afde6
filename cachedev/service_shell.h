// The Cachedevice service: waits while the machine runs, and at the system shutdown makes
// every adapter write its cache back.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "cachedev/scsi_adapter_set.h"
#include "platform/service/service_types.h"

inline constexpr const char* kCachedevServiceName = "Cachedevice";
inline constexpr DWORD kCachedevInfoEventId = 0x40001001;
inline constexpr DWORD kCachedevErrorEventId = 0xC0001002;

class ServiceShell {
public:
    ServiceShell();

    const char* name() const { return name_; }

    // The entry points the service layer calls.
    static void ShellServiceMain(DWORD argc, LPSTR* argv);
    static void ShellCtrlHandler(DWORD control);
    static BOOL ShellConsoleHandler(DWORD console_event);

    // One event of the source "Cachedevice", the text as its only insertion string.
    void ReportEventText(const char* text, bool error);

private:
    void ServiceMain();
    void CtrlHandler(DWORD control);
    BOOL ConsoleHandler(DWORD console_event);
    void RunService();
    void ReportStatus(DWORD state, DWORD win32_exit_code, DWORD wait_hint);
    void SetCurrentState(DWORD state);
    void ShutdownFlush();

    char name_[256];
    SERVICE_STATUS_HANDLE status_handle_ = nullptr;
    SERVICE_STATUS status_{};
    std::atomic<int> running_{1};
    std::mutex status_mutex_;  // the service main, the dispatcher and the console handler report
    std::mutex event_mutex_;   // the stop control sets the event while the loop may close it
    HANDLE flush_event_ = nullptr;
    DWORD stop_exit_code_ = 0;  // reported with SERVICE_STOPPED
    DWORD check_point_ = 1;
    ScsiAdapterSet adapters_;
};

// The one service object of the process.
extern ServiceShell g_service_shell;
