// The console's event sources "Pilvar" and "Sentrel": registered when the console starts so
// that event viewers show their events with the texts of the console's message table. The
// console writes no events through them.
#pragma once

#include <string>

inline constexpr char CONSOLE_EVENT_SOURCE_PILVAR[] = "Pilvar";
inline constexpr char CONSOLE_EVENT_SOURCE_SENTREL[] = "Sentrel";
inline constexpr std::size_t EVENT_SOURCE_NAME_MAX = 127;

class EventLogSource {
 public:
  // Registers the source under SYSTEM\CurrentControlSet\Services\EventLog\Application:
  // EventMessageFile = this executable, TypesSupported = 2. A failing step ends the
  // registration silently. Names longer than 127 characters are cut.
  explicit EventLogSource(const std::string& name);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Adds the console's message table (the texts of its event ids) to this process.
void AddConsoleMessageTable();

// Builds the console's two sources ("Pilvar" and "Sentrel") once for the whole run; the
// console calls it first thing at start.
void RegisterConsoleEventSources();
