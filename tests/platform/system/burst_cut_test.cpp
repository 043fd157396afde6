#include "platform/system/burst_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using rs::sys::BurstCut;
using rs::sys::kBurstRecordsKept;
using rs::sys::kBurstWindowMs;
using LeftOut = std::vector<std::pair<std::string, std::uint64_t>>;

// Offers `key` `times` times at `at` ms; how many were to be written, and the notes due.
std::pair<int, LeftOut> Offer(BurstCut& cut, const std::string& key, int times, std::uint64_t at) {
  int written = 0;
  LeftOut notes;
  for (int i = 0; i < times; ++i) {
    rs::sys::BurstVerdict v = cut.offer(key, at);
    written += v.write;
    notes.insert(notes.end(), v.left_out.begin(), v.left_out.end());
  }
  return {written, notes};
}

TEST(BurstCut, KeepsAFewOfEachRecordAndCountsTheRestUntilItsWindowEnds) {
  BurstCut cut;
  EXPECT_EQ(Offer(cut, "a", 100, 1000), (std::pair<int, LeftOut>{kBurstRecordsKept, {}}));
  // Another record, and another key during the burst, is not held up by it.
  EXPECT_EQ(Offer(cut, "b", 3, 1500), (std::pair<int, LeftOut>{3, {}}));
  // Still within the window: counted on.
  EXPECT_EQ(Offer(cut, "a", 10, 1000 + kBurstWindowMs - 1), (std::pair<int, LeftOut>{0, {}}));
  // The window has passed: the note on the burst comes first, and a new burst begins.
  const auto [written, notes] = Offer(cut, "a", 1, 1000 + kBurstWindowMs);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(notes, (LeftOut{{"a", 100 + 10 - kBurstRecordsKept}}));
  // A burst that was not cut leaves no note.
  EXPECT_EQ(Offer(cut, "b", 1, 1500 + kBurstWindowMs), (std::pair<int, LeftOut>{1, {}}));
}

TEST(BurstCut, AnEndedBurstIsNotedAtTheNextRecordOfAnyKey) {
  BurstCut cut;
  Offer(cut, "flood", kBurstRecordsKept + 7, 0);
  const auto [written, notes] = Offer(cut, "other", 1, kBurstWindowMs + 1);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(notes, (LeftOut{{"flood", 7}}));
  // Noted once: its next record starts a new burst without a note.
  EXPECT_EQ(Offer(cut, "flood", 1, kBurstWindowMs + 2), (std::pair<int, LeftOut>{1, {}}));
}

TEST(BurstCut, ThoseStillOpenAsTheProgramEndsAreNotedOnce) {
  BurstCut cut;
  Offer(cut, "open", kBurstRecordsKept + 3, 0);
  Offer(cut, "whole", kBurstRecordsKept, 0);
  EXPECT_EQ(cut.drain(), (LeftOut{{"open", 3}}));
  EXPECT_EQ(cut.drain(), LeftOut{});
}

TEST(BurstCut, NeverCutRecordsAndTheNote) {
  EXPECT_TRUE(rs::sys::never_cut("Service Control Manager", "The X service terminated unexpectedly."));
  EXPECT_TRUE(rs::sys::never_cut("", "Authorization Failed from 127.0.0.9"));
  EXPECT_FALSE(rs::sys::never_cut("", "Connected from 127.0.0.9"));
  EXPECT_FALSE(rs::sys::never_cut("ROLL_KEEPER", "Server List can not be found"));
  EXPECT_EQ(rs::sys::left_out_note(1), " (1 similar record was left out)");
  EXPECT_EQ(rs::sys::left_out_note(42), " (42 similar records were left out)");
}

}  // namespace
