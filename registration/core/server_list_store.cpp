/*
 * Keeps the registration table as parallel arrays indexed by slot, with slots 0 to num_servers_ -
 * 1 packed: registrations look a name up and add it at the end, while unregistering, the
 * full-table eviction and the keep-alive sweep remove a slot by shifting later ones down. held_by_
 * counts each owner's names in step with every add and removal, which the per-address limit and
 * the eviction both rely on. query_server_inparts reads the table by position for walks kept per
 * address in walks_.
 */
#include "registration/core/server_list_store.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>

#include "platform/system/burst_cut.h"
#include "registration/core/registration_wire.h"

namespace registration {
namespace {

bool same_name(const std::string& held, std::string_view name) {
  return held.size() == name.size() && ::strncasecmp(held.data(), name.data(), name.size()) == 0;
}

// Names are C strings on the wire and in the table: they end at the first NUL and hold at
// most 255 bytes, so a slot always has room for its terminator.
std::string_view as_stored(std::string_view name) {
  // find gives npos when there is no NUL, so the min then only cuts the length; "ab\0cd" becomes
  // "ab".
  name = name.substr(0, std::min(name.find('\0'), kMaxNameLength));
  return name;
}

// client is in network order, so its bytes go to inet_ntop as they are; the text stays empty if
// conversion fails.
std::string address_text(std::uint32_t client) {
  char address[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &client, address, sizeof address);
  return address;
}

// A warning that names a registered name: at most the name's first kSweepNameLimit characters
// between `before` and `after`.
struct NamingWarning {
  std::string text;
  std::string kind;  // the text with the name as the client-chosen part
};

// One call gives the text with the name cut to kSweepNameLimit, and the kind with
// rs::sys::kChosenPart in its place, so every name yields the same kind.
NamingWarning naming_warning(std::string_view before, const std::string& name, std::string_view after) {
  const std::string head(before);
  const std::string tail(after);
  return {head + name.substr(0, kSweepNameLimit) + tail, head + rs::sys::kChosenPart + tail};
}

}  // namespace

ServerListStore::ServerListStore(Clock clock, Printer print, WarningReporter warn)
    : clock_(std::move(clock)), print_(std::move(print)), warn_(std::move(warn)) {}

void ServerListStore::InitialiseVariables() {
  for (auto& name : roll_keeper_list_) name.clear();
  reg_time_.fill(0);
  re_reg_.fill(0);
  owner_.fill(0);
  standing_.fill(0);
  held_by_.clear();
  num_servers_ = 0;
  ServNumIsChanging_ = 0;
  walks_.clear();
}

int ServerListStore::find(std::string_view name) const {
  for (int i = 0; i < num_servers_; ++i)
    if (same_name(roll_keeper_list_[i], name)) return i;
  return -1;
}

int ServerListStore::add(std::string_view name, int mark, std::uint32_t client) {
  // The per-address limit is checked before the full table, so a client at its limit is refused
  // even when the table has room.
  const int held = held_count(client);
  if (held >= kMaxNamesPerAddress) {
    print_("\nRegistration Failed because client " + address_text(client) + " holds " +
           std::to_string(kMaxNamesPerAddress) + " names");
    return -1;
  }
  // With the table full, a slot is freed only if some address holds more names than this client;
  // the new name then goes at num_servers_.
  if (num_servers_ >= MAX_SERVER_POSSIBLE && !make_room_for(held)) {
    print_("\nRegistration Failed because MAX_SERVER_POSSIBLE Limit reached\n");
    return -1;
  }
  ++held_by_[client];
  ServNumIsChanging_ = 1;
  roll_keeper_list_[num_servers_].assign(name);
  reg_time_[num_servers_] = ltime_;
  // mark 1 (from re_register_server) makes a keep-alive name that the sweep can expire; a mark 0
  // name stays until unregistered.
  re_reg_[num_servers_] = mark;
  owner_[num_servers_] = client;
  standing_[num_servers_] = 0;
  ++num_servers_;
  print_("\nRegistration    : NumServers = " + std::to_string(num_servers_) +
         ", ServerName = " + std::string(name));
  ServNumIsChanging_ = 0;
  return 0;
}

int ServerListStore::held_count(std::uint32_t client) const {
  const auto it = held_by_.find(client);
  return it == held_by_.end() ? 0 : it->second;
}

bool ServerListStore::make_room_for(int held) {
  int most = 0;
  // held_by_ holds only addresses with names, so this is the largest count; with counts 150, 150
  // and 3, a client holding 3 proceeds and one holding 150 gets false.
  for (const auto& entry : held_by_) most = std::max(most, entry.second);
  if (held >= most) return false;
  // The oldest name (least recently registered or renewed; the earlier slot on a tie) of the
  // addresses that hold the most, among those without standing while there are any.
  const auto goes_before = [this](int slot, int other) {
    if (standing_[slot] != standing_[other]) return standing_[slot] < standing_[other];
    return reg_time_[slot] < reg_time_[other];
  };
  // most exceeds held here, so at least one address holds most names and the loop always finds a
  // slot.
  int oldest = -1;
  for (int slot = 0; slot < num_servers_; ++slot)
    if (held_count(owner_[slot]) == most && (oldest < 0 || goes_before(slot, oldest))) oldest = slot;
  // Built before remove_slot, which overwrites the slot's name by moving the next one into it.
  const NamingWarning warning = naming_warning(
      "Table full: RAIDServer: ", roll_keeper_list_[oldest],
      " of client " + address_text(owner_[oldest]) + " has been unregistered for a client that holds fewer names.");
  remove_slot(oldest);
  print_("\n" + warning.text);
  warn_(warning.text, warning.kind);
  return true;
}

void ServerListStore::remove_slot(int slot) {
  // The owner's count drops whoever asked for the removal; at zero the address is erased, keeping
  // held_by_ to holders only.
  if (const auto it = held_by_.find(owner_[slot]); it != held_by_.end() && --it->second <= 0)
    held_by_.erase(it);
  --num_servers_;
  for (int i = slot; i < num_servers_; ++i) {
    roll_keeper_list_[i] = std::move(roll_keeper_list_[i + 1]);
    reg_time_[i] = reg_time_[i + 1];
    re_reg_[i] = re_reg_[i + 1];
    owner_[i] = owner_[i + 1];
    standing_[i] = standing_[i + 1];
  }
  roll_keeper_list_[num_servers_].clear();
  reg_time_[num_servers_] = 0;
  re_reg_[num_servers_] = 0;
  owner_[num_servers_] = 0;
  standing_[num_servers_] = 0;
}

int ServerListStore::register_server(std::string_view name, std::uint32_t client) {
  name = as_stored(name);
  ltime_ = clock_();
  if (find(name) >= 0) {
    print_("\nRegistration    :  Server <" + std::string(name) + "> is already registered");
    return 0;
  }
  return add(name, 0, client);
}

int ServerListStore::re_register_server(std::string_view name, std::uint32_t client) {
  name = as_stored(name);
  ltime_ = clock_();
  if (const int slot = find(name); slot >= 0) {
    // Registered at 1000 and renewed at 1090 gives standing, at 1089 it does not; standing once
    // gained stays until the name is removed.
    if (std::int64_t{ltime_} - std::int64_t{reg_time_[slot]} >= kRenewalStandingSeconds) standing_[slot] = 1;
    // The renewal resets the keep-alive age but keeps owner and mark, so a name first registered
    // permanently stays permanent.
    reg_time_[slot] = ltime_;
    print_("\nRegistration    :  Server <" + std::string(name) + "> is already registered");
    return 0;
  }
  return add(name, 1, client);
}

int ServerListStore::unregister_server(std::string_view name) {
  name = as_stored(name);
  const int slot = find(name);
  if (slot < 0) {
    ServNumIsChanging_ = 0;
    print_("\nDeregistration Failed because ServerName <" + std::string(name) + "> not found");
    return -1;
  }
  ServNumIsChanging_ = 1;
  remove_slot(slot);
  print_("\nDeregistration : NumServers = " + std::to_string(num_servers_) +
         ", ServerName = " + std::string(name));
  ServNumIsChanging_ = 0;
  return 0;
}

ServerListStore::Walk* ServerListStore::continued_walk(std::vector<Walk>& walks,
                                                       std::uint8_t part, std::uint8_t tag) {
  const std::uint8_t before = static_cast<std::uint8_t>(part - 1);
  for (Walk& walk : walks)
    if (walk.last_part == before && walk.tag == tag) return &walk;
  return nullptr;
}

int ServerListStore::query_server_inparts(int& count, std::array<std::string, 3>& names,
                                          std::uint8_t part, std::uint32_t walker,
                                          std::uint8_t tag) {
  const std::uint32_t now = clock_();
  const auto over = [now](const Walk& walk) {
    return std::int64_t{now} - std::int64_t{walk.last_time} >= kWalkLifetimeSeconds;
  };
  // Expired walks of every address go first, and addresses left without walks are erased, before
  // this part is matched.
  for (auto it = walks_.begin(); it != walks_.end();) {
    std::erase_if(it->second, over);
    it = it->second.empty() ? walks_.erase(it) : std::next(it);
  }
  std::vector<Walk>& mine = walks_[walker];
  Walk* walk = continued_walk(mine, part, tag);
  // part - 1 wraps to 255 for part 0, so a part 0 continuing a walk follows its part 255 and moves
  // it to the next block of 256 parts.
  if (walk != nullptr && part == 0) ++walk->nPartBlock;
  if (walk == nullptr) {
    // The walk past the bound is the one that ends, at once: ending another would start that
    // one's next part afresh, with names it already has.
    if (mine.size() >= kWalksPerAddress) {
      count = 0;
      return kWalkRefused;
    }
    // A new walk starts at block 0 whatever its first part is; a new walk asking part 4 gets names
    // 12 to 14.
    walk = &mine.emplace_back(Walk{tag, 0, part, now});
  }
  walk->last_part = part;
  walk->last_time = now;

  // Block 1, part 2 gives (256 + 2) * 3 = 774, names 774 to 776; 64-bit so the product cannot
  // overflow.
  const std::uint64_t position = (std::uint64_t{walk->nPartBlock} * 256 + part) * kNamesPerPart;
  count = 0;
  for (std::uint64_t i = position; i < static_cast<std::uint64_t>(num_servers_) &&
                                   count < static_cast<int>(kNamesPerPart);
       ++i)
    names[count++] = roll_keeper_list_[i];
  // The empty part ends the walk.
  if (count == 0) {
    // walk points into mine, so its index comes from pointer difference; removing it frees its
    // place under kWalksPerAddress.
    mine.erase(mine.begin() + (walk - mine.data()));
    if (mine.empty()) walks_.erase(walker);
  }
  return count > 0 ? 0 : 1;
}

void ServerListStore::CheckRollKeepTimeout() {
  if (ServNumIsChanging_) return;
  const std::uint32_t now = clock_();
  for (int slot = 0; slot < num_servers_;) {
    // Signed difference: a clock set back does not expire everything at once.
    const std::int64_t age = std::int64_t{now} - std::int64_t{reg_time_[slot]};
    // Only keep-alive names expire: one renewed at 1000 goes at the first sweep at 1360 or later.
    if (re_reg_[slot] == 1 && age >= kKeepAliveLifetimeSeconds) {
      const NamingWarning warning = naming_warning("Connection timeout: RAIDServer: ",
                                                   roll_keeper_list_[slot], " has been unregistered.");
      remove_slot(slot);
      warn_(warning.text, warning.kind);
      // No increment: remove_slot moved the next name into this slot, which is checked next.
      continue;
    }
    ++slot;
  }
}

}  // namespace registration
