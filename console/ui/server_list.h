// The console's list of RAID servers and its connection to the chosen one: the servers (the
// one named on the command line, those the registration server lists, or this machine alone),
// the route to the open one (the local adapter layer, TCP to its raidserver, ONC RPC, or the
// registration gateway), the session, the version check and the administrator's password.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/access/console_routes.h"
#include "adapter/server_entry.h"
#include "console/access/rpc_route.h"

namespace kit {
class UIW_WINDOW;
}

// The box that says that the server `name` (as asked for) could not be opened; `hosts_error`,
// when not 0, is why the hosts file could not be read while its name was looked up, said on
// a second line with what stands in that file's place.
void say_server_not_opened(const std::string& name, int hosts_error, const char* caption, int severity);

inline constexpr int MAX_LISTED_SERVERS = 2000;
inline constexpr int OLDEST_REFUSED_VERSION = 110;  // servers of this version and older are refused

class ServerList {
 public:
  // How the RPC route finds a server's client (tests point it at their own port).
  using RpcOpener = std::function<CLIENT*(const char* server_name)>;

  // With a server name: that server alone. Without: the registration server's list, or this
  // machine alone (local mode) when there is none or it is empty. Installs its routes as the
  // front door's route choice.
  explicit ServerList(const char* server_name);
  ~ServerList();
  ServerList(const ServerList&) = delete;
  ServerList& operator=(const ServerList&) = delete;

  int Count() const { return static_cast<int>(entries_.size()) - 1; }
  bool IsAvailable() const { return available_; }
  bool IsLocal() const { return local_; }
  bool HasSocket() const { return routes_.HasSocket(); }
  // The table (count + 1 entries, the last with an empty name), or null while not available.
  const ServerEntry* Entries() const { return available_ ? entries_.data() : nullptr; }
  const ServerEntry* Current() const;

  // True when rollkeep.dat names a registration server (its gateway host is connected).
  bool ReadRegistrarName();
  void Load();
  // Reloads the registration server's list. False when the open server has left it (its
  // session is then closed and the list is not available).
  bool Refresh();

  bool OpenByName(const char* name, const char* password, kit::UIW_WINDOW* main_window);
  bool Open(int index, const char* password, kit::UIW_WINDOW* main_window);
  // Closes the open server's session, or the one whose password is being asked for.
  bool Close();
  // Sends the password check until the server accepts it, asking for the password in
  // "PASSWD_WINDOW" after each refusal; false when the user cancelled.
  bool AskPassword(int index, const char* password);
  // Says that the server `name` could not be opened (say_server_not_opened), with the hosts
  // file's fault of the last open's lookup.
  void SayOpenFailed(const std::string& name, const char* caption, int severity);

  static void set_rpc_opener(RpcOpener opener);

 private:
  void LoadLocal();
  void LoadRegistered();
  void AddLine(const std::string& line);
  // Takes the entry out of the table (until the next load).
  void Drop(int index);
  void Terminate();
  bool OpenRoute(int index);
  void DropRoute();
  // Notes what stands at `path`, which could not be read for `err`, unless nothing does.
  void NoteUnread(const std::string& path, int err);
  // Says the note in a box, with `then` (a language string, 0 for none) as its second line.
  void SayUnread(int then);

  ConsoleRoutes routes_;
  CLIENT* rpc_client_ = nullptr;
  std::vector<ServerEntry> entries_;
  // The gateway host that rollkeep.dat names ("" when none).
  std::string gateway_;
  int current_ = -1;
  // A session opened while its password is still being checked: not yet the open server's,
  // but a Close (the end of the console meanwhile) closes it at the server.
  bool opening_ = false;
  bool available_ = true;
  bool use_registration_ = false;
  bool local_ = false;
  kit::UIW_WINDOW* main_window_ = nullptr;
  // What stood in the place of rollkeep.dat or servlist.dat at the last load ("" when each was
  // read or is missing): said once the console knows what it does without them.
  std::string unread_;
  // Why the hosts file could not be read at the last open's lookup of the server name (0: it
  // was read, or the name was found).
  int route_hosts_error_ = 0;
};
