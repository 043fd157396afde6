/*
 * Keeps the table of servers the console can open and holds at most one open session. The table is
 * a server named at start, the list fetched by roll_call, or in local mode this machine's host
 * name, each fill ending with a zero-filled entry; Refresh reloads it. Open picks a route (direct
 * TCP, RPC transport or the registration gateway), opens the session, checks the version and asks
 * for the password, while current_ and opening_ let Close end a session still being opened. Errors
 * reading the list files wait in unread_ until SayUnread shows them.
 */
#include "console/ui/server_list.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "console/access/engine_globals.h"
#include "adapter/trc_opcodes.h"
#include "console/access/request_queue.h"
#include "console/access/request_target.h"
#include "console/ui/busy_wait.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/format.h"
#include "platform/net/winsock.h"
#include "platform/rpc/rpc_runtime.h"
#include "platform/system/file_io.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "platform/system/process.h"
#include "registration/core/registration_files.h"
#include "registration/core/roll_call_command.h"

namespace {

// Request code of the version query; the answer is written into a 32-bit value.
constexpr int kServerVersion = 71;
constexpr int kServerFailed = 97;
constexpr int kVersionRefused = 102;
constexpr int kCannotRead = 893;
constexpr int kLocalModeOnly = 894;
constexpr int kServerNotOpened = 903;
constexpr char kHostsName[] = "hosts";
constexpr long kRetryTimeoutSeconds = 60;
constexpr std::size_t kMaxRegistrarLine = 1024;
constexpr std::size_t kMaxListLine = 255;
constexpr char kLocalSuffix[] = "(LOCAL) Windows NT";
constexpr char kRollCall[] = "roll_call";

// When set, opens the RPC transport in place of pv_open_transport.
ServerList::RpcOpener rpc_opener;

// Runs one request on a fresh pending block and waits; 0 is success.
int wait_for(int code, int param, void* data) {
  RequestBlock block;
  block.data = data;
  block.status = REQUEST_PENDING;
  return run_command_wait(&block, code, *TheRequestQueue, param, store_request_status, 0);
}

// "NT", "WINDOWS", ... by the first match in the system text after the name.
const char* logo_of(const std::string& system) {
  // Order matters: for "Windows NT" the NT test wins, so the local entry gets "NT"; matches are
  // case-sensitive.
  if (system.find("NT") != std::string::npos) return "NT";
  if (system.find("Windows") != std::string::npos) return "WINDOWS";
  if (system.find("OS2") != std::string::npos) return "OS2";
  if (system.find("Novell") != std::string::npos) return "NOVELL";
  if (system.find("BANYAN") != std::string::npos) return "BANYAN";
  return DEFAULT_SERVER_LOGO;
}

ServerEntry entry_of(std::string_view name, int index, const char* logo) {
  ServerEntry entry{};
  // The zero-filled entry keeps name and logo terminated; longer texts are cut to the field size
  // less one.
  std::memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name - 1));
  entry.index = index;
  std::strncpy(entry.logo, logo, sizeof entry.logo - 1);
  return entry;
}

void strip_line_end(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

}  // namespace

void say_server_not_opened(const std::string& name, int hosts_error, const char* caption, int severity) {
  if (TheWindowManager == nullptr) return;
  const std::string first = kit::Sprintf(TheWindowManager->String(kServerNotOpened), {name});
  // The second line, string 893 with the hosts file and the error text, appears only when the
  // hosts file could not be read.
  const std::string second =
      hosts_error != 0 ? kit::Sprintf(TheWindowManager->String(kCannotRead), {kHostsName, rs::sys::open_error_text(hosts_error)})
                       : std::string();
  message_box_text(TheWindowManager, caption, severity, ANSWER_OK, 0, first.c_str(), second.empty() ? nullptr : second.c_str());
}

void ServerList::set_rpc_opener(RpcOpener opener) { rpc_opener = std::move(opener); }

ServerList::ServerList(const char* server_name) {
  set_route_selector(&routes_);
  routes_.SetLocal(false);
  // A server named at start is the only entry, and the registration list is never used.
  if (server_name != nullptr && server_name[0] != '\0') {
    entries_.push_back(entry_of(server_name, 0, DEFAULT_SERVER_LOGO));
    Terminate();
    return;
  }
  use_registration_ = true;
  Terminate();
  available_ = ReadRegistrarName();
  if (available_) Refresh();
  // Refresh itself falls back to local mode when nothing can be listed; this covers an unreadable
  // registrar name or a list still empty.
  if (!available_ || Count() == 0) {
    available_ = true;
    local_ = true;
    routes_.SetLocal(true);
    Load();
    SayUnread(kLocalModeOnly);
  }
}

void ServerList::NoteUnread(const std::string& path, int err) {
  // A missing file is not worth a message; any other error is kept for SayUnread.
  if (err == ENOENT) return;
  if (TheWindowManager == nullptr) return;
  // Only the file name is shown: with no '/', npos + 1 wraps to 0 and the whole path is used.
  unread_ = kit::Sprintf(TheWindowManager->String(kCannotRead),
                         {path.substr(path.find_last_of('/') + 1), rs::sys::open_error_text(err)});
}

void ServerList::SayUnread(int then) {
  if (unread_.empty() || TheWindowManager == nullptr) return;
  // Each kept message is shown once, with string `then` as a second line when non-zero.
  const std::string second = then != 0 ? TheWindowManager->String(then) : std::string();
  message_box_text(TheWindowManager, nullptr, 0, ANSWER_OK, 0, unread_.c_str(), then != 0 ? second.c_str() : nullptr);
  unread_.clear();
}

ServerList::~ServerList() {
  // The open session is closed while its route still exists; then the RPC client and the TCP
  // connection go.
  if (current_ >= 0) Close();
  DropRoute();
  routes_.tcp().Close();
  set_route_selector(nullptr);
}

const ServerEntry* ServerList::Current() const {
  return available_ && current_ >= 0 && current_ < Count() ? &entries_[current_] : nullptr;
}

// Appends the zero-filled entry that ends the table; every fill adds it after the servers.
void ServerList::Terminate() { entries_.push_back(ServerEntry{}); }

bool ServerList::ReadRegistrarName() {
  // One that cannot be read (a FIFO, a directory or a huge file in its place, no access) names
  // none.
  std::string text;
  const std::string path = rs::sys::shared_file(registration::kRollKeepFile);
  if (!rs::sys::read_bounded_file(path, registration::kRollKeepFileLimit, text)) {
    NoteUnread(path, errno);
    return false;
  }
  std::istringstream file(text);
  std::string line;
  while (std::getline(file, line)) {
    if (line.size() > kMaxRegistrarLine) line.resize(kMaxRegistrarLine);
    strip_line_end(line);
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    const char first = line[start];
    // Blank and '@', '#' or ';' lines are skipped; the first other line answers true, even without
    // a colon.
    if (first == '@' || first == '#' || first == ';') continue;
    const std::size_t colon = line.find(':', start);
    if (colon != std::string::npos) {
      // For "gw:rest" the gateway is "gw"; a connection to it is adopted at once when it can be
      // made.
      gateway_ = line.substr(start, colon - start);
      const SOCKET socket = TcpRoute::Connect(gateway_.c_str(), RAIDSERVER_PORT);
      if (socket != INVALID_SOCKET) routes_.tcp().Adopt(socket);
    }
    return true;
  }
  return false;
}

void ServerList::AddLine(const std::string& line) {
  const std::size_t blank = line.find(' ');
  // For "ALPHA Novell NetWare": name "ALPHA", logo NOVELL; the index is the entry's position in
  // the table.
  const std::string name = line.substr(0, blank);
  const std::string system = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  entries_.push_back(entry_of(name, static_cast<int>(entries_.size()), logo_of(system)));
}

void ServerList::Load() {
  entries_.clear();
  if (local_) {
    LoadLocal();
  } else {
    LoadRegistered();
  }
  Terminate();
}

void ServerList::LoadLocal() {
  std::string name;
  WSADATA data;
  if (rs::net::WSAStartup(MAKEWORD(1, 1), &data) == 0) {
    char host[256] = {};
    if (rs::net::gethostname(host, sizeof host - 1) == 0) name = host;
    rs::net::WSACleanup();
  }
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // No blank precedes the suffix: "HOST(LOCAL) Windows NT" splits into the name "HOST(LOCAL)" and
  // the system "Windows NT"; with no host name the entry is "(LOCAL)".
  AddLine(name + kLocalSuffix);
}

void ServerList::LoadRegistered() {
  const std::string path = rs::sys::shared_file("servlist.dat");
  // The old list is removed first, so a file left from an earlier run is never read as fresh.
  std::remove(path.c_str());
  // The name goes to roll_call as one argument, never through a shell.
  // roll_call ends with 1 when something stands there that it cannot replace: the read says what.
  const bool fetched = rs::sys::run_process(kRollCall, {"3", "hostname"}, registration::kRollCallWaitLimit) == 0;
  std::string text;
  if (!rs::sys::read_bounded_file(path, registration::kServListFileLimit, text)) {
    NoteUnread(path, errno);
    return;
  }
  // A failed roll_call lists nothing even when a file could be read.
  if (!fetched) return;
  std::istringstream file(text);
  std::string line;
  while (static_cast<int>(entries_.size()) < MAX_LISTED_SERVERS && std::getline(file, line)) {
    strip_line_end(line);
    if (line.size() > kMaxListLine) line.resize(kMaxListLine);
    // An empty name would end the table for every reader.
    if (line.empty()) continue;
    AddLine(line);
  }
  if (!entries_.empty()) available_ = true;
}

bool ServerList::Refresh() {
  if (local_ || !use_registration_) return true;
  // The open server is found again by name, since its index may change in the new list.
  const std::string open_name = Current() != nullptr ? Current()->name : "";
  const bool was_open = current_ >= 0;
  std::vector<ServerEntry> previous = entries_;
  available_ = false;
  Load();
  if (available_ && Count() > 0) {
    if (!was_open) return true;
    for (int i = 0; i < Count(); ++i) {
      if (open_name == entries_[i].name) {
        current_ = i;
        return true;
      }
    }
    // The open server has left the list.
    available_ = true;
    Close();
    available_ = false;
    return false;
  }
  if (was_open) {
    // The list could not be read again: keep the open server and its route.
    entries_ = std::move(previous);
    available_ = true;
    SayUnread(0);
    return true;
  }
  // Nothing open and nothing listed: the console falls back to this machine alone.
  available_ = true;
  local_ = true;
  routes_.SetLocal(true);
  Load();
  SayUnread(kLocalModeOnly);
  return true;
}

void ServerList::Drop(int index) {
  entries_.erase(entries_.begin() + index);
  for (int i = index; i < Count(); ++i) entries_[i].index = i;
}

bool ServerList::OpenByName(const char* name, const char* password, kit::UIW_WINDOW* main_window) {
  if (!available_ || name == nullptr) return false;
  for (int i = 0; i < Count(); ++i) {
    if (::strcasecmp(entries_[i].name, name) == 0) return Open(i, password, main_window);
  }
  return false;
}

void ServerList::SayOpenFailed(const std::string& name, const char* caption, int severity) {
  say_server_not_opened(name, route_hosts_error_, caption, severity);
  route_hosts_error_ = 0;
}

bool ServerList::OpenRoute(int index) {
  // An earlier server's RPC client is not kept beside the new route.
  DropRoute();
  const char* name = entries_[index].name;
  const SOCKET socket = TcpRoute::Connect(name, RAIDSERVER_PORT);
  // The hosts file that could not be read while the name was looked up is why it was not found.
  route_hosts_error_ = socket == INVALID_SOCKET ? rs::sys::hosts_file_error() : 0;
  if (socket != INVALID_SOCKET) {
    routes_.tcp().Adopt(socket);
    return true;
  }
  // A non-zero RPCInit counts as success; a transport that cannot be opened is followed by RPCExit
  // to balance it.
  if (RPCInit(main_window_) != 0) {
    rpc_client_ = rpc_opener ? rpc_opener(name) : pv_open_transport(name);
    if (rpc_client_ != nullptr) {
      // With an RPC client the TCP connection is closed, so only one route stays in use.
      routes_.tcp().Close();
      set_call_timeout(rpc_client_, REMOTE_CALL_TIMEOUT_SECONDS, 0);
      set_retry_timeout(rpc_client_, kRetryTimeoutSeconds, 0);
      return true;
    }
    RPCExit();
  }
  // The registration gateway's connection relays to servers the console cannot reach. The
  // gateway ends a connection left idle: one that is gone is opened again.
  if (!gateway_.empty() && !routes_.tcp().IsUsable()) {
    const SOCKET socket = TcpRoute::Connect(gateway_.c_str(), RAIDSERVER_PORT);
    if (socket != INVALID_SOCKET) routes_.tcp().Adopt(socket);
  }
  return routes_.tcp().HasSocket();
}

void ServerList::DropRoute() {
  if (rpc_client_ != nullptr) {
    close_transport(rpc_client_);
    rpc_client_ = nullptr;
    RPCExit();
  }
}

bool ServerList::Open(int index, const char* password, kit::UIW_WINDOW* main_window) {
  if (!available_ || index < 0 || index >= Count()) return false;
  // Only the first main window given is kept; it is what RPCInit gets.
  if (main_window_ == nullptr) main_window_ = main_window;
  if (current_ >= 0) Close();

  if (local_) {
    if (wait_for(REQUEST_OPEN_SESSION, 0, nullptr) != 0) {
      current_ = -1;
      return false;
    }
    aim_requests_at_current_target();
    // The password wait handles events, so Close may run meanwhile; it clears opening_, which is
    // how this call learns of it.
    opening_ = true;
    const bool admitted = AccessMode == TRC_ACCESS_VIEW_ONLY || AskPassword(index, password);
    if (!opening_) return false;  // closed while the password was asked for
    opening_ = false;
    if (!admitted) {
      wait_for(REQUEST_CLOSE_SESSION, 0, nullptr);
      current_ = -1;
      return false;
    }
    current_ = index;
    return true;
  }

  if (!OpenRoute(index)) {
    // A server this console cannot reach (a name it cannot resolve) may serve every other
    // console: it leaves this console's list alone, and stays registered.
    if (use_registration_) Drop(index);
    current_ = -1;
    return false;
  }
  char name[SERVER_NAME_SIZE];
  std::memcpy(name, entries_[index].name, sizeof name);
  name[sizeof name - 1] = '\0';
  // The name goes with the open request only when the route has a socket; otherwise it is null.
  if (wait_for(REQUEST_OPEN_SESSION, 0, routes_.HasSocket() ? name : nullptr) == 0) {
    aim_requests_at_current_target();
    opening_ = true;
    std::uint32_t version = 0;
    const bool known = wait_for(kServerVersion, 0, &version) == 0;
    bool admitted = false;
    // A version that cannot be read, or one at or below OLDEST_REFUSED_VERSION, gets strings 97
    // and 102 and no password prompt.
    if (!known || version <= OLDEST_REFUSED_VERSION) {
      const std::string first = TheWindowManager->String(kServerFailed, 63);
      const std::string second = kit::Sprintf(TheWindowManager->String(kVersionRefused, 63), {1, 11});
      message_box_text(TheWindowManager, nullptr, 2, ANSWER_OK, 0, first.c_str(), second.c_str());
    } else {
      admitted = AccessMode == TRC_ACCESS_VIEW_ONLY || AskPassword(index, password);
    }
    if (!opening_) {  // closed meanwhile
      // Close already sent the close request; only the route is left to drop.
      DropRoute();
      return false;
    }
    opening_ = false;
    if (admitted) {
      current_ = index;
      return true;
    }
    // A refused password or version closes the session; the route is dropped below.
    wait_for(REQUEST_CLOSE_SESSION, 0, nullptr);
  }
  DropRoute();
  current_ = -1;
  return false;
}

bool ServerList::Close() {
  if (!available_ || (current_ < 0 && !opening_)) return false;
  // Clearing opening_ tells an Open still waiting on the password that the session was closed.
  opening_ = false;
  const bool closed = wait_for(REQUEST_CLOSE_SESSION, 0, nullptr) == 0;
  // The server counts as closed even when the request fails; the answer says whether it succeeded.
  current_ = -1;
  return closed;
}
