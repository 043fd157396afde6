#pragma once
// roll_keep's in-memory list of registered RAID servers: one table of 2000 names, permanent
// registrations and keep-alive names that expire 360 s after their last renewal, handed out in
// parts of three names with one paging state for the whole store.
// The store takes no lock: every caller holds the request server's lock around each call.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace registration {

inline constexpr int MAX_SERVER_POSSIBLE = 2000;
inline constexpr std::uint32_t kKeepAliveLifetimeSeconds = 360;
inline constexpr std::size_t kSweepNameLimit = 200;

class ServerListStore {
 public:
  using Clock = std::function<std::uint32_t()>;                 // seconds since 1970
  using Printer = std::function<void(std::string_view)>;        // roll_keep's progress lines
  using WarningReporter = std::function<void(std::string_view)>;  // the sweep's warning event

  ServerListStore(Clock clock, Printer print, WarningReporter warn);

  void InitialiseVariables();
  int register_server(std::string_view name);
  int re_register_server(std::string_view name);
  int unregister_server(std::string_view name);
  // Hands out the next part of at most three names: 0 when it delivered names, 1 when none.
  int query_server_inparts(int& count, std::array<std::string, 3>& names, std::uint8_t part);
  void CheckRollKeepTimeout();

  int num_servers() const { return num_servers_; }
  int nNumServerCount() const { return nNumServerCount_; }
  // The next part asked for is the empty one that ends a walk whose names are all delivered.
  bool walk_end_due() const { return IsListEndReported_ != 0; }
  std::string_view name_at(int slot) const { return roll_keeper_list_[slot].c_str(); }

 private:
  int find(std::string_view name) const;
  int add(std::string_view name, int mark);
  void remove_slot(int slot);

  Clock clock_;
  Printer print_;
  WarningReporter warn_;

  std::array<std::string, MAX_SERVER_POSSIBLE> roll_keeper_list_{};
  std::array<std::uint32_t, MAX_SERVER_POSSIBLE> reg_time_{};
  std::array<std::uint32_t, MAX_SERVER_POSSIBLE> re_reg_{};
  int num_servers_ = 0;
  int ServNumIsChanging_ = 0;
  std::uint32_t ltime_ = 0;

  std::uint32_t nPartBlock_ = 0;
  std::uint32_t nNamesDelivered_ = 0;
  int IsListEndReported_ = 0;
  int nNumServerCount_ = 0;
};

}  // namespace registration
