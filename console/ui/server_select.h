// The choice of a server, the access and the password before the main window exists.
#pragma once

#include <string>
#include <vector>

#include "adapter/server_entry.h"
#include "platform/kit/window.h"

class RaidWindowManager;
namespace kit {
class EventManager;
class UIW_COMBO_BOX;
}  // namespace kit

inline constexpr int ACCESS_CHOICE_FULL = 13001;
inline constexpr int ACCESS_CHOICE_VIEW = 13002;
inline constexpr int ACCESS_CHOICE_THIRD = 13003;

// "SERVER_SELECTION_1": the servers in a combo box (or the one named), the access mode and the
// password.
class ServerSelectWindow : public kit::UIW_WINDOW {
 public:
  ServerSelectWindow(const char* name, std::string* server_name, std::string* password, bool* accepted);

  void SetServerList(const ServerEntry* entries, int count);
  // Only this machine: only the password is asked.
  void SetLocalMode();
  int Event(const kit::KitEvent& event) override;

  int AccessChoice() const { return access_; }

 private:
  void FollowAccess();
  void CloseMe();

  int access_ = 0;
  kit::UIW_COMBO_BOX* combo_ = nullptr;
  std::vector<ServerEntry> entries_;
  std::string* serverName_;
  std::string* password_;
  bool* accepted_;
};

// Creates TheServerList for the server name and, unless both a server and a password were
// given, lets the user choose. Fills the chosen entry, the name and the password; sets
// AccessMode. False when no server is available, the user cancelled or the chosen name is not
// in the list.
bool select_server(RaidWindowManager* windows, kit::EventManager* events, std::string& server_name,
                   std::string& password, ServerEntry* chosen);
