#include "platform/system/burst_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using rs::sys::BurstCut;
using rs::sys::kBurstRecordsKept;
using rs::sys::kBurstWindowMs;
using rs::sys::kKindRecordsKept;
using rs::sys::LeftOut;
using Notes = std::vector<LeftOut>;

// Offers `key` `times` times at `at` ms; how many were to be written, and the notes due.
std::pair<int, Notes> Offer(BurstCut& cut, const std::string& key, int times, std::uint64_t at) {
  int written = 0;
  Notes notes;
  for (int i = 0; i < times; ++i) {
    rs::sys::BurstVerdict v = cut.offer(key, at);
    written += v.write;
    notes.insert(notes.end(), v.left_out.begin(), v.left_out.end());
  }
  return {written, notes};
}

std::string ConnectedFrom(int host) { return "c$Connected from 127.0.4." + std::to_string(host); }

TEST(BurstCut, KeepsAFewOfEachRecordAndCountsTheRestUntilItsWindowEnds) {
  BurstCut cut;
  EXPECT_EQ(Offer(cut, "a", 100, 1000), (std::pair<int, Notes>{kBurstRecordsKept, {}}));
  // Another record, and another key during the burst, is not held up by it.
  EXPECT_EQ(Offer(cut, "b", 3, 1500), (std::pair<int, Notes>{3, {}}));
  // Still within the window: counted on.
  EXPECT_EQ(Offer(cut, "a", 10, 1000 + kBurstWindowMs - 1), (std::pair<int, Notes>{0, {}}));
  // The window has passed: the note on the burst comes first, and a new burst begins.
  const auto [written, notes] = Offer(cut, "a", 1, 1000 + kBurstWindowMs);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(notes, (Notes{{"a", 100 + 10 - kBurstRecordsKept}}));
  // A burst that was not cut leaves no note.
  EXPECT_EQ(Offer(cut, "b", 1, 1500 + kBurstWindowMs), (std::pair<int, Notes>{1, {}}));
}

TEST(BurstCut, AnEndedBurstIsNotedAtTheNextRecordOfAnyKey) {
  BurstCut cut;
  Offer(cut, "flood", kBurstRecordsKept + 7, 0);
  const auto [written, notes] = Offer(cut, "other", 1, kBurstWindowMs + 1);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(notes, (Notes{{"flood", 7}}));
  // Noted once: its next record starts a new burst without a note.
  EXPECT_EQ(Offer(cut, "flood", 1, kBurstWindowMs + 2), (std::pair<int, Notes>{1, {}}));
}

TEST(BurstCut, ThoseStillOpenAsTheProgramEndsAreNotedOnce) {
  BurstCut cut;
  Offer(cut, "open", kBurstRecordsKept + 3, 0);
  Offer(cut, "whole", kBurstRecordsKept, 0);
  EXPECT_EQ(cut.drain(), (Notes{{"open", 3}}));
  EXPECT_EQ(cut.drain(), Notes{});
}

// The same record from many addresses: the kind keeps its share of the window over all of
// them, one note counts the rest and their addresses, and each address's own run is cut as
// before. One address alone never reaches its kind's share.
TEST(BurstCut, AKindOfRecordIsCutOverAllItsAddresses) {
  BurstCut cut;
  EXPECT_EQ(Offer(cut, ConnectedFrom(1), 3 * kBurstRecordsKept, 0).first, kBurstRecordsKept);
  int written = 0;
  for (int host = 2; host <= 201; ++host) written += Offer(cut, ConnectedFrom(host), 3, 10).first;
  EXPECT_EQ(written, kKindRecordsKept - kBurstRecordsKept);
  // Another kind, and a record without an address, keep their own shares.
  EXPECT_EQ(Offer(cut, "d$Disconnected from 127.0.4.9", 1, 20).first, 1);
  EXPECT_EQ(Offer(cut, "i$RAID_SERV Service Booted", 1, 20).first, 1);

  // The kind's share was spent within the second address's records and the third's: all
  // of the others' were left out, and one of the third's.
  const std::uint64_t by_kind = 200 * 3 - (kKindRecordsKept - kBurstRecordsKept);
  const auto [after, notes] = Offer(cut, ConnectedFrom(7), 1, kBurstWindowMs + 10);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(notes, (Notes{{ConnectedFrom(1), 2 * kBurstRecordsKept}, {ConnectedFrom(1), by_kind, 199}}));
  EXPECT_EQ(rs::sys::left_out_record(notes[1]),
            ConnectedFrom(1) + " (" + std::to_string(by_kind) + " similar records from 199 addresses were left out)");
  EXPECT_EQ(cut.drain(), Notes{});
}

// Records whose writer names the part a client chose (a name it registered): any number of
// names, from any addresses, is one kind, cut as one and noted once, the note counting no
// addresses; a record written is the record itself.
TEST(BurstCut, RecordsDifferingInClientChosenPartsAreOneKind) {
  BurstCut cut;
  auto evicted = [](const std::string& name, int host) {
    return "w$Table full: RAIDServer: " + name + " of client 127.0.4." + std::to_string(host) + " has gone.";
  };
  int written = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "NAME-" + std::to_string(i);
    const rs::sys::BurstVerdict verdict = cut.offer(evicted(name, 1 + i % 3), 10, evicted("#", 1 + i % 3));
    written += verdict.write;
    EXPECT_TRUE(verdict.left_out.empty());
  }
  EXPECT_EQ(written, kKindRecordsKept);
  // Without its kind named, a record of other names is a kind of its own.
  EXPECT_EQ(Offer(cut, "w$Table full: RAIDServer: OTHER has gone.", 1, 20).first, 1);

  const auto [after, notes] = Offer(cut, "i$other", 1, kBurstWindowMs + 10);
  EXPECT_EQ(after, 1);
  const std::uint64_t left_out = 1000 - kKindRecordsKept;
  EXPECT_EQ(notes, (Notes{{evicted("NAME-0", 1), left_out}}));
  EXPECT_EQ(rs::sys::left_out_record(notes[0]),
            evicted("NAME-0", 1) + " (" + std::to_string(left_out) + " similar records were left out)");
  EXPECT_EQ(cut.drain(), Notes{});
}

TEST(BurstCut, TheKindOfARecordMasksItsAddressesAlone) {
  const std::pair<std::string, std::string> cases[] = {
      {"c$Connected from 127.0.0.1", "c$Connected from #"},
      {"c$Connected from 10.1.22.255 via 127.0.9.3", "c$Connected from # via #"},
      {"e$Connection from 192.168.0.7 refused: no thread", "e$Connection from # refused: no thread"},
      {"i$RAID_SERV Service Booted", ""},
      {"i$RAID Server Ver2.16", ""},
      {"w$firmware 1.2.3.4.5", ""},
      {"w$serial 1234.5.6.7", ""},
  };
  for (const auto& [key, kind] : cases) EXPECT_EQ(rs::sys::record_kind(key), kind) << key;
}

TEST(BurstCut, NeverCutRecordsAndTheNote) {
  EXPECT_TRUE(rs::sys::never_cut("Service Control Manager", "The X service terminated unexpectedly."));
  EXPECT_TRUE(rs::sys::never_cut("", "Authorization Failed from 127.0.0.9"));
  EXPECT_FALSE(rs::sys::never_cut("", "Connected from 127.0.0.9"));
  EXPECT_FALSE(rs::sys::never_cut("ROLL_KEEPER", "Server List can not be found"));
  EXPECT_EQ(rs::sys::left_out_record({"x", 1}), "x (1 similar record was left out)");
  EXPECT_EQ(rs::sys::left_out_record({"x", 42}), "x (42 similar records were left out)");
  EXPECT_EQ(rs::sys::left_out_record({"x", 1, 1}), "x (1 similar record from 1 address was left out)");
}

}  // namespace
