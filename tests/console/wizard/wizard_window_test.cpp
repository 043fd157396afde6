// The configuration wizard's window on the kit's headless backend: the objects of each page,
// the page machine by mode, the array page's drive events and buttons, the logical-drive
// page's level buttons and Add/Delete, the advanced dialog, and Finish, Cancel and the close
// box with what they hand to the adapter model and the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "console/wizard/ld_advanced_dialog.h"
#include "console/trees/tree_events.h"
#include "console/ui/message_helpers.h"
#include "console/ui/status_bar.h"
#include "platform/kit/headless_backend.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/text_objects.h"
#include "tests/console/wizard/wizard_window_fixture.h"

namespace {

using wizardtest::Disk;
using wizardtest::RecordingHost;
using wizardtest::WizardFixture;

// Disk sizes are in MB, and the fixture turns them into blocks with BLOCKS_PER_MB; the round
// number keeps the derived sizes easy to check, e.g. three drives at RAID 5 give (3 − 1) × 1000 =
// 2000 MB.
constexpr std::uint32_t kMb = 1000;

// Members are built in declaration order, so the headless backend is installed before the fixture
// publishes the shell and builds any window.
class WizardWindowTest : public testing::Test {
 protected:
  // Message n shows language string n + 1; a second message is its second line.
  std::vector<int> Messages() const {
    // Each recorded message box is mapped back to its language number by its first line alone; a
    // second line after '\n' is ignored.
    std::vector<int> shown;
    for (const kit::MessageBoxRequest& box : backend.services.messageBoxes) {
      const std::string first = box.text.substr(0, box.text.find('\n'));
      int number = -1;
      // Searches n from 1 to 899 and stops at the first match, so a box whose first line is
      // String(136) is recorded as 135, and one matching no string is recorded as −1.
      for (int n = 1; n < 900 && number < 0; ++n) {
        if (f.String(n + 1) == first) number = n;
      }
      shown.push_back(number);
    }
    return shown;
  }
  void Answer(std::initializer_list<kit::MessageAnswer> answers) {
    // Answers are appended in order to the headless services; the close-box test queues one Cancel
    // before each close.
    for (kit::MessageAnswer a : answers) backend.services.messageAnswers.push_back(a);
  }
  // The current page's objects among every object a page creates.
  std::vector<std::string> PageObjects() const {
    // The order here is the order the expected vectors use; Next, Back and Help are left out
    // because every page has them.
    static const char* const kAll[] = {"RDO_CUSTOM", "RDO_AUTOMATIC", "CHK_AUTOREDUNDANCY", "BTN_ADDTOARRAY",
                                       "BTN_ADDHOTSPARE", "BTN_ENDARRAY", "BTN_RECLAIM", "CMB_LOGDRVRAID",
                                       "INT_LOGDRVSIZE", "CHK_SPAN", "BTN_LOGDRVADVANCED", "BTN_ADDLOGDRV",
                                       "BTN_DELLOGDRV", "RDO_LOGICALVIEW", "RDO_PHYSICALVIEW"};
    std::vector<std::string> present;
    for (const char* name : kAll) {
      if (f.Present(name)) present.push_back(name);
    }
    return present;
  }
  int Lists() const {
    int n = 0;
    // Counts the non-null list slots over all MAX_CHANNELS, so with ChannelCount = 3 a page with
    // lists gives 3, not MAX_CHANNELS.
    for (int c = 0; c < MAX_CHANNELS; ++c) n += f.wizard->ChannelList(c) != nullptr ? 1 : 0;
    return n;
  }
  std::vector<std::string> LevelButtons() const {
    std::vector<std::string> names;
    // Gives an empty vector when the page has no level combo box, so the level test's expected
    // names must match exactly.
    if (const auto* combo = f.wizard->FindAs<kit::UIW_COMBO_BOX>("CMB_LOGDRVRAID")) {
      for (const kit::UI_WINDOW_OBJECT* item : combo->Items()) names.push_back(item->Name());
    }
    return names;
  }
  // Custom mode: one new array of the given drives of channel 0, closed, on the LD page.
  void ArrayOfChannelZero(std::initializer_list<int> targets) {
    // Starts on the start page of a custom-mode wizard. The ASSERT below only ends this helper,
    // not the calling test.
    f.Press("BTN_NEXT");
    f.Select(0, targets);
    f.Press("BTN_ADDTOARRAY");
    f.Press("BTN_ENDARRAY");
    f.Press("BTN_NEXT");
    ASSERT_EQ(f.wizard->CurrentPage(), PAGE_LOGICAL_DRIVES);
  }

  kit::HeadlessBackend& backend = kit::InstallHeadlessBackend();
  WizardFixture f;
};

TEST_F(WizardWindowTest, EachPageShowsItsObjectsAndCustomModeWalksAllFour) {
  // Set before Open and after the fixture's constructor set it to 4, so only three channel lists
  // are expected.
  ChannelCount = 3;
  f.Open({{0, 0, kMb}, {0, 1, kMb}, {1, 0, kMb}}, WIZARD_CUSTOM);
  EXPECT_EQ(PageObjects(), std::vector<std::string>{});
  EXPECT_EQ(Lists(), 0);
  EXPECT_EQ(f.wizard->Tree(), nullptr);
  EXPECT_FALSE(f.Enabled("BTN_BACK"));
  // On the start page no list, tree or enabled Back exists yet.
  EXPECT_EQ(f.wizard->Status()->SecondText(), f.String(208));

  f.Press("BTN_NEXT");
  EXPECT_EQ(PageObjects(), (std::vector<std::string>{"BTN_ADDTOARRAY", "BTN_ADDHOTSPARE", "BTN_ENDARRAY", "BTN_RECLAIM"}));
  EXPECT_EQ(Lists(), 3);  // one per channel: the fourth slot stays empty
  ASSERT_NE(f.wizard->Tree(), nullptr);
  EXPECT_EQ(f.wizard->Tree()->ShownView(), VIEW_PHYSICAL);
  std::string open;
  // The tree shows the open new array under language string 219.
  EXPECT_TRUE(f.wizard->Tree()->GetItemText(0, ITEM_ARRAY, open));
  EXPECT_EQ(open, f.String(219));
  EXPECT_TRUE(f.Enabled("BTN_ENDARRAY"));
  EXPECT_FALSE(f.Enabled("BTN_NEXT"));  // nothing new yet
  // A free drive's line is template 250 filled with its "(target:lun)" and string 241.
  EXPECT_EQ(f.Line(0, 1), kit::Sprintf(f.String(250), {std::string("(1:0)"), f.String(241)}));

  f.Select(0, {0, 1});
  f.Press("BTN_ADDTOARRAY");
  // Once added, target 0's line uses template 846; after End Array, target 1's line uses template
  // 845 with three fields.
  EXPECT_EQ(f.Line(0, 0), kit::Sprintf(f.String(846), {0, 0}));
  f.Press("BTN_ENDARRAY");
  EXPECT_EQ(f.Line(0, 1), kit::Sprintf(f.String(845), {1, 0, 0}));
  // Next is enabled only once a new array has been closed.
  EXPECT_TRUE(f.Enabled("BTN_NEXT"));
  f.Press("BTN_NEXT");
  EXPECT_EQ(PageObjects(), (std::vector<std::string>{"CMB_LOGDRVRAID", "INT_LOGDRVSIZE", "CHK_SPAN",
                                                     "BTN_LOGDRVADVANCED", "BTN_ADDLOGDRV", "BTN_DELLOGDRV"}));
  // The logical-drive page has no channel lists, and its tree turns to the logical view.
  EXPECT_EQ(Lists(), 0);
  EXPECT_EQ(f.wizard->Tree()->ShownView(), VIEW_LOGICAL);
  f.Press("BTN_ADDLOGDRV");
  f.Press("BTN_NEXT");
  EXPECT_EQ(PageObjects(), (std::vector<std::string>{"RDO_LOGICALVIEW", "RDO_PHYSICALVIEW"}));
  EXPECT_EQ(Lists(), 3);
  // On the preview the Next button carries string 252 instead.
  EXPECT_EQ(f.wizard->Find("BTN_NEXT")->Text(), f.String(252));
  f.Press("RDO_PHYSICALVIEW");
  EXPECT_EQ(f.wizard->Tree()->ShownView(), VIEW_PHYSICAL);
  // Back from the preview returns to the logical-drive page, not to the arrays page.
  f.Press("BTN_BACK");
  EXPECT_EQ(f.wizard->CurrentPage(), PAGE_LOGICAL_DRIVES);
}

TEST_F(WizardWindowTest, AskModeOffersAutomaticWithRedundancyAndNextAtOnceTakesIt) {
  f.Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}, {1, 0, 2 * kMb}}, WIZARD_ASK);
  EXPECT_EQ(PageObjects(), (std::vector<std::string>{"RDO_CUSTOM", "RDO_AUTOMATIC", "CHK_AUTOREDUNDANCY"}));
  // Ask mode starts with Automatic and redundancy both selected, so Next at once builds the
  // express plan.
  EXPECT_TRUE(f.wizard->FindAs<kit::UIW_BUTTON>("RDO_AUTOMATIC")->Selected());
  EXPECT_TRUE(f.wizard->FindAs<kit::UIW_BUTTON>("CHK_AUTOREDUNDANCY")->Selected());
  f.Press("BTN_HELP");
  f.Press("BTN_NEXT");
  // Automatic mode skips both the arrays and the logical-drive pages.
  EXPECT_EQ(f.wizard->CurrentPage(), PAGE_PREVIEW);
  // Express arrays by size: the three 1000 MB drives, then the 2000 MB one; one logical drive each.
  const ConfigImage& image = f.wizard->Engine().image();
  ASSERT_EQ(image.ld_count, 2);
  // Three drives with redundancy give RAID 5; the lone 2000 MB drive can only be RAID 0.
  EXPECT_EQ(image.ld[0].raid_level, 5);
  EXPECT_EQ(image.ld[1].raid_level, 0);
  f.Press("BTN_HELP");
  f.Press("BTN_BACK");
  // Back from an automatic preview goes to the start page.
  EXPECT_EQ(f.wizard->CurrentPage(), PAGE_START);
  ASSERT_EQ(backend.services.helpCalls.size(), 2u);
  EXPECT_EQ(backend.services.helpCalls[0].context, 117u);  // automatic mode: one topic for every page
  EXPECT_EQ(backend.services.helpCalls[1].context, 117u);
}

TEST_F(WizardWindowTest, HelpTopicFollowsThePageInCustomMode) {
  f.Open({{0, 0, kMb}}, WIZARD_CUSTOM);
  f.Press("BTN_HELP");
  f.Press("BTN_NEXT");
  f.Press("BTN_HELP");
  std::vector<std::uint32_t> topics;
  for (const auto& call : backend.services.helpCalls) topics.push_back(call.context);
  // Custom mode uses topic 115 on the start page and 118 on the arrays page, both in raid.hlp.
  EXPECT_EQ(topics, (std::vector<std::uint32_t>{115, 118}));
  EXPECT_EQ(backend.services.helpCalls[0].file, "raid.hlp");
}

TEST_F(WizardWindowTest, FinishWithNoChangeAsksTwiceAndCancels) {
  // No disks at all, so the automatic plan equals the configuration read at open.
  f.Open({}, WIZARD_ASK);
  f.Press("BTN_NEXT");
  ASSERT_EQ(f.wizard->CurrentPage(), PAGE_PREVIEW);
  f.Press("BTN_NEXT");  // Finish: 135, then 12 + 140, then 140; all answered OK
  EXPECT_EQ(Messages(), (std::vector<int>{135, 12, 140}));
  EXPECT_FALSE(f.WizardOpen());
  // Although every box was answered OK, the end event carries ANSWER_CANCEL, because nothing
  // changed.
  EXPECT_EQ(f.host.receiver->received, (std::vector<std::pair<int, int>>{{EV_WIZARD_FINISHED, ANSWER_CANCEL}}));
}

TEST_F(WizardWindowTest, SparesOnlyGoStraightToThePreviewAndFinishWith21051) {
  // An existing array with logical drive 1 on channel 1, so the new spare is the only change.
  auto existing = [](ConfigImage& image) {
    configtest::AddDisk(image, {1, 0}, kMb * BLOCKS_PER_MB);
    configtest::AddDisk(image, {1, 1}, kMb * BLOCKS_PER_MB);
    configtest::AddLd(image, 1, {{{1, 0}, {1, 1}}}, kMb * BLOCKS_PER_MB);
  };
  f.Open({{0, 3, kMb}}, WIZARD_CUSTOM, existing);
  f.Press("BTN_NEXT");
  f.Select(0, {3});
  // Put targets the wizard; the ANSWER_OK queued behind it is dispatched in the same Run, after
  // the dialog has opened.
  f.Put(EV_WIZARD_ADD_HOT_SPARE);
  // The target dialog: the global choice (selected at first), OK.
  f.events->Put(kit::KitEvent(ANSWER_OK));
  f.Run();
  EXPECT_EQ(f.Line(0, 3), kit::Sprintf(f.String(862), {3, 0}));
  // One global spare counts as one spare change and no array change.
  EXPECT_EQ(f.wizard->Engine().spare_changes(), 1);
  // With spares as the only change, Next skips the logical-drive page, and Back returns straight
  // to the arrays page.
  f.Press("BTN_NEXT");
  EXPECT_EQ(f.wizard->CurrentPage(), PAGE_PREVIEW);
  f.Press("BTN_BACK");
  EXPECT_EQ(f.wizard->CurrentPage(), PAGE_ARRAYS);
  f.Press("BTN_NEXT");
  f.Press("BTN_NEXT");
  EXPECT_FALSE(f.WizardOpen());
  // Finishing spares only sends EV_WIZARD_SPARES_ONLY with 0 instead of EV_WIZARD_FINISHED.
  EXPECT_EQ(f.host.receiver->received, (std::vector<std::pair<int, int>>{{EV_WIZARD_SPARES_ONLY, 0}}));
  // The model's current image gets the spare while its array and logical-drive counts stay 1; the
  // previous image still holds the drive as ready.
  EXPECT_EQ(device_of(f.host.model.current(), 0, 3).state, DEV_STATE_HOT_SPARE);
  EXPECT_EQ(f.host.model.ArrayCount(), 1);
  EXPECT_EQ(f.host.model.LogicalDriveCount(), 1);
  EXPECT_EQ(device_of(f.host.model.previous(), 0, 3).state, DEV_STATE_READY);
}

TEST_F(WizardWindowTest, ArrayAndLogicalDriveHandTheImageTableAndCountsOverThen25002) {
  f.Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}}, WIZARD_CUSTOM);
  ArrayOfChannelZero({0, 1, 2});
  f.Press("BTN_ADDLOGDRV");
  f.Press("BTN_NEXT");
  // Until Finish, the plan lives only in the wizard's engine.
  EXPECT_EQ(f.host.model.current().ld_count, 0);  // nothing leaves the wizard before Finish
  f.Press("BTN_NEXT");
  EXPECT_FALSE(f.WizardOpen());
  // Only the confirmation, 135, is shown; the default answer accepts it.
  EXPECT_EQ(Messages(), std::vector<int>{135});
  const AdapterModel& model = f.host.model;
  EXPECT_EQ(model.current().ld_count, 1);
  EXPECT_EQ(model.current().ld[0].raid_level, 5);
  // A three-drive RAID 5 keeps two drives of data: 2 × 1000 MB.
  EXPECT_EQ(ld_capacity_mb(model.current().ld[0]), 2 * kMb);
  EXPECT_EQ(model.working_arrays().count, 1u);
  EXPECT_EQ(model.working_arrays().array[0].drive_count, 3u);
  EXPECT_EQ(model.ArrayCount(), 1);
  EXPECT_EQ(model.LogicalDriveCount(), 1);
  for (int t = 0; t < 3; ++t) EXPECT_EQ(device_of(model.current(), 0, t).state, DEV_STATE_ONLINE);
  EXPECT_EQ(f.host.receiver->received, (std::vector<std::pair<int, int>>{{EV_WIZARD_FINISHED, ANSWER_OK}}));
}

// A plan built on a configuration that changed since the wizard opened is not stored: the
// other configuration (written meanwhile, or the adapter's own) would be replaced by it. Finish
// says so (875) and the wizard stays open, the model as it was. With the model's counts equal to
// the plan's, Finish would otherwise take the plan for no change and offer to cancel (12).
struct ChangedStart {
  // Name of the case, used for its test name and by PrintTo.
  const char* name;
  // Applied to the host after the plan is on the preview and before Finish.
  void (*change)(RecordingHost& host);
  // The language numbers of the boxes Finish shows, in order.
  std::vector<int> messages;
};

const ChangedStart kChangedStarts[] = {
    {"AnotherPlanStoredInTheModelWithThePlansCounts",
     [](RecordingHost& host) {
       // The logical drive uses drives 0:2 and 0:3, which are outside the plan, and the counts are
       // set to the plan's own (one array of two drives, one logical drive), so only the image's
       // content differs.
       configtest::AddLd(host.model.current(), 0, {{{0, 2}, {0, 3}}}, kMb * BLOCKS_PER_MB);
       host.model.working_arrays().count = 1;
       host.model.working_arrays().array[0].drive_count = 2;
       host.model.SetArrayCount(1);
       host.model.SetLdCount(1);
     },
     {135, 875}},
    {"ADriveFailedInTheModel",
     [](RecordingHost& host) { device_of(host.model.current(), 0, 3).state = DEV_STATE_FAILED; }, {135, 875}},
    {"ALogicalDriveWrittenToTheAdapter",
     [](RecordingHost& host) {
       // The model is left alone: the difference is visible only through ReadAdapterConfiguration.
       host.adapter = std::make_unique<ConfigImage>(host.model.previous());
       configtest::AddLd(*host.adapter, 0, {{{0, 2}, {0, 3}}}, kMb * BLOCKS_PER_MB);
     },
     {135, 875}},
    // The failed read has said so itself.
    {"TheAdaptersConfigurationCannotBeRead", [](RecordingHost& host) { host.adapterReadFails = true; }, {135}},
};

// gtest prints a parameter with this in failure output and test listings instead of dumping its
// bytes.
void PrintTo(const ChangedStart& change, std::ostream* out) { *out << change.name; }

class FinishOnChangedStartTest : public WizardWindowTest, public testing::WithParamInterface<ChangedStart> {};

TEST_P(FinishOnChangedStartTest, StoresNothing) {
  // Four drives, two of which go into the plan, leave 0:2 and 0:3 free for the changes.
  f.Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}, {0, 3, kMb}}, WIZARD_CUSTOM);
  ArrayOfChannelZero({0, 1});
  f.Press("BTN_ADDLOGDRV");
  f.Press("BTN_NEXT");
  ASSERT_EQ(f.wizard->CurrentPage(), PAGE_PREVIEW);
  GetParam().change(f.host);
  // The snapshot is taken after the change, so the test checks that Finish itself writes nothing.
  const auto before = std::make_unique<ConfigImage>(f.host.model.current());
  f.Press("BTN_NEXT");
  EXPECT_EQ(Messages(), GetParam().messages);
  EXPECT_TRUE(f.WizardOpen());
  EXPECT_TRUE(f.host.receiver->received.empty());
  // Compares the whole image byte for byte, not just its counts.
  EXPECT_EQ(std::memcmp(before.get(), &f.host.model.current(), sizeof(ConfigImage)), 0) << "the model as it was";
}

INSTANTIATE_TEST_SUITE_P(Changes, FinishOnChangedStartTest, testing::ValuesIn(kChangedStarts),
                         [](const testing::TestParamInfo<ChangedStart>& info) { return std::string(info.param.name); });

TEST_F(WizardWindowTest, TheCloseBoxAsksMessage140OnEveryPage) {
  f.Open({{0, 0, kMb}}, WIZARD_CUSTOM);
  // On each page one Cancel answer to message 140 has to keep the wizard open.
  for (int page : {PAGE_START, PAGE_ARRAYS}) {
    ASSERT_EQ(f.wizard->CurrentPage(), page);
    Answer({kit::MessageAnswer::Cancel});
    f.Put(kit::S_CLOSE);
    f.Run();
    EXPECT_TRUE(f.WizardOpen());
    if (page == PAGE_START) f.Press("BTN_NEXT");
  }
  EXPECT_EQ(Messages(), (std::vector<int>{140, 140}));
  // With no answer queued, the third close goes ahead and the wizard ends as a cancel, storing
  // nothing.
  f.Put(kit::S_CLOSE);
  f.Run();
  EXPECT_FALSE(f.WizardOpen());
  EXPECT_EQ(f.host.receiver->received, (std::vector<std::pair<int, int>>{{EV_WIZARD_FINISHED, ANSWER_CANCEL}}));
  EXPECT_EQ(f.host.model.current().ld_count, 0);
}

TEST_F(WizardWindowTest, ArrayPageRefusalsAndReclaim) {
  // Two drives of different sizes join one array of twice the smaller.
  f.Open({{0, 0, kMb}, {0, 1, 2 * kMb}, {0, 2, kMb}, {0, 3, kMb}, {1, 0, kMb}}, WIZARD_CUSTOM);
  f.Press("BTN_NEXT");
  // Refused: it adds a box and leaves the wizard on the arrays page.
  f.Press("BTN_ENDARRAY");  // the open array is empty
  f.Select(0, {0, 1});
  f.Press("BTN_ADDTOARRAY");
  EXPECT_EQ(f.wizard->Engine().table().array[0].size_blocks, 2 * kMb * BLOCKS_PER_MB);
  f.Press("BTN_ENDARRAY");

  // A dedicated spare needs exactly one drive.
  f.Select(0, {2, 3});
  f.Put(EV_WIZARD_ADD_HOT_SPARE);
  // Both events are queued behind the add event, so they reach the target dialog in order: the
  // dedicated choice, then OK.
  f.events->Put(kit::KitEvent(29001));  // dedicated
  f.events->Put(kit::KitEvent(ANSWER_OK));
  f.Run();
  // Only target 2 stays selected for the second try.
  f.wizard->ChannelList(0)->FindNode(3, 0)->SetSelected(false);
  // Now one: a spare for array 0.
  f.Put(EV_WIZARD_ADD_HOT_SPARE);
  f.events->Put(kit::KitEvent(29001));
  f.events->Put(kit::KitEvent(ANSWER_OK));
  f.Run();
  // Spare slot 0 holds the dedicated spare's channel and target.
  EXPECT_EQ(f.wizard->Engine().spares().channel[0], 0);
  EXPECT_EQ(f.wizard->Engine().spares().target[0], 2);
  EXPECT_EQ(f.Line(0, 2), kit::Sprintf(f.String(844), {2, 0, 0}));
  // A global spare.
  f.Select(1, {0});
  f.Put(EV_WIZARD_ADD_HOT_SPARE);
  f.events->Put(kit::KitEvent(ANSWER_OK));
  f.Run();
  // The dedicated spare is not counted here; the global spare is the only spare change.
  EXPECT_EQ(f.wizard->Engine().spare_changes(), 1);

  // Reclaim: a member of the closed array is refused; the global spare comes back free.
  WizardConfigTree& tree = *f.wizard->Tree();
  // Selects the two drive items named in the comment above: the array member and the global spare.
  tree.FindNode(ConfigTreeView::ItemId(ITEM_DRIVE, 0), 0)->SetSelected(true);
  tree.FindNode(ConfigTreeView::ItemId(ITEM_DRIVE, 16), 0)->SetSelected(true);
  f.Press("BTN_RECLAIM");
  // Every box shown since the wizard opened, in order.
  EXPECT_EQ(Messages(), (std::vector<int>{122, 118, 129}));
  EXPECT_EQ(f.wizard->Engine().spare_changes(), 0);
  EXPECT_EQ(f.Line(1, 0), kit::Sprintf(f.String(860), {0, 0}));
  EXPECT_EQ(device_of(f.wizard->Engine().image(), 1, 0).state, DEV_STATE_READY);
  // The refused member stays, so array 0 still has both drives.
  EXPECT_EQ(f.wizard->Engine().table().array[0].drive_count, 2u);

  // Reclaim of the closed new array itself: asked (127), then its drives are free again.
  tree.FindNode(ConfigTreeView::ItemId(ITEM_DRIVE, 0), 0)->SetSelected(false);
  tree.FindNode(ConfigTreeView::ItemId(ITEM_ARRAY, 0), 0)->SetSelected(true);
  f.Press("BTN_RECLAIM");
  EXPECT_EQ(Messages().back(), 127);
  // Reclaiming the array also frees its dedicated spare: target 2 goes back to template 860, and
  // spare slot 0 reads NO_SPARE.
  EXPECT_EQ(f.wizard->Engine().table().count, 0u);
  EXPECT_EQ(f.Line(0, 1), kit::Sprintf(f.String(860), {1, 0}));
  EXPECT_EQ(f.Line(0, 2), kit::Sprintf(f.String(860), {2, 0}));
  EXPECT_EQ(f.wizard->Engine().spares().channel[0], NO_SPARE);
}

struct LevelCase {
  // Used as the test name and by PrintTo.
  const char* name;
  // The channel 0 targets that go into the single array.
  std::vector<int> targets;
  // Sets the adapter's 8-LD flag and span format 8, which add the RAID 3 button.
  bool eightLd;
  // The combo box's item names, in order.
  std::vector<std::string> buttons;
  // The level the combo box shows at first.
  int level;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class WizardLevelTest : public WizardWindowTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(WizardLevelTest, LevelButtonsFitTheArray) {
  const LevelCase& c = GetParam();
  // Set on the test's own globals after the fixture's constructor has reset them; the fixture's
  // destructor resets them again.
  Adapter8LdFlags[0] = c.eightLd ? 1 : 0;
  if (c.eightLd) SetSpanFormat(0, 8);
  f.Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}, {0, 3, kMb}}, WIZARD_CUSTOM);
  f.Press("BTN_NEXT");
  for (int t : c.targets) f.wizard->ChannelList(0)->FindNode(t, 0)->SetSelected(true);
  f.Press("BTN_ADDTOARRAY");
  f.Press("BTN_ENDARRAY");
  f.Press("BTN_NEXT");
  EXPECT_EQ(LevelButtons(), c.buttons);
  EXPECT_EQ(f.wizard->Find("CMB_LOGDRVRAID")->Text(), kit::Sprintf(f.String(287), {c.level}));
  // RAID 0 keeps every drive's space, and the other levels lose one drive's worth: OneDrive gives
  // 1000, TwoDrives at RAID 1 gives 1000, and ThreeDrives at RAID 5 gives 2000.
  const std::uint32_t data = c.level == 0 ? c.targets.size() : c.targets.size() - 1;
  EXPECT_EQ(f.wizard->FindAs<kit::UIW_INTEGER>("INT_LOGDRVSIZE")->Integer(), static_cast<int>(data * kMb));
  EXPECT_FALSE(f.Enabled("CHK_SPAN"));  // one array: nothing to span
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, WizardLevelTest,
    testing::Values(LevelCase{"OneDrive", {0}, false, {"BTN_RAID0"}, 0},
                    LevelCase{"TwoDrives", {0, 1}, false, {"BTN_RAID0", "BTN_RAID1"}, 1},
                    LevelCase{"ThreeDrives", {0, 1, 2}, false, {"BTN_RAID0", "BTN_RAID5"}, 5},
                    LevelCase{"ThreeDrivesEightLd", {0, 1, 2}, true, {"BTN_RAID0", "BTN_RAID3", "BTN_RAID5"}, 5}),
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST_F(WizardWindowTest, AddAndDeleteSwapTheirEnablingWithNext) {
  f.Open({{0, 0, kMb}, {0, 1, kMb}}, WIZARD_CUSTOM);
  // Two 1000 MB drives give a RAID 1 logical drive of 1000 MB.
  ArrayOfChannelZero({0, 1});
  EXPECT_TRUE(f.Enabled("BTN_ADDLOGDRV"));
  EXPECT_FALSE(f.Enabled("BTN_NEXT"));
  EXPECT_FALSE(f.Enabled("BTN_DELLOGDRV"));
  f.Put(EV_WIZARD_NEXT);  // Enter: refused while the pending drive reads "new"
  f.Run();
  // Half the space, then the rest.
  f.wizard->FindAs<kit::UIW_INTEGER>("INT_LOGDRVSIZE")->SetInteger(400);
  f.Press("BTN_ADDLOGDRV");
  EXPECT_TRUE(f.Enabled("BTN_ADDLOGDRV"));
  EXPECT_EQ(f.wizard->FindAs<kit::UIW_INTEGER>("INT_LOGDRVSIZE")->Integer(), 600);
  f.Press("BTN_ADDLOGDRV");
  // Once no space is left, Add is disabled, while Next and Delete are enabled.
  EXPECT_FALSE(f.Enabled("BTN_ADDLOGDRV"));
  EXPECT_TRUE(f.Enabled("BTN_NEXT"));
  EXPECT_TRUE(f.Enabled("BTN_DELLOGDRV"));
  EXPECT_EQ(f.wizard->Engine().image().ld_count, 2);
  // Each Delete removes one logical drive, and Next goes off again while space remains.
  f.Press("BTN_DELLOGDRV");
  EXPECT_TRUE(f.Enabled("BTN_ADDLOGDRV"));
  EXPECT_FALSE(f.Enabled("BTN_NEXT"));
  EXPECT_EQ(f.wizard->Engine().image().ld_count, 1);
  f.Press("BTN_DELLOGDRV");
  EXPECT_FALSE(f.Enabled("BTN_DELLOGDRV"));
  f.Put(EV_WIZARD_DELETE_LD);  // none left to delete
  f.Run();
  f.wizard->FindAs<kit::UIW_INTEGER>("INT_LOGDRVSIZE")->SetInteger(0);
  f.Press("BTN_ADDLOGDRV");
  // One box each for the refused Enter, the delete with none left and the zero size, in that
  // order.
  EXPECT_EQ(Messages(), (std::vector<int>{132, 125, 124}));
  EXPECT_EQ(f.wizard->Engine().image().ld_count, 0);
}

TEST_F(WizardWindowTest, AdvancedDialogShowsTheDefaultsAndOnlyOkChangesThem) {
  f.Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}}, WIZARD_CUSTOM);
  ArrayOfChannelZero({0, 1, 2});
  WizardEngine& engine = f.wizard->Engine();
  // From the getters checked below: read 2, write 1, cache 0, stripe code 5.
  engine.set_defaults(2, 1, 0, 5);
  const auto open = [&] {
    f.Press("BTN_LOGDRVADVANCED");
    // First() is the front window, which is the dialog that was just opened.
    return dynamic_cast<LdAdvancedDialog*>(f.windows->First());
  };
  LdAdvancedDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  // Stripe code 5 is shown as "8 KB".
  EXPECT_EQ(dialog->Find("CMB_LDADV_STRIPE")->Text(), "8 KB");
  EXPECT_EQ(dialog->Find("CMB_LDADV_READ")->Text(), f.String(294));
  EXPECT_EQ(dialog->Find("CMB_LDADV_WRITE")->Text(), kit::Sprintf(f.String(295), {f.String(296)}));
  EXPECT_EQ(dialog->Find("CMB_LDADV_CACHE")->Text(), f.String(299));
  // The virtual-size box cannot be changed here.
  auto* vsize = dialog->FindAs<kit::UIW_BUTTON>("CHK_VSIZE");
  f.Press("CHK_VSIZE", dialog);
  // Pressing the box leaves it unselected and shows message 142.
  EXPECT_FALSE(vsize->Selected());
  EXPECT_EQ(Messages(), std::vector<int>{142});
  // Cancel keeps every default.
  f.Press("BTN_CANCEL", dialog);
  EXPECT_FALSE(f.windows->Contains(dialog));
  EXPECT_EQ(engine.default_stripe(), 5);
  // OK without a choice keeps them too; the first stripe entry then OK gives code 4.
  dialog = open();
  // OK with nothing chosen leaves every default as it was.
  f.Press("BTN_OK", dialog);
  EXPECT_EQ(engine.default_stripe(), 5);
  EXPECT_EQ(engine.default_write(), 1);
  dialog = open();
  auto* stripe = dialog->FindAs<kit::UIW_COMBO_BOX>("CMB_LDADV_STRIPE");
  // Choosing the first stripe entry sets code 4 and leaves read and cache unchanged.
  stripe->Choose(stripe->Item(0));
  f.Press("BTN_OK", dialog);
  EXPECT_EQ(engine.default_stripe(), 4);
  EXPECT_EQ(engine.default_read(), 2);
  EXPECT_EQ(engine.default_cache(), 0);
  // A logical drive added now takes the new stripe.
  f.Press("BTN_ADDLOGDRV");
  // The added drive's stripe field has code 4 with the 0x80 bit set.
  EXPECT_EQ(engine.image().ld[0].stripe, 0x80 | 4);
}

TEST_F(WizardWindowTest, AnAdvancedDialogStillOpenGoesWithTheWizard) {
  f.Open({{0, 0, kMb}}, WIZARD_CUSTOM);
  ArrayOfChannelZero({0});
  f.Press("BTN_LOGDRVADVANCED");
  ASSERT_NE(dynamic_cast<LdAdvancedDialog*>(f.windows->First()), nullptr);
  f.Put(EV_WIZARD_CANCEL);
  f.Run();
  EXPECT_FALSE(f.WizardOpen());
  // Closing the wizard also takes its dialog out of the window manager.
  for (kit::UIW_WINDOW* window : f.windows->Windows()) EXPECT_EQ(dynamic_cast<LdAdvancedDialog*>(window), nullptr);
}

TEST_F(WizardWindowTest, PropertyEventsOpenTheHostsWindowsOnTheWorkingImage) {
  f.Open({{2, 5, kMb}}, WIZARD_CUSTOM);
  kit::KitEvent drive(EVENT_DRIVE_PROPERTIES, 2, 5);
  // The drive event's record carries channel 2, target 5, lun 0, which the host records as "drive
  // 2:5:0".
  drive.record = {2, 5, 0, 0};
  drive.target = f.wizard;
  f.events->Put(drive);
  // Raw value 0 names a logical drive that does not exist yet, so no host window is asked for.
  f.Put(EVENT_LD_PROPERTIES, 0);  // no logical drive 0 yet: nothing
  f.Run();
  EXPECT_EQ(f.host.properties, std::vector<std::string>{"drive 2:5:0"});
  f.Put(EV_WIZARD_CANCEL);
  f.Run();
  // Cancel tells the host through WizardClosing, after the property request.
  EXPECT_EQ(f.host.properties, (std::vector<std::string>{"drive 2:5:0", "closing"}));
}

}  // namespace
