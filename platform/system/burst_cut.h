// Bursts cut out of a bounded log (the Application event log, Log.dat), so that one flood of
// records cannot push every other record out of the log. The same record written again and
// again within kBurstWindowMs is kept kBurstRecordsKept times; and records of one kind, the same
// but for the network addresses they name ("Connected from 127.0.0.1", "... from 127.0.0.2"),
// are kept kKindRecordsKept times within that window over all their addresses, so that a flood
// from many addresses is cut as one from a single address is. Likewise records whose writer
// names the parts a client chose (a name it registered): records the same but for those parts
// are one kind, however many names a client sends. The rest are counted, and once the window
// has passed one record says how many were left out (and of a kind of addresses, from how many
// addresses), or as the program ends. Records the caller never offers (failed password checks,
// service faults) are always written.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rs::sys {

inline constexpr int kBurstRecordsKept = 5;
inline constexpr std::uint64_t kBurstWindowMs = 10'000;
inline constexpr int kKindRecordsKept = 2 * kBurstRecordsKept;

// Records that are never cut: a service's fault (written by the service control manager) and a
// failed password check ("Authorization Failed from ..."), each worth keeping however many
// came. `source` is the event source, "" for Log.dat.
bool never_cut(std::string_view source, std::string_view text);

// The kind of a record: its text with each IPv4 address in dotted form replaced by "#"; "" for
// a record that names no address.
std::string record_kind(std::string_view key);

// What stands for a client-chosen part in the key its writer gives for the record's kind.
inline constexpr const char* kChosenPart = "#";

// A burst that ended with records left out.
struct LeftOut {
    std::string record;           // the key of the record the burst began with
    std::uint64_t count = 0;      // how many were left out
    // Of a kind of addresses: how many different records (addresses); 0 of one record, and of a
    // kind of client-chosen parts
    std::uint64_t addresses = 0;
    bool operator==(const LeftOut&) const = default;
};

// The record that notes a burst: its record's text and what was left out.
std::string left_out_record(const LeftOut& left_out);

// What to write for one record offered.
struct BurstVerdict {
    bool write = true;  // false: the record is left out, and counted
    // Bursts that have ended with some of their records left out: the caller writes a record
    // for each (left_out_record) before this one.
    std::vector<LeftOut> left_out;
};

// One log's bursts. Thread-safe.
class BurstCut {
public:
    // `key` names the record (the same key is the same record); `now_ms` is monotonic time.
    // `chosen_masked`, when not empty, is the key with each part a client chose replaced by
    // kChosenPart: the record's kind, its addresses masked too.
    BurstVerdict offer(const std::string& key, std::uint64_t now_ms, const std::string& chosen_masked = {});

    // The bursts with records left out, as if they ended now (the program is ending); the cut
    // starts afresh.
    std::vector<LeftOut> drain();

    // Writes a record's body (its line without its time) through `write`, true when written:
    // first a note for each burst that ended with records left out, then the record unless its
    // burst cuts it. `source` and `text` say whether it is never cut; `key` names it, and
    // `chosen_masked` its kind as offer takes it. What `write` answered for the record, or
    // nullopt when it was left out (a note will count it).
    using WriteBody = std::function<bool(const std::string& body)>;
    std::optional<bool> write_unless_cut(std::string_view source, std::string_view text, const std::string& key,
                                         std::uint64_t now_ms, const WriteBody& write,
                                         const std::string& chosen_masked = {});
    // A note through `write` for each burst with records left out, as the program ends.
    void write_open_notes(const WriteBody& write);

private:
    struct Burst {
        std::uint64_t start_ms = 0;
        std::uint64_t seen = 0;
        std::uint64_t left_out = 0;
    };
    // The records of one kind written within a window, over all their addresses, and those
    // left out once it had its share.
    struct KindBurst {
        std::uint64_t start_ms = 0;
        std::string first;  // the key of the first record written
        std::uint64_t written = 0;
        std::uint64_t left_out = 0;
        bool of_addresses = true;  // false: of client-chosen parts, whose different records are not counted
        std::unordered_set<std::size_t> left_out_keys;  // hashes of the keys left out
    };
    static std::optional<LeftOut> ended_kind(const KindBurst& burst);
    // Whether the share of the record's kind ("": none) in the window is spent; counts the
    // record either way.
    bool kind_cuts(const std::string& kind, bool of_addresses, const std::string& key, std::uint64_t now_ms,
                   std::vector<LeftOut>& ended);
    void sweep(const std::string& key, const std::string& kind, std::uint64_t now_ms, std::vector<LeftOut>& ended);

    std::mutex lock_;
    std::unordered_map<std::string, Burst> bursts_;
    std::unordered_map<std::string, KindBurst> kinds_;
    std::uint64_t next_sweep_ms_ = 0;
};

}  // namespace rs::sys
