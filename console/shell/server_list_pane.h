// ServerListPane: the drop-down list of servers at the top of the main window. It shows the
// servers of the server list with their logos, owns the adapter view of the server connected,
// refreshes the list from the registration server whenever it is opened, and logs in to
// another server the user picks, after which the main window switches to it (event 25121).
#pragma once

#include <memory>
#include <string>

#include "platform/kit/list_objects.h"

class AdapterView;
class MainRaidWindow;
struct ServerEntry;

// Every item of the pane carries this event.
inline constexpr int EV_SERVER_PICKED = 25120;

class ServerListPane : public kit::UIW_COMBO_BOX {
 public:
  // Makes the adapter view and adds it to the main window.
  explicit ServerListPane(MainRaidWindow& owner);
  ~ServerListPane() override;
  ServerListPane(const ServerListPane&) = delete;
  ServerListPane& operator=(const ServerListPane&) = delete;

  // Shows the servers of `entries` (the main window's table) with `server` current and loads
  // the server's first adapter into the view.
  void Connect(const char* server, ServerEntry* entries);
  // Takes the adapter view out of the main window and deletes it.
  void Detach();
  int Event(const kit::KitEvent& event) override;

  AdapterView* View() const { return view_.get(); }
  const std::string& ServerName() const { return serverName_; }

 private:
  void Fill(const ServerEntry* entries, const std::string& name);
  // Makes the item named `name` current again (case-sensitive) and redisplays.
  void ShowServer(const std::string& name);
  void RefreshList();
  // The user picked the server of that name in the list.
  void ServerPicked(const std::string& chosen);
  // The login to the server picked: true when the main window is to switch to it; otherwise
  // the console stays on, or went back to, the server and adapter shown.
  bool SwitchTo(const std::string& chosen);
  // The login of "SERVER_SELECTION_2" to `server`: true when accepted, with the access chosen
  // and the password typed for full access.
  bool AskLogin(const std::string& server, int& access, std::string& password);
  int WaitForWord(int code, int param, std::int32_t* value);
  // The console has no session left to go on with: the lost connection's box, and it ends.
  void EndWithoutSession();
  // Closes what is left of the session and ends the console.
  void EndConsole();

  MainRaidWindow& owner_;
  std::unique_ptr<AdapterView> view_;
  std::string serverName_;
  // The server of the switch under way, which the pane names meanwhile; "" when none.
  std::string switchingTo_;
};
