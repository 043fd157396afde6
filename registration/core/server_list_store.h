#pragma once
// roll_keep's in-memory list of registered RAID servers: one table of 2000 names, permanent
// registrations and keep-alive names that expire 360 s after their last renewal, handed out in
// parts of three names. Each client walks the list on its own: part n of a walk is names
// 3n to 3n + 2, so walks at the same time, or one given up midway, never shorten another.
// The part number is one byte: past part 255 a walk is known by the part it asks next.
// A name belongs to the client address that added it, and one address adds at most
// kMaxNamesPerAddress of them, so that no client can fill the table for everyone else. A
// renewal of a name already held takes no new place and is always taken; when the table is
// full, a client address holding fewer names than the address holding the most takes the
// place of that address's oldest name, so that ten addresses cannot keep everyone else out;
// a name renewed once it had been listed a while (a real server renewing its keep-alive
// name) goes only after every name of those addresses that never was, so that a crowd of
// addresses registering names does not push it out either.
// The store takes no lock: every caller holds the request server's lock around each call.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace registration {

inline constexpr int MAX_SERVER_POSSIBLE = 2000;
// Names one client address may hold: a tenth of the table, room for a whole site of servers
// behind one gateway, while filling the table takes ten addresses.
inline constexpr int kMaxNamesPerAddress = MAX_SERVER_POSSIBLE / 10;
inline constexpr std::uint32_t kKeepAliveLifetimeSeconds = 360;
// A renewal that finds its name registered or renewed at least this long ago gives the name
// its standing: half the interval at which raidserver renews its name, so that a client
// renewing names it has just registered gains nothing by it.
inline constexpr std::uint32_t kRenewalStandingSeconds = 90;
inline constexpr std::size_t kSweepNameLimit = 200;
// A walk not continued this long after its last part is over: the next part 0 from its
// address starts afresh. As long as roll_keep waits for a request to come whole.
inline constexpr std::uint32_t kWalkLifetimeSeconds = 10;
// Walks one client address keeps going at once; one more is refused, so that no walk loses
// its place to another.
inline constexpr std::size_t kWalksPerAddress = 16;
// What query_server_inparts gives for a part that would start one walk more.
inline constexpr int kWalkRefused = -1;

class ServerListStore {
 public:
  using Clock = std::function<std::uint32_t()>;                 // seconds since 1970
  using Printer = std::function<void(std::string_view)>;        // roll_keep's progress lines
  // The sweep's and the full table's warning event: its text, and its kind, the text with the
  // client-chosen name as rs::sys::kChosenPart, so that the event log takes the warnings of
  // any number of names as one kind.
  using WarningReporter = std::function<void(std::string_view text, std::string_view kind)>;

  ServerListStore(Clock clock, Printer print, WarningReporter warn);

  void InitialiseVariables();
  // `client` is the IPv4 address (network order) the request came from: a name it adds
  // counts against it until the name is removed, whoever removes it.
  int register_server(std::string_view name, std::uint32_t client);
  int re_register_server(std::string_view name, std::uint32_t client);
  int unregister_server(std::string_view name);
  // Hands out part `part` of a walk of client `walker` (its IPv4 address): at most three
  // names, 0 when it delivered names, 1 when none (the end of the walk), kWalkRefused when
  // the part would start a walk while the address has kWalksPerAddress under way (no names).
  // The part continues the walk of the address that asked for the part before it with the
  // same `tag` (the request's maximum-data byte), a part 0 one past part 255, with name 769;
  // otherwise it starts a walk.
  int query_server_inparts(int& count, std::array<std::string, 3>& names, std::uint8_t part,
                           std::uint32_t walker, std::uint8_t tag);
  void CheckRollKeepTimeout();

  int num_servers() const { return num_servers_; }
  std::string_view name_at(int slot) const { return roll_keeper_list_[slot].c_str(); }

 private:
  int find(std::string_view name) const;
  // -1 with the refusal printed when the client already holds kMaxNamesPerAddress names, or
  // when the table is full and no address holds more names than the client.
  int add(std::string_view name, int mark, std::uint32_t client);
  int held_count(std::uint32_t client) const;
  // Frees the place of the oldest name of the address holding the most names, when that is
  // more than `held`, one without standing first; false when there is none.
  bool make_room_for(int held);
  void remove_slot(int slot);

  Clock clock_;
  Printer print_;
  WarningReporter warn_;

  std::array<std::string, MAX_SERVER_POSSIBLE> roll_keeper_list_{};
  std::array<std::uint32_t, MAX_SERVER_POSSIBLE> reg_time_{};
  std::array<std::uint32_t, MAX_SERVER_POSSIBLE> re_reg_{};
  std::array<std::uint32_t, MAX_SERVER_POSSIBLE> owner_{};
  // 1 for a name renewed kRenewalStandingSeconds or more after its registration or renewal.
  std::array<std::uint8_t, MAX_SERVER_POSSIBLE> standing_{};
  // Names held per client address; addresses holding none are dropped.
  std::unordered_map<std::uint32_t, int> held_by_;
  int num_servers_ = 0;
  int ServNumIsChanging_ = 0;
  std::uint32_t ltime_ = 0;

  // Where a walk stands: the tag of its part 0, how many times its part number has passed
  // 255, its last part and when it asked for it.
  struct Walk {
    std::uint8_t tag = 0;
    std::uint32_t nPartBlock = 0;
    std::uint8_t last_part = 0;
    std::uint32_t last_time = 0;
  };
  // The walk that part `part` with `tag` continues among an address's walks; nullptr when it
  // starts one. A walk of another tag is never continued: it is another client's.
  static Walk* continued_walk(std::vector<Walk>& walks, std::uint8_t part, std::uint8_t tag);
  // The walks under way by client address; one not continued for kWalkLifetimeSeconds is
  // dropped.
  std::unordered_map<std::uint32_t, std::vector<Walk>> walks_;
};

}  // namespace registration
