/*
 * Decides for each offered record whether it is written, and counts what is cut both per exact key
 * (bursts_) and per kind (kinds_), under one mutex. offer derives the kind, sweeps ended bursts at
 * most once a second, settles the record's own key burst, then asks kind_cuts. Only a record that
 * both allow is counted in its key burst. Ended bursts with left-out records come back as LeftOut
 * entries, which write_unless_cut turns into note records written before the record itself; drain
 * and write_open_notes flush the rest as the program ends.
 */
#include "platform/system/burst_cut.h"

#include <cctype>
#include <functional>

#include "platform/system/eventlog.h"

namespace rs::sys {
namespace {

// Ended bursts are looked for this often, so that many records of different keys cost no
// walk over all of them each.
constexpr std::uint64_t kSweepEveryMs = 1'000;

// The window counts as ended at its last millisecond: with start 1000, a record at 11000 is past
// the 10000 ms window.
bool ended(std::uint64_t start_ms, std::uint64_t now_ms) { return now_ms - start_ms >= kBurstWindowMs; }

// The cast keeps negative char values out of isdigit, which takes only unsigned char values or
// EOF.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The length of the dotted IPv4 address at `text`'s start (four groups of one to three
// digits), or 0.
std::size_t address_length(std::string_view text) {
    std::size_t at = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (at >= text.size() || text[at] != '.') return 0;
            ++at;
        }
        const std::size_t digits_from = at;
        while (at < text.size() && is_digit(text[at]) && at - digits_from < 3) ++at;
        if (at == digits_from) return 0;
    }
    // A longer run of digits or groups is some other number.
    if (at < text.size() && (is_digit(text[at]) || (text[at] == '.' && at + 1 < text.size() && is_digit(text[at + 1])))) {
        return 0;
    }
    return at;
}

}  // namespace

bool never_cut(std::string_view source, std::string_view text) {
    return source == kServiceManagerSource || text.find("Authorization Failed") != std::string_view::npos;
}

std::string record_kind(std::string_view key) {
    std::string kind;
    bool any = false;
    for (std::size_t i = 0; i < key.size();) {
        const bool starts_group = i == 0 || (!is_digit(key[i - 1]) && key[i - 1] != '.');
        const std::size_t length = starts_group ? address_length(key.substr(i)) : 0;
        if (length > 0) {
            kind += '#';
            any = true;
            i += length;
        } else {
            kind += key[i++];
        }
    }
    return any ? kind : std::string();
}

std::string left_out_record(const LeftOut& left_out) {
    // A count of 3 from 2 addresses gives "X (3 similar records from 2 addresses were left out)".
    const std::string count = std::to_string(left_out.count) + (left_out.count == 1 ? " similar record" : " similar records");
    const std::string from = left_out.addresses == 0 ? ""
                             : " from " + std::to_string(left_out.addresses) +
                                   (left_out.addresses == 1 ? " address" : " addresses");
    return left_out.record + " (" + count + from + (left_out.count == 1 ? " was" : " were") + " left out)";
}

std::optional<LeftOut> BurstCut::ended_kind(const KindBurst& burst) {
    if (burst.left_out == 0) return std::nullopt;
    // Distinct key hashes are counted only for kinds of addresses; other kinds report 0, which
    // drops the "from" part of the note.
    return LeftOut{burst.first, burst.left_out, burst.of_addresses ? burst.left_out_keys.size() : 0};
}

void BurstCut::sweep(const std::string& key, const std::string& kind, std::uint64_t now_ms,
                     std::vector<LeftOut>& ended_bursts) {
    // next_sweep_ms_ starts at 0, so the first offer always sweeps.
    if (now_ms < next_sweep_ms_) return;
    next_sweep_ms_ = now_ms + kSweepEveryMs;
    // The record's own burst and kind are settled as it is counted.
    for (auto it = bursts_.begin(); it != bursts_.end();) {
        if (it->first == key || !ended(it->second.start_ms, now_ms)) {
            ++it;
            continue;
        }
        // Key bursts report no address count, since all their records share one key.
        if (it->second.left_out > 0) ended_bursts.push_back({it->first, it->second.left_out});
        it = bursts_.erase(it);
    }
    for (auto it = kinds_.begin(); it != kinds_.end();) {
        if (it->first == kind || !ended(it->second.start_ms, now_ms)) {
            ++it;
            continue;
        }
        if (auto left_out = ended_kind(it->second)) ended_bursts.push_back(std::move(*left_out));
        it = kinds_.erase(it);
    }
}

bool BurstCut::kind_cuts(const std::string& kind, bool of_addresses, const std::string& key, std::uint64_t now_ms,
                         std::vector<LeftOut>& ended_bursts) {
    if (kind.empty()) return false;
    KindBurst& burst = kinds_[kind];
    // A kind whose window has passed reports what it left out and restarts, so its next window
    // starts at this record.
    if (burst.written > 0 && ended(burst.start_ms, now_ms)) {
        if (auto left_out = ended_kind(burst)) ended_bursts.push_back(std::move(*left_out));
        burst = KindBurst{};
    }
    if (burst.written == 0) {
        burst.start_ms = now_ms;
        burst.first = key;
        burst.of_addresses = of_addresses;
    }
    // The first 10 records of a kind within a window are written. From the 11th on, each is only
    // counted, and its key hash is kept so the note can say how many addresses it came from.
    if (burst.written >= static_cast<std::uint64_t>(kKindRecordsKept)) {
        ++burst.left_out;
        if (burst.of_addresses) burst.left_out_keys.insert(std::hash<std::string>{}(key));
        return true;
    }
    ++burst.written;
    return false;
}

BurstVerdict BurstCut::offer(const std::string& key, std::uint64_t now_ms, const std::string& chosen_masked) {
    BurstVerdict verdict;
    std::lock_guard<std::mutex> guard(lock_);
    // A record whose writer named no client-chosen part is of a kind by its addresses alone.
    const bool of_addresses = chosen_masked.empty();
    std::string kind = record_kind(of_addresses ? key : chosen_masked);
    // When chosen_masked names no address, record_kind gives "", and the masked key itself becomes
    // the kind. With both empty, the kind stays "" and kind_cuts never cuts.
    if (kind.empty()) kind = chosen_masked;
    sweep(key, kind, now_ms, verdict.left_out);
    const auto found = bursts_.find(key);
    // A key whose window has passed reports its count and is erased, then is created again below
    // as a new burst starting now.
    if (found != bursts_.end() && ended(found->second.start_ms, now_ms)) {
        if (found->second.left_out > 0) verdict.left_out.push_back({key, found->second.left_out});
        bursts_.erase(found);
    } else if (found != bursts_.end() && found->second.seen >= static_cast<std::uint64_t>(kBurstRecordsKept)) {
        // The record's own burst has had its share: counted there, whatever its kind.
        ++found->second.seen;
        // seen also counts records past the share of 5, so the burst keeps cutting until its
        // window ends.
        ++found->second.left_out;
        verdict.write = false;
        return verdict;
    }
    // A record its kind leaves out is no part of its own burst, so a flood from many addresses
    // leaves one note for its kind, not one for each address.
    if (kind_cuts(kind, of_addresses, key, now_ms, verdict.left_out)) {
        verdict.write = false;
        return verdict;
    }
    // Only records that neither the key nor the kind cuts reach this point. Records cut by their
    // kind never add to seen.
    Burst& burst = bursts_[key];
    if (burst.seen == 0) burst.start_ms = now_ms;
    ++burst.seen;
    return verdict;
}

std::vector<LeftOut> BurstCut::drain() {
    std::vector<LeftOut> left_out;
    std::lock_guard<std::mutex> guard(lock_);
    // drain reports every burst with records left out, whether its window has ended or not, then
    // empties both maps.
    for (const auto& [key, burst] : bursts_) {
        if (burst.left_out > 0) left_out.push_back({key, burst.left_out});
    }
    for (const auto& [kind, burst] : kinds_) {
        if (auto ended_burst = ended_kind(burst)) left_out.push_back(std::move(*ended_burst));
    }
    bursts_.clear();
    kinds_.clear();
    return left_out;
}

std::optional<bool> BurstCut::write_unless_cut(std::string_view source, std::string_view text, const std::string& key,
                                               std::uint64_t now_ms, const WriteBody& write,
                                               const std::string& chosen_masked) {
    // Records that are never cut bypass offer entirely, so they neither count toward a burst nor
    // cause pending notes to be written.
    if (never_cut(source, text)) return write(key);
    const BurstVerdict verdict = offer(key, now_ms, chosen_masked);
    // Notes are written whatever write answers for them; only the answer for the record itself is
    // returned.
    for (const LeftOut& left_out : verdict.left_out) write(left_out_record(left_out));
    if (!verdict.write) return std::nullopt;
    return write(key);
}

void BurstCut::write_open_notes(const WriteBody& write) {
    for (const LeftOut& left_out : drain()) write(left_out_record(left_out));
}

}  // namespace rs::sys
