/*
 * Registers the console's event sources with the system event log. Each EventLogSource first adds
 * the console's message table to the process. It then records the program path and the types value
 * under the source's name, cut to the length limit. RegisterConsoleEventSources builds both
 * sources as function-local statics, so only its first call registers anything.
 */
#include "console/access/ntrc/eventlog_source.h"

#include "platform/system/eventlog.h"
#include "platform/system/machine_root.h"
#include "platform/system/message_table.h"
#include "platform/system/registry.h"

namespace {

constexpr DWORD kTypesSupported = 2;

// Two message ids share this text. In message texts %1 and %2 are insertion strings and %n is a
// line break.
constexpr char kBatteryAlert[] =
    "KX Sentrel Battery Backup Alert%n\r\nAdapterNo  : %1%n\r\nMessage  : %2\r\n\r\n";
constexpr char kPlainMessage[] = "Message  : %1\r\n\r\n";

const rs::sys::MessageEntry kConsoleMessages[] = {
    {0x80000076, "KX Sentrel Enclosure Alert%n\r\nChannel  : %1%n\r\nMessage  : %2\r\n\r\n"},
    {0x80000078, kBatteryAlert},
    {0x4000007A, kBatteryAlert},
    {0x4000007C, kPlainMessage},
    {0xC000007E, kPlainMessage},
    {0xC0000080, kPlainMessage},
};

}  // namespace

void AddConsoleMessageTable() { rs::sys::add_message_table(kConsoleMessages); }

EventLogSource::EventLogSource(const std::string& name)
    : name_(name.substr(0, EVENT_SOURCE_NAME_MAX)) {
  AddConsoleMessageTable();
  // The types value and the program path are the same for every source; only the name differs.
  rs::sys::register_event_source_entry(name_, rs::sys::program_path(), kTypesSupported);
}

void RegisterConsoleEventSources() {
  static const EventLogSource pilvar(CONSOLE_EVENT_SOURCE_PILVAR);
  static const EventLogSource sentrel(CONSOLE_EVENT_SOURCE_SENTREL);
}
