// The wizard engine's planning, as tables of the examples: levels and capacities, spans,
// express arrays, limits, automatic logical drives, the page machine and the level buttons;
// and what the clean-up leaves for the adapter.
#include <gtest/gtest.h>

#include "tests/console/config/wizard_fixture.h"
#include "tests/console/config/model_image.h"

namespace configtest {
namespace {

// The size in MB of every test disk unless a case doubles it.
constexpr std::uint32_t kMb = 1000;

// Each case opens five 1000 MB disks and makes one array of the first `drives` of them. The
// capacities follow the level: RAID 0 on one drive gives 1000, RAID 1 on two gives 1000, and RAID
// 5 on n drives gives (n - 1) × 1000, so 3 drives give 2000 and 5 give 4000.
TEST_F(WizardTest, LevelsAndCapacitiesPlannedByDriveCount) {
  struct Case {
    const char* name;
    int drives;
    bool spanning;
    int level;            // -1: refused
    std::uint32_t capacity;
  };
  const Case cases[] = {
      {"one drive plans RAID 0", 1, false, 0, 1000},
      {"one drive is refused with spanning", 1, true, -1, 0},
      {"two drives plan RAID 1", 2, false, 1, 1000},
      {"three drives plan RAID 5", 3, false, 5, 2000},
      {"five drives plan RAID 5", 5, false, 5, 4000},
  };
  for (const Case& c : cases) {
    Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}, {0, 3, kMb}, {0, 4, kMb}});
    const int a = static_cast<int>(engine->table().count);
    for (int t = 0; t < c.drives; ++t) ASSERT_EQ(engine->AddDriveToArray(a, 0, t), 1) << c.name;
    engine->EndArray();
    // With spanning on, the single array of the one-drive case cannot be planned, so Plan gives
    // -1.
    engine->set_spanning(c.spanning);
    int level = CHOOSE_LEVEL, first, last;
    std::uint32_t mb = 0;
    const int ld = Plan(&level, &mb, &first, &last);
    if (c.level < 0) {
      EXPECT_EQ(ld, -1) << c.name;
      continue;
    }
    EXPECT_EQ(ld, 0) << c.name;
    EXPECT_EQ(level, c.level) << c.name;
    EXPECT_EQ(mb, c.capacity) << c.name;
    // The span candidates are built before TryAddLogicalDrive in every test that adds a drive this
    // way.
    engine->BuildSpanCandidates();
    ASSERT_EQ(engine->TryAddLogicalDrive(level, mb), 1) << c.name;
    ExpectAdapterTakesIt();
  }
}

// RAID 5 over 3 drives keeps one drive's worth for parity, so 1500 MB takes 1500 / 2 = 750 MB on
// each arm. That leaves 250 MB per drive, or 2 × 250 = 500 MB usable, so 600 is refused and 500 is
// placed right after the first drive, at 750 MB.
TEST_F(WizardTest, AFifteenHundredMegabyteRaidFiveTakesSevenHundredFiftyPerDrive) {
  Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}});
  Array({{0, 0}, {0, 1}, {0, 2}});
  engine->BuildSpanCandidates();
  ASSERT_EQ(engine->selected().count, 1);
  EXPECT_EQ(engine->TryAddLogicalDrive(CHOOSE_LEVEL, 1500), 1);
  const LdRecord& ld = engine->image().ld[0];
  EXPECT_EQ(ld.raid_level, 5);
  EXPECT_EQ(ld.arms, 3);
  EXPECT_EQ(ld.span_length[0], 750u * BLOCKS_PER_MB);
  // The expected stripe value is given in the message.
  EXPECT_EQ(ld.stripe, 5) << "write-through, 8 KB by default";
  EXPECT_EQ(engine->TryAddLogicalDrive(5, 600), 0) << "only 500 MB of the array are left";
  EXPECT_EQ(engine->TryAddLogicalDrive(5, 500), 1);
  EXPECT_EQ(engine->image().ld[1].span_start[0], 750u * BLOCKS_PER_MB);
  ExpectAdapterTakesIt();
}

// Thirty 1000 MB disks fill channels 0 and 1, skipping target 7 on each. The loop runs i from 0 to
// 31 and skips 7 and 23.
TEST_F(WizardTest, SpanningJoinsConsecutiveArraysOfOneWidthUpToTheRecordsLimit) {
  struct Case {
    const char* name;
    std::vector<int> widths;  // drives of each new array
    bool eight;
    int span_format;
    int last;                 // the plan's last array from array 0 with spanning
  };
  const Case cases[] = {
      {"ten arrays of two: eight", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, false, 8, 7},
      {"stops at another width", {2, 2, 3, 2}, false, 8, 1},
      {"span format 4 holds four spans", {2, 2, 2, 2, 2, 2}, true, 4, 3},
      {"a single array does not span", {4, 3}, false, 8, 0},
  };
  for (const Case& c : cases) {
    Adapter8LdFlags[0] = c.eight ? 1 : 0;
    SetSpanFormat(0, c.span_format);
    auto image = FreshImage();
    // Slots 7 and 23 (channel 1, target 7) are the two skipped, which is why exactly 30 disks are
    // added.
    for (int i = 0, n = 0; n < 30; ++i) {
      if (i % 16 == 7) continue;  // the adapter's own id on 8-LD adapters
      AddDisk(*image, {i / 16, i % 16}, kMb * BLOCKS_PER_MB);
      ++n;
    }
    load_image(model, *image);
    engine = std::make_unique<WizardEngine>(WIZARD_CUSTOM);
    engine->LoadFromModel(model);
    int next = 0;
    for (const int width : c.widths) {
      const int a = static_cast<int>(engine->table().count);
      for (int k = 0; k < width; ++k, ++next) {
        // Maps the n-th disk back to its slot past the two skipped targets. For example next 6
        // becomes 6 (0:6), next 7 becomes 8 (0:8), and next 22 becomes 24 (1:8).
        const int number = next + (next >= 7) + (next >= 22);
        ASSERT_EQ(engine->AddDriveToArray(a, number / 16, number % 16), 1) << c.name;
      }
      ASSERT_GE(engine->EndArray(), 0) << c.name;
    }
    engine->set_spanning(true);
    int level = CHOOSE_LEVEL, first, last;
    std::uint32_t mb = 0;
    ASSERT_EQ(Plan(&level, &mb, &first, &last), 0) << c.name;
    EXPECT_EQ(first, 0) << c.name;
    // The cases show the limits. Ten arrays of two span only 0 to 7 with format 8. A change of
    // width stops the run after array 1. Format 4 on an 8-LD adapter stops at 3. A lone array of
    // four, followed by one of three, stays at 0.
    EXPECT_EQ(last, c.last) << c.name;
    engine->BuildSpanCandidates();
    EXPECT_EQ(engine->TryAddLogicalDrive(level, mb), 1) << c.name;
    // The logical drive has one span per array from `first` to `last`.
    EXPECT_EQ(engine->image().ld[0].span_count(), c.last + 1) << c.name;
    ExpectAdapterTakesIt();
  }
}

// Express mode groups equal-sized drives in scan order. The cases show seven equal drives split
// five and two, and drives of sizes A, B, A, B, A grouped as the A drives, then the B drives.
TEST_F(WizardTest, ExpressArraysOfEqualDrivesInScanOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> sizes;  // drives 0:0, 0:1 ... in scan order
    std::vector<std::vector<int>> arrays;
  };
  const Case cases[] = {
      {"seven equal drives give five and two", {kMb, kMb, kMb, kMb, kMb, kMb, kMb}, {{0, 1, 2, 3, 4}, {5, 6}}},
      {"A, B, A, B, A give the A drives, then the B drives", {kMb, 2 * kMb, kMb, 2 * kMb, kMb}, {{0, 2, 4}, {1, 3}}},
  };
  for (const Case& c : cases) {
    auto image = FreshImage();
    for (std::size_t t = 0; t < c.sizes.size(); ++t) AddDisk(*image, {0, static_cast<int>(t)}, c.sizes[t] * BLOCKS_PER_MB);
    load_image(model, *image);
    engine = std::make_unique<WizardEngine>(WIZARD_EXPRESS);
    engine->LoadFromModel(model);
    engine->BuildExpressArrays();
    ASSERT_EQ(engine->table().count, c.arrays.size()) << c.name;
    for (std::size_t a = 0; a < c.arrays.size(); ++a) {
      const ArrayRecord& array = engine->table().array[a];
      ASSERT_EQ(array.drive_count, c.arrays[a].size()) << c.name;
      for (std::size_t m = 0; m < c.arrays[a].size(); ++m) {
        EXPECT_EQ(array.target[m], static_cast<std::uint32_t>(c.arrays[a][m])) << c.name;
      }
    }
    // Building the express arrays clears the pending flag that these tests read.
    EXPECT_FALSE(engine->state().express_pending);
    engine->BuildAutoLogicalDrives();
    ExpectAdapterTakesIt();
  }
}

// Forty-eight disks over three channels make sure a drive past the limit exists. Drive 32 is 2:0
// on the 40-LD adapter, and drive 8 is 0:8 on the 8-LD adapter.
TEST_F(WizardTest, ArraysHoldThirtyTwoDrivesOrEightOnEightLdAdapters) {
  for (const bool eight : {false, true}) {
    Adapter8LdFlags[0] = eight ? 1 : 0;
    auto image = FreshImage();
    for (int c = 0; c < 3; ++c) {
      for (int t = 0; t < 16; ++t) AddDisk(*image, {c, t}, kMb * BLOCKS_PER_MB);
    }
    load_image(model, *image);
    engine = std::make_unique<WizardEngine>(WIZARD_CUSTOM);
    engine->LoadFromModel(model);
    const int limit = eight ? 8 : 32;
    for (int n = 0; n < limit; ++n) ASSERT_EQ(engine->AddDriveToArray(0, n / 16, n % 16), 1) << n;
    EXPECT_EQ(engine->AddDriveToArray(0, limit / 16, limit % 16), 0) << (eight ? "the 9th" : "the 33rd");
    // The logical drive limit follows the same flag: 8 or 40.
    EXPECT_EQ(engine->ld_limit(), eight ? 8 : 40);
  }
}

// Disks 0:0 and 0:1 carry an existing logical drive, 0:2 is a hot spare, 0:3 has failed and 0:4 is
// a tape. None of these may join an array or become a spare.
TEST_F(WizardTest, DrivesInUseAreNeverTaken) {
  auto image = FreshImage();
  for (int t = 0; t < 8; ++t) AddDisk(*image, {0, t}, kMb * BLOCKS_PER_MB);
  AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 100 * BLOCKS_PER_MB);
  device_of(*image, 0, 2).state = device_of(*image, 0, 2).read_state = DEV_STATE_HOT_SPARE;
  device_of(*image, 0, 3).state = device_of(*image, 0, 3).read_state = DEV_STATE_FAILED;
  device_of(*image, 0, 4).type = DEV_TYPE_TAPE;
  load_image(model, *image);
  engine = std::make_unique<WizardEngine>(WIZARD_CUSTOM);
  engine->LoadFromModel(model);
  // The existing logical drive's array is array 0, so new arrays start at 1.
  EXPECT_EQ(engine->first_new_array(), 1);
  for (int t = 0; t < 5; ++t) {
    EXPECT_EQ(engine->IsDriveFree(0, t), 0) << t;
    EXPECT_EQ(engine->AddDriveToArray(1, 0, t), 0) << t;
    EXPECT_EQ(engine->AddHotSpare(GLOBAL_SPARE, 0, t), 0) << t;
  }
  EXPECT_EQ(engine->AddDriveToArray(0, 0, 5), 0) << "an existing array never changes";
  EXPECT_EQ(engine->RemoveDrive(0, 0), 0) << "a member of a logical drive stays";
  // DeleteArray refuses the existing array with -1.
  EXPECT_EQ(engine->DeleteArray(0), -1);
}

// Two 1000 MB disks in RAID 1 hold one logical drive at 0 to 100 MB and another at 300 to 400 MB.
// Only the 600 MB tail after 400 MB is offered, never the 200 MB hole.
TEST_F(WizardTest, NewLogicalDrivesOnAnExistingArrayTakeOnlyItsFreeTail) {
  auto image = FreshImage();
  for (int t = 0; t < 2; ++t) AddDisk(*image, {0, t}, kMb * BLOCKS_PER_MB);
  AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 100 * BLOCKS_PER_MB);
  AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 100 * BLOCKS_PER_MB, 300 * BLOCKS_PER_MB);  // a hole before it
  load_image(model, *image);
  engine = std::make_unique<WizardEngine>(WIZARD_CUSTOM);
  engine->LoadFromModel(model);
  int level = CHOOSE_LEVEL, first, last;
  std::uint32_t mb = 0;
  // Two logical drives exist, so the planned one is number 2.
  ASSERT_EQ(Plan(&level, &mb, &first, &last), 2);
  EXPECT_EQ(mb, 600u) << "the tail, not the tail and the hole";
  engine->BuildSpanCandidates();
  EXPECT_EQ(engine->TryAddLogicalDrive(level, 700), 0);
  ASSERT_EQ(engine->TryAddLogicalDrive(level, 600), 1);
  const LdRecord& added = engine->image().ld[2];
  EXPECT_EQ(added.span_start[0], 400u * BLOCKS_PER_MB);
  EXPECT_EQ(added.span_length[0], 600u * BLOCKS_PER_MB);
  ExpectAdapterTakesIt();
  // Only the logical drive added in this run can be dropped; the second call finds nothing to drop
  // and gives 0.
  EXPECT_EQ(engine->DropLastLogicalDrive(), 1);
  EXPECT_EQ(engine->DropLastLogicalDrive(), 0) << "existing logical drives are never dropped";
}

// Disk 0:1 is 2000 MB and target 7 is left out. The array size reads 2000 MB both with 0:0 and 0:1
// as members and with 0:1 alone.
TEST_F(WizardTest, SparesArraysAndTheCleanUp) {
  Open({{0, 0, kMb}, {0, 1, 2 * kMb}, {0, 2, kMb}, {0, 3, kMb}, {0, 4, kMb}, {0, 5, kMb}, {0, 6, kMb}, {0, 8, kMb}});
  // Removing the smallest member leaves the size of the others.
  const int a0 = static_cast<int>(engine->table().count);
  engine->AddDriveToArray(a0, 0, 0);
  engine->AddDriveToArray(a0, 0, 1);
  EXPECT_EQ(engine->table().array[0].size_blocks, 2 * kMb * BLOCKS_PER_MB);
  EXPECT_EQ(engine->RemoveDrive(0, 0), 1);
  EXPECT_EQ(engine->table().array[0].size_blocks, 2 * kMb * BLOCKS_PER_MB);
  engine->AddDriveToArray(a0, 0, 0);
  engine->EndArray();
  Array({{0, 2}, {0, 3}});       // array 1: stays unused
  Array({{0, 4}, {0, 5}, {0, 6}});  // array 2
  // The spare is dedicated to array 2. Adding the same drive again gives 0.
  ASSERT_EQ(engine->AddHotSpare(2, 0, 8), 1);
  EXPECT_EQ(engine->AddHotSpare(2, 0, 8), 0);
  // Deleting the open array leaves the count.
  EXPECT_EQ(engine->DeleteArray(3), 3);
  // RAID 5 on array 2.
  engine->selected() = SelectedArrays{1, {2}};
  // The three 1000 MB drives of array 2 hold 2000 MB of RAID 5, their whole capacity.
  ASSERT_EQ(engine->AddLogicalDrive(5, 2000), 0);
  // RAID 1 on array 0.
  engine->selected() = SelectedArrays{1, {0}};
  ASSERT_EQ(engine->AddLogicalDrive(1, 500), 0);
  // Finalize drops array 1, which has no logical drive. Array 2 moves down to index 1 and takes
  // its dedicated spare with it. The dropped array's drives go back to Ready, and used members
  // become Online.
  engine->Finalize();
  ASSERT_EQ(engine->table().count, 2u) << "the unused middle array goes";
  EXPECT_EQ(engine->table().array[1].target[0], 4u) << "the later array moved down";
  EXPECT_EQ(engine->spares().target[1], 8) << "its spare moved with it";
  EXPECT_EQ(device_of(engine->image(), 0, 8).dedicated_ld, 1) << "dedicated to logical drive 0 on array 2";
  EXPECT_EQ(device_of(engine->image(), 0, 2).state, DEV_STATE_READY);
  EXPECT_EQ(device_of(engine->image(), 0, 4).state, DEV_STATE_ONLINE);
  ExpectAdapterTakesIt();
}

TEST_F(WizardTest, RemovedGlobalSparesCountDownAndFailedMembersSetTheState) {
  Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}, {0, 3, kMb}});
  ASSERT_EQ(engine->AddHotSpare(GLOBAL_SPARE, 0, 3), 1);
  // The spare change is counted once here, and removing the same global spare takes the count back
  // down to 0.
  engine->count_spare_change();
  EXPECT_EQ(engine->RemoveDrive(0, 3), 1);
  EXPECT_EQ(engine->spare_changes(), 0);
  EXPECT_EQ(device_of(engine->image(), 0, 3).state, DEV_STATE_READY);
  struct Case {
    std::uint8_t level;
    int failed;
    std::uint8_t state;
  };
  const Case cases[] = {{5, 0, LD_STATE_OPTIMAL}, {5, 1, LD_STATE_DEGRADED}, {1, 2, LD_STATE_FAILED},
                        {0, 1, LD_STATE_FAILED}, {3, 2, LD_STATE_OPTIMAL}};
  // ld_count is reset each time, so every case's logical drive is record 0, over drives 0:0 to
  // 0:2. Failed drives are the first `failed` targets and the rest are Online.
  for (const Case& c : cases) {
    ConfigImage& image = engine->image();
    image.ld_count = 0;
    AddLd(image, c.level, {{{0, 0}, {0, 1}, {0, 2}}}, 1000);
    for (int t = 0; t < 3; ++t) device_of(image, 0, t).state = t < c.failed ? DEV_STATE_FAILED : DEV_STATE_ONLINE;
    engine->UpdateLdState(0);
    EXPECT_EQ(image.ld[0].state, c.state) << "RAID " << int(c.level) << ", " << c.failed << " failed";
  }
}

// One 1000 MB disk and four 2000 MB disks make two arrays. The lone drive becomes RAID 0, and the
// four become RAID 5, whose single span takes 2000 MB on each drive.
TEST_F(WizardTest, AutomaticModeMakesOneLogicalDrivePerArray) {
  Open({{0, 0, kMb}, {0, 1, 2 * kMb}, {0, 2, 2 * kMb}, {0, 3, 2 * kMb}, {0, 4, 2 * kMb}}, false, 8, WIZARD_AUTOMATIC);
  engine->BuildExpressArrays();
  ASSERT_EQ(engine->table().count, 2u);
  engine->BuildAutoLogicalDrives();
  ASSERT_EQ(engine->image().ld_count, 2);
  EXPECT_EQ(engine->image().ld[0].raid_level, 0);
  EXPECT_EQ(engine->image().ld[1].raid_level, 5);
  EXPECT_EQ(engine->image().ld[1].span_length[0], 2 * kMb * BLOCKS_PER_MB);
  // With redundancy off, the second automatic run rebuilds both drives, so the four-drive array
  // becomes RAID 0 and the count stays 2.
  engine->state().automatic_redundancy = false;
  engine->BuildAutoLogicalDrives();
  ASSERT_EQ(engine->image().ld_count, 2) << "a second run replaces the first";
  EXPECT_EQ(engine->image().ld[1].raid_level, 0);
  ExpectAdapterTakesIt();
}

TEST_F(WizardTest, PagesPerMode) {
  struct Step {
    const char* name;
    WizardMode mode;
    int page;
    int next;
    int prev;
  };
  // -1 means there is no page that way. Custom walks every page. Express skips page 1 in both
  // directions. Automatic goes straight between start and preview.
  const Step steps[] = {
      {"custom start", WIZARD_CUSTOM, 0, 1, -1},      {"custom arrays", WIZARD_CUSTOM, 1, 2, 0},
      {"custom drives", WIZARD_CUSTOM, 2, 3, 1},      {"custom preview", WIZARD_CUSTOM, 3, -1, 2},
      {"express start", WIZARD_EXPRESS, 0, 2, -1},    {"express drives", WIZARD_EXPRESS, 2, 3, 0},
      {"express preview", WIZARD_EXPRESS, 3, -1, 2},  {"automatic start", WIZARD_AUTOMATIC, 0, 3, -1},
      {"automatic preview", WIZARD_AUTOMATIC, 3, -1, 0},
  };
  for (const Step& s : steps) {
    Open({{0, 0, kMb}, {0, 1, kMb}}, false, 8, s.mode);
    engine->state().page = s.page;
    int message = -1;
    EXPECT_EQ(engine->PrevPage(), s.prev) << s.name;
    EXPECT_EQ(engine->NextPage(false, &message), s.next) << s.name;
    EXPECT_EQ(message, 0) << s.name;
  }
  // Ask mode offers automatic first: Next at once builds the arrays and logical drives.
  Open({{0, 0, kMb}, {0, 1, kMb}}, false, 8, WIZARD_ASK);
  engine->EnterPage(PAGE_START);
  int message = 0;
  EXPECT_EQ(engine->NextPage(false, &message), PAGE_PREVIEW);
  EXPECT_EQ(engine->image().ld_count, 1);
  EXPECT_EQ(engine->image().ld[0].raid_level, 1);

  // Custom: an open array holding a drive, and a pending logical drive, keep the page.
  Open({{0, 0, kMb}, {0, 1, kMb}});
  engine->EnterPage(PAGE_ARRAYS);
  engine->UpdateArrayButtons();
  engine->AddDriveToArray(0, 0, 0);
  // A drive in an open array keeps the arrays page, with message 130. The `true` argument on the
  // logical drives page keeps that page, with message 132.
  EXPECT_EQ(engine->NextPage(false, &message), PAGE_ARRAYS);
  EXPECT_EQ(message, 130);
  engine->state().page = PAGE_LOGICAL_DRIVES;
  EXPECT_EQ(engine->NextPage(true, &message), PAGE_LOGICAL_DRIVES);
  EXPECT_EQ(message, 132);
  // Custom with only hot-spare changes: arrays -> preview and back.
  Open({{0, 0, kMb}, {0, 1, kMb}});
  engine->state().page = PAGE_ARRAYS;
  engine->AddHotSpare(GLOBAL_SPARE, 0, 1);
  engine->count_spare_change();
  EXPECT_EQ(engine->NextPage(false, &message), PAGE_PREVIEW);
  engine->state().page = PAGE_PREVIEW;
  EXPECT_EQ(engine->PrevPage(), PAGE_ARRAYS);
}

TEST_F(WizardTest, ArrayButtonsFollowTheFreeDrives) {
  Open({{0, 0, kMb}, {0, 1, kMb}});
  // With no array yet, End Array is enabled but Next is not, and the status string is 272. After
  // one array takes both drives, Next is enabled, End Array is not, the open node is removed and
  // the status string is 273.
  ArrayButtons b = engine->UpdateArrayButtons();
  EXPECT_TRUE(b.add_open_node);
  EXPECT_TRUE(b.end_array_enabled);
  EXPECT_EQ(b.status_string, 272);
  EXPECT_FALSE(b.next_enabled) << "nothing new yet";
  Array({{0, 0}, {0, 1}});
  b = engine->UpdateArrayButtons();
  EXPECT_TRUE(b.next_enabled);
  EXPECT_FALSE(b.end_array_enabled) << "no free drive is left";
  EXPECT_TRUE(b.remove_open_node);
  EXPECT_EQ(b.status_string, 273);
  EXPECT_FALSE(engine->state().open_array);
}

// raid_level_buttons needs no engine. One drive offers only RAID 0, and two drives add RAID 1.
// Three drives offer RAID 0 and 5, plus 3 on a RAID 3 adapter. Spanning removes RAID 0 in both of
// its cases.
TEST(WizardLevels, ButtonsByDriveCountAndAdapterClass) {
  struct Case {
    int drives;
    bool spanning, raid3_adapter;
    LevelButtons expected;
  };
  const Case cases[] = {
      {1, false, false, {true, false, false, false}}, {2, false, false, {true, true, false, false}},
      {3, false, false, {true, false, false, true}},  {3, false, true, {true, false, true, true}},
      {4, true, false, {false, false, false, true}},  {2, true, true, {false, true, false, false}},
  };
  for (const Case& c : cases) {
    const LevelButtons b = raid_level_buttons(c.drives, c.spanning, c.raid3_adapter);
    // Labels every failure below with the case it came from.
    SCOPED_TRACE(testing::Message() << c.drives << " drives, spanning " << c.spanning << ", RAID 3 " << c.raid3_adapter);
    EXPECT_EQ(b.raid0, c.expected.raid0);
    EXPECT_EQ(b.raid1, c.expected.raid1);
    EXPECT_EQ(b.raid3, c.expected.raid3);
    EXPECT_EQ(b.raid5, c.expected.raid5);
  }
}

}  // namespace
}  // namespace configtest
