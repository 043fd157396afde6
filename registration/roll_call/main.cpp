// roll_call: the registration client. Performs one operation of the registration protocol,
// chosen by its command line, and ends: 0, 1, 4 register, unregister, keep alive; 2 and 3
// fetch the list into servlist.dat. Exit code 1 only when no registration server is configured
// or a list fetched could not be written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/net/winsock.h"
#include "platform/system/file_io.h"
#include "platform/system/machine.h"
#include "platform/system/machine_check.h"
#include "platform/system/os_version.h"
#include "platform/system/registry.h"
#include "registration/core/registration_events.h"
#include "registration/core/registration_files.h"
#include "registration/core/registration_wire.h"
#include "registration/core/roll_call_command.h"
#include "registration/core/server_list_store.h"
#include "registration/roll_call/roll_call_client.h"
#include "registration/roll_call/servlist_writer.h"
#include "registration/service/native_log.h"
#include "registration/service/registration_messages.h"

using namespace registration;

namespace {

constexpr const char* kVersionText = "RollKeep Client Ver1.18";
constexpr const char* kVersionCaption = "Roll_call Version";
constexpr const char* kUsageText = "Invalid arguments!\nSyntax: roll_call 0/1/2/3/4 hostname";
constexpr const char* kUsageCaption = "Roll_call";
constexpr std::uint32_t kWholeListCapacity = 160000;
constexpr std::uint32_t kPartCapacity = 512000;
constexpr std::size_t kWholeListLineStride = 80;

}  // namespace

namespace registration {

// The program's event source, made at its first use (main uses it first, so the source's
// registry entry is written at every start).
NativeLog& objEventLog() {
  static NativeLog log(kRollCallSource, {kEventError, kEventWarning, kEventInformation});
  return log;
}

int PrintAndLogMessage(DWORD event_id, const char* text, int) {
  return objEventLog().LogEvent(event_id, text);
}

}  // namespace registration

namespace {

// roll_call has no window: its two message boxes become text on the console, where the
// person who asked for the version or mistyped the command reads them.
void message_box(std::FILE* out, const char* caption, const char* text) {
  std::fprintf(out, "%s: %s\n", caption, text);
}

// The name this machine registers under; empty when its registry cannot be read, so that it
// never registers or unregisters under this host's name instead.
std::string this_machine_name() {
  char host[256] = {};
  if (rs::net::gethostname(host, sizeof host) != 0) return "";
  OSVERSIONINFO version{};
  version.dwOSVersionInfoSize = sizeof version;
  const bool have_version = GetVersionEx(&version) != FALSE;
  return registered_machine_name(host, have_version, version.dwMajorVersion,
                                 version.dwMinorVersion);
}

// An error that ends roll_call with exit code 1, or cuts its list, is said on its terminal too,
// in the event record's words: whoever ran it by hand reads why there.
void report_failure(const std::string& text) {
  PrintAndLogMessage(kEventError, text.c_str(), 1);
  std::fprintf(stderr, "roll_call: %s\n", text.c_str());
}

void report_registration_failure(const std::string& why) {
  PrintAndLogMessage(kEventError, (kRegistrationFailedText + why + ".").c_str(), 1);
}

// A server that cannot be reached, and one that takes the connection and then does not
// answer in time, are one case to the people reading the event log.
void report_unreachable(const std::string& host) {
  report_registration_failure("cannot reach Registration Server " + host);
}

// A list that could not replace servlist.dat (a directory in its place) is said in the event
// log; false then, for the exit code 1.
bool committed(ServListWriter& list) {
  const int err = list.commit();
  if (err == 0) return true;
  report_failure(std::string(kServListFile) + " cannot be written: " + rs::sys::open_error_text(err));
  return false;
}

bool fetch_whole_list(SOCKET s, const Deadline& deadline) {
  std::vector<std::uint8_t> data(kWholeListCapacity, 0);
  std::uint8_t datasz = 0;
  std::size_t received = 0;
  // A refusal carries no list: the list last fetched in parts stays for its readers.
  if (SendPacket(s, QUERY_SERVER_LIST, kWholeListCapacity, datasz, "", data, received,
                 deadline) != kResultSuccess)
    return true;
  ServListWriter list;
  for (std::size_t offset = 0; offset < received; offset += kWholeListLineStride)
    list.write_name(slot_text(data.data() + offset, received - offset));
  return committed(list);
}

// A walk's mark, 1 to 255: other clients (and earlier versions of this one) send 0.
std::uint8_t walk_tag() {
  std::random_device random;
  return static_cast<std::uint8_t>(1 + random() % 255);
}

// A list walk that ended before its empty part is said in the event log and on standard
// error, with what became of servlist.dat: its callers go on with the list all the same.
void report_cut_walk(const std::string& host, const std::string& why, const std::string& list) {
  report_failure("List walk cut: Registration Server " + host + " " + why + "; servlist.dat " + list + ".");
}

// A name as the registration server tells names apart: whatever its letters' case.
std::string name_key(const std::string& name) {
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// Parts 0, 1, 2 ... (the part number wraps after 255), one connection each, until a part
// comes back empty. A server that does not answer the first part in time cannot be reached:
// servlist.dat stays as it was. A walk cut before its empty part (a part refused, unanswered
// or cut short, no time left, a name that came before, more names than a registration server
// holds) writes the names it has, each once, and says so; one cut at its first part leaves
// servlist.dat as it was.
bool fetch_list_in_parts(SOCKET& s, const std::string& host, const Deadline& deadline) {
  ServListWriter list;
  std::set<std::string> seen;
  std::vector<std::uint8_t> data(kPartCapacity);
  // The maximum-data byte, which no registration server reads as a size, marks the parts of
  // this walk: roll_keep tells it by this from another walk of this machine.
  const std::uint8_t tag = walk_tag();
  std::string cut;  // why the walk ended before its empty part
  for (std::uint8_t part = 0; cut.empty(); ++part) {
    std::fill(data.begin(), data.end(), 0);
    std::uint8_t count = part;
    std::size_t received = 0;
    bool timed_out = false, answered = false;
    SendPacket(s, QUERY_SERVER_LIST_EXT, tag, count, "", data, received, deadline,
               &timed_out, &answered);
    if (part == 0 && timed_out) return true;
    const std::string at = "part " + std::to_string(part);
    if (!answered) {
      cut = timed_out ? "did not answer " + at + " in time" : "closed " + at + " without an answer";
      break;
    }
    // Only whole slots count; a part cut short ends the walk after its whole names.
    const std::size_t whole = std::min<std::size_t>(count, received / kNameSlotSize);
    for (std::size_t i = 0; i < whole && cut.empty(); ++i) {
      const std::string name = slot_text(data.data() + i * kNameSlotSize);
      if (!seen.insert(name_key(name)).second)
        cut = "sent a name again in " + at;
      else if (seen.size() > static_cast<std::size_t>(MAX_SERVER_POSSIBLE))
        cut = "sent more than " + std::to_string(MAX_SERVER_POSSIBLE) + " names";
      else
        list.write_name(name);
    }
    if (cut.empty() && whole < count) cut = "cut " + at + " short";
    if (!cut.empty() || count == 0) break;
    rs::net::closesocket(s);
    s = CreateSocket(host, kRegistrationPort, deadline);
    if (s == INVALID_SOCKET) cut = "could not be reached again after " + at;
  }
  const std::size_t names = std::min(seen.size(), static_cast<std::size_t>(MAX_SERVER_POSSIBLE));
  if (!cut.empty() && seen.empty()) {
    report_cut_walk(host, cut, "was left as it was");
    return true;
  }
  if (!cut.empty()) report_cut_walk(host, cut, "holds the " + std::to_string(names) + " names it got");
  return committed(list);
}

}  // namespace

int main(int argc, char** argv) {
  // Not a machine: no registration server is configured either (exit code 1).
  if (!rs::sys::check_machine_root("roll_call")) return 1;
  add_registration_messages();
  objEventLog();

  const RollCallCommand command =
      parse_roll_call(join_command_line(std::vector<std::string>(argv + 1, argv + argc)));
  if (command.kind == RollCallCommand::Kind::Version) {
    message_box(stdout, kVersionCaption, kVersionText);
    return 0;
  }
  WSADATA wsa;
  if (const int rc = rs::net::WSAStartup(MAKEWORD(1, 1), &wsa); rc != 0) {
    PrintAndLogMessage(kEventError, ("Error in WSAStartup " + std::to_string(rc)).c_str(), 1);
    return 0;
  }
  // A registration operation without a name has nothing to send.
  const bool needs_name = carries_name(static_cast<std::uint8_t>(command.op - '0'));
  if (command.kind != RollCallCommand::Kind::Operation || (needs_name && command.name.empty())) {
    message_box(stderr, kUsageCaption, kUsageText);
    rs::net::WSACleanup();
    return 0;
  }
  std::string unreadable;
  const std::optional<std::string> host = FindRegistrationServer(&unreadable);
  if (!host) {
    if (!unreadable.empty()) report_failure(unreadable);
    report_failure("Unable to Find Registration Server name.");
    rs::net::WSACleanup();
    return 1;
  }
  const std::string name = command.this_machine ? this_machine_name() : command.name;
  if (needs_name && name.empty()) {
    report_failure("The machine's name cannot be read: its registry " + rs::sys::registry_file() +
                   " cannot be read. Nothing was sent to Registration Server " + *host + ".");
    rs::net::WSACleanup();
    return 1;
  }

  const std::uint8_t op = static_cast<std::uint8_t>(command.op - '0');
  const bool registers = op == REGISTER_SERVER || op == RE_REGISTER_SERVER;
  const Deadline deadline(kRollCallDeadline);
  SOCKET s = CreateSocket(*host, kRegistrationPort, deadline);
  if (s == INVALID_SOCKET) {
    // A hosts file that stands there and cannot be read is why the name led nowhere.
    if (const int err = rs::sys::hosts_file_error(); err != 0)
      PrintAndLogMessage(kEventError, rs::sys::hosts_file_fault(err).c_str(), 1);
    // The exit code stays 0 (callers go on without the registration server), so the event
    // is the only word of a registration that went nowhere.
    if (registers) report_unreachable(*host);
    rs::net::WSACleanup();
    return 0;
  }
  bool written = true;
  if (op == QUERY_SERVER_LIST) {
    written = fetch_whole_list(s, deadline);
  } else if (op == QUERY_SERVER_LIST_EXT) {
    written = fetch_list_in_parts(s, *host, deadline);
  } else {
    std::vector<std::uint8_t> none;
    std::uint8_t datasz = static_cast<std::uint8_t>(name.size());
    std::size_t received = 0;
    bool timed_out = false;
    const std::uint8_t result = SendPacket(s, op, static_cast<std::uint32_t>(name.size()),
                                           datasz, name, none, received, deadline, &timed_out);
    if (registers && timed_out)
      report_unreachable(*host);
    else if (registers && result != kResultSuccess)
      report_registration_failure("Registration Server " + *host + " did not confirm it");
  }
  if (s != INVALID_SOCKET) rs::net::closesocket(s);
  rs::net::WSACleanup();
  return written ? 0 : 1;
}
