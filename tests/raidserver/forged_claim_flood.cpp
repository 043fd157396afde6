/*
 * Runs forged console claims on 40 threads, all started by the constructor, until Stop or the
 * destructor ends them. The fresh threads claim ever new consoles; each claim whose check was
 * carried out goes into failed_once_, which the mutex guards, and the retry threads take claims
 * from there and send them again until a check is carried out a second time.
 */
#include "tests/raidserver/forged_claim_flood.h"

#include <arpa/inet.h>

#include <chrono>
#include <optional>
#include <utility>

namespace srvtest {
namespace {

constexpr int kFreshClaimers = 12;
constexpr int kAgainClaimers = 28;

}  // namespace

ForgedClaimFlood::ForgedClaimFlood(rs::test::TestAddressBlock forgers, ClaimFunction claim)
    : forgers_(forgers), claim_(std::move(claim)) {
  for (int i = 0; i < kFreshClaimers; ++i) threads_.emplace_back([this] { ClaimFresh(); });
  for (int i = 0; i < kAgainClaimers; ++i) threads_.emplace_back([this] { ClaimFailedAgain(); });
}

ForgedClaimFlood::~ForgedClaimFlood() { Stop(); }

void ForgedClaimFlood::Stop() {
  stop_ = true;
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ForgedClaimFlood::ClaimFresh() {
  while (!stop_) {
    // The counters are atomic, so parallel threads never claim the same console, and the forgers
    // take their turns round-robin.
    const ConsoleClaim fresh{forgers_.at(next_forger_++ % forgers_.count), htonl(next_console_++)};
    // Only claims that were checked are queued for retrying.
    if (!claim_(fresh)) continue;
    std::lock_guard<std::mutex> lock(failed_once_lock_);
    failed_once_.push_back(fresh);
  }
}

void ForgedClaimFlood::ClaimFailedAgain() {
  while (!stop_) {
    std::optional<ConsoleClaim> again;
    {
      std::lock_guard<std::mutex> lock(failed_once_lock_);
      if (!failed_once_.empty()) {
        again = failed_once_.back();
        failed_once_.pop_back();
      }
    }
    // With nothing queued, the thread sleeps 1 ms rather than spinning.
    if (again) {
      // Again and again until its check is carried out.
      while (!stop_ && !claim_(*again)) {
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace srvtest
