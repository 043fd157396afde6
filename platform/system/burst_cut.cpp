#include "platform/system/burst_cut.h"

#include "platform/system/eventlog.h"

namespace rs::sys {
namespace {

// Ended bursts are looked for this often, so that many records of different keys cost no
// walk over all of them each.
constexpr std::uint64_t kSweepEveryMs = 1'000;

bool ended(std::uint64_t start_ms, std::uint64_t now_ms) { return now_ms - start_ms >= kBurstWindowMs; }

}  // namespace

bool never_cut(std::string_view source, std::string_view text) {
    return source == kServiceManagerSource || text.find("Authorization Failed") != std::string_view::npos;
}

BurstVerdict BurstCut::offer(const std::string& key, std::uint64_t now_ms) {
    BurstVerdict verdict;
    std::lock_guard<std::mutex> guard(lock_);
    if (now_ms >= next_sweep_ms_) {
        next_sweep_ms_ = now_ms + kSweepEveryMs;
        for (auto it = bursts_.begin(); it != bursts_.end();) {
            if (it->first == key || !ended(it->second.start_ms, now_ms)) {
                ++it;
                continue;
            }
            if (it->second.left_out > 0) verdict.left_out.emplace_back(it->first, it->second.left_out);
            it = bursts_.erase(it);
        }
    }
    Burst& burst = bursts_[key];
    if (burst.seen > 0 && ended(burst.start_ms, now_ms)) {
        if (burst.left_out > 0) verdict.left_out.emplace_back(key, burst.left_out);
        burst = Burst{};
    }
    if (burst.seen == 0) burst.start_ms = now_ms;
    ++burst.seen;
    if (burst.seen > static_cast<std::uint64_t>(kBurstRecordsKept)) {
        ++burst.left_out;
        verdict.write = false;
    }
    return verdict;
}

std::vector<std::pair<std::string, std::uint64_t>> BurstCut::drain() {
    std::vector<std::pair<std::string, std::uint64_t>> left_out;
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [key, burst] : bursts_) {
        if (burst.left_out > 0) left_out.emplace_back(key, burst.left_out);
    }
    bursts_.clear();
    return left_out;
}

std::optional<bool> BurstCut::write_unless_cut(std::string_view source, std::string_view text, const std::string& key,
                                               std::uint64_t now_ms, const WriteBody& write) {
    if (never_cut(source, text)) return write(key);
    const BurstVerdict verdict = offer(key, now_ms);
    for (const auto& [left_out, count] : verdict.left_out) write(left_out + left_out_note(count));
    if (!verdict.write) return std::nullopt;
    return write(key);
}

void BurstCut::write_open_notes(const WriteBody& write) {
    for (const auto& [left_out, count] : drain()) write(left_out + left_out_note(count));
}

std::string left_out_note(std::uint64_t count) {
    return " (" + std::to_string(count) + (count == 1 ? " similar record was" : " similar records were") +
           " left out)";
}

}  // namespace rs::sys
