/*
 * Registers the program as an event source when constructed and reports single texts to the
 * Application log, opening the source anew for each report and closing it afterwards. The event id
 * alone picks the severity shown. If registration fails, every later report does nothing and
 * returns 0.
 */
#include "registration/service/native_log.h"

#include <cstring>
#include <string>

#include "platform/system/eventlog.h"
#include "platform/system/module.h"

namespace registration {

namespace {
constexpr DWORD kTypesSupported = 7;  // error, warning, information
}

NativeLog::NativeLog(const char* source_name, EventIds ids) : enabled_(1), ids_(ids) {
  // Names longer than the buffer are cut to 127 characters; strncpy leaves no terminator when it
  // truncates, so the next line writes one.
  std::strncpy(source_name_, source_name, sizeof source_name_ - 1);
  source_name_[sizeof source_name_ - 1] = '\0';
  char message_file[MAX_PATH];
  if (GetModuleFileName(nullptr, message_file, sizeof message_file) == 0 ||
      rs::sys::register_event_source_entry(source_name_, message_file, kTypesSupported) !=
          ERROR_SUCCESS)
    enabled_ = 0;
}

// Warning is checked before error, so if both ids are configured equal, events report as warnings.
WORD NativeLog::event_type(DWORD event_id) const {
  if (event_id == ids_.warning) return EVENTLOG_WARNING_TYPE;
  if (event_id == ids_.error) return EVENTLOG_ERROR_TYPE;
  // Any other id is reported as information: no caller passes one, and the id's own
  // severity bits would say no more.
  return EVENTLOG_INFORMATION_TYPE;
}

int NativeLog::LogEvent(DWORD event_id, const char* text) const {
  return LogEvent(event_id, text, nullptr);
}

int NativeLog::LogEvent(DWORD event_id, const char* text, const char* kind) const {
  if (!enabled_) return 0;
  HANDLE source = RegisterEventSource(nullptr, source_name_);
  if (!source) return 0;
  LPCSTR strings[] = {text};
  LPCSTR kind_strings[] = {kind};
  const BOOL reported =
      kind == nullptr
          ? ReportEvent(source, event_type(event_id), 1, event_id, nullptr, 1, 0, strings, nullptr)
          : rs::sys::report_event_of_kind(source, event_type(event_id), 1, event_id, 1, strings,
                                          kind_strings);
  DeregisterEventSource(source);
  return reported;
}

}  // namespace registration
