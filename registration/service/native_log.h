#pragma once
// An event source of the Application event log, registered under the program's source name
// with the program's own executable as message file; reports one text under one of the
// program's three event ids.
#include "platform/system/win32_types.h"

namespace registration {

struct EventIds {
  DWORD error;
  DWORD warning;
  DWORD information;
};

class NativeLog {
 public:
  // Writes the source's registry entry; the object stays disabled when that fails.
  NativeLog(const char* source_name, EventIds ids);
  // Non-zero when the event was reported; 0 when disabled or the source cannot be opened.
  int LogEvent(DWORD event_id, const char* text) const;
  // The same for a text holding parts a client chose: `kind` is the text with each such part
  // replaced by rs::sys::kChosenPart, so that texts differing only there are one kind for the
  // event log's burst cut.
  int LogEvent(DWORD event_id, const char* text, const char* kind) const;
  bool enabled() const { return enabled_ != 0; }

 private:
  WORD event_type(DWORD event_id) const;

  char source_name_[128];
  int enabled_;
  EventIds ids_;
};

}  // namespace registration
