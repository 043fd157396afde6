// Bursts cut out of a bounded log (the Application event log, Log.dat), so that one flood of
// the same record cannot push every other record out of the log: the same record written
// again and again within kBurstWindowMs is kept kBurstRecordsKept times; the rest are counted,
// and once the window has passed one record says how many were left out (or as the program
// ends). Records the caller never offers (failed password checks, service faults) are always
// written.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rs::sys {

inline constexpr int kBurstRecordsKept = 5;
inline constexpr std::uint64_t kBurstWindowMs = 10'000;

// Records that are never cut: a service's fault (written by the service control manager) and a
// failed password check ("Authorization Failed from ..."), each worth keeping however many
// came. `source` is the event source, "" for Log.dat.
bool never_cut(std::string_view source, std::string_view text);

// What to write for one record offered.
struct BurstVerdict {
    bool write = true;  // false: the record is left out, and counted
    // Records whose bursts have ended with some of them left out: the record's key and how
    // many were left out. The caller writes a record for each (left_out_note) before this one.
    std::vector<std::pair<std::string, std::uint64_t>> left_out;
};

// One log's bursts. Thread-safe.
class BurstCut {
public:
    // `key` names the record (the same key is the same record); `now_ms` is monotonic time.
    BurstVerdict offer(const std::string& key, std::uint64_t now_ms);

    // The bursts with records left out, each with how many, as if they ended now (the
    // program is ending); the cut starts afresh.
    std::vector<std::pair<std::string, std::uint64_t>> drain();

    // Writes a record's body (its line without its time) through `write`, true when written:
    // first a note for each burst that ended with records left out, then the record unless its
    // burst cuts it. `source` and `text` say whether it is never cut; `key` names it. What
    // `write` answered for the record, or nullopt when it was left out (a note will count it).
    using WriteBody = std::function<bool(const std::string& body)>;
    std::optional<bool> write_unless_cut(std::string_view source, std::string_view text, const std::string& key,
                                         std::uint64_t now_ms, const WriteBody& write);
    // A note through `write` for each burst with records left out, as the program ends.
    void write_open_notes(const WriteBody& write);

private:
    struct Burst {
        std::uint64_t start_ms = 0;
        std::uint64_t seen = 0;
        std::uint64_t left_out = 0;
    };

    std::mutex lock_;
    std::unordered_map<std::string, Burst> bursts_;
    std::uint64_t next_sweep_ms_ = 0;
};

// " (N similar records were left out)", appended to the text of the record a burst began with.
std::string left_out_note(std::uint64_t count);

}  // namespace rs::sys
