// The main window's wizard commands on the kit's headless backend, with a host whose adapter
// model a test builds: the limits of logical drives and arrays, the ready disk or free space
// the wizard needs, express configuration's question and re-read, custom mode through 17010,
// and the offer after a connection; each with whether it marks the wizard's result for writing.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/ui/message_helpers.h"
#include "console/shell/wizard_openers.h"
#include "platform/kit/headless_backend.h"
#include "tests/console/wizard/wizard_window_fixture.h"
#include "tests/console/config/model_image.h"

namespace {

constexpr std::uint32_t kMb = 1000;

// The openers' host: the model a test builds, and what the openers asked of the main window.
class OpenerHost : public WizardOpenerHost {
 public:
  AdapterModel& Model() override { return model; }
  // The adapter holds what the model last read, unless a test gave it another configuration
  // (another console changed it) or made its read fail.
  int ReadAdapterConfiguration(ConfigImage& image) override {
    ++reads;
    if (readFails) return 1;
    image = adapter != nullptr ? *adapter : model.previous();
    return 0;
  }
  RequestQueue& Queue() override { return queue; }
  EventPump& Pump() override { return pump; }
  kit::Region TreeRegion() override { return kit::Region{10, 426, 824, 620}; }
  kit::Region ChannelListsRegion() override { return kit::Region{14, 116, 536, 376}; }
  void ShowDriveProperties(int, int, int, ConfigImage&) override {}
  void ShowLdProperties(int, ConfigImage&) override {}
  void WizardClosing() override {}
  kit::UIW_WINDOW* EndEventReceiver() override { return nullptr; }

  bool HasAdapter() override { return true; }
  // The model takes what the adapter holds.
  void Reread() override {
    ++rereads;
    if (adapter != nullptr) load_image(model, *adapter);
  }
  bool RefuseWhileBusy() override { return busy; }
  void PutEvent(const kit::KitEvent& event) override { put.push_back(event.type); }
  void BeginBusy() override {}
  void EndBusy() override {}
  int Ask(const char* window) override {
    asked.push_back(window);
    return answer;
  }
  void MarkForWrite() override { writeFlag = 1; }

  AdapterModel model;
  RequestQueue queue;
  wizardtest::NullPump pump;
  std::unique_ptr<ConfigImage> adapter;
  bool readFails = false;
  int reads = 0;
  int rereads = 0;
  bool busy = false;
  int answer = ANSWER_OK;
  std::vector<int> put;
  std::vector<std::string> asked;
  int writeFlag = 0;
};

class WizardOpenersTest : public testing::Test {
 protected:
  void Load(std::initializer_list<wizardtest::Disk> disks, void (*extra)(ConfigImage&) = [](ConfigImage&) {}) {
    auto image = configtest::FreshImage();
    for (const auto& [c, t, mb] : disks) configtest::AddDisk(*image, {c, t}, mb * BLOCKS_PER_MB);
    extra(*image);
    load_image(host.model, *image);
    host.model.UpdateCounts();
  }
  // The wizard now in front, or null.
  ConfigWizard* Wizard() const { return dynamic_cast<ConfigWizard*>(f.windows->First()); }
  std::vector<int> Messages() const {
    std::vector<int> shown;
    for (const kit::MessageBoxRequest& box : backend.services.messageBoxes) {
      for (int n : {3, 4, 11, 45, 128}) {
        if (box.text == f.String(n + 1)) shown.push_back(n);
      }
    }
    return shown;
  }
  bool Handle(int type) { return openers.Handle(kit::KitEvent(type)); }

  kit::HeadlessBackend& backend = kit::InstallHeadlessBackend();
  // Before the fixture: the fixture's end closes the wizard, which tells its host.
  OpenerHost host;
  wizardtest::WizardFixture f;
  WizardOpeners openers{host};
};

// While a wizard is open, each command that opens one brings it to the front and does nothing
// else: no second wizard on the same configuration, no re-read, no question, the write flag as
// it was.
TEST_F(WizardOpenersTest, AskedForWhileOneIsOpenEachCommandBringsItForward) {
  Load({{0, 0, kMb}});
  Handle(EV_NEW_CONFIGURATION);
  ConfigWizard* open = Wizard();
  ASSERT_NE(open, nullptr);
  host.writeFlag = 0;
  for (int command : {EV_NEW_CONFIGURATION, EV_EXPRESS_CONFIGURATION, EV_CHANGE_CONFIGURATION, EV_OPEN_CUSTOM_WIZARD,
                      EV_OFFER_CONFIGURATION_WIZARD}) {
    SCOPED_TRACE(command);
    f.windows->MakeActive(f.host.receiver);
    ASSERT_NE(Wizard(), open);
    EXPECT_TRUE(Handle(command));
    EXPECT_EQ(Wizard(), open);
    const auto wizards = std::count_if(f.windows->Windows().begin(), f.windows->Windows().end(),
                                       [](kit::UIW_WINDOW* w) { return dynamic_cast<ConfigWizard*>(w) != nullptr; });
    EXPECT_EQ(wizards, 1);
  }
  EXPECT_EQ(host.writeFlag, 0);
  EXPECT_EQ(host.rereads, 0);
  EXPECT_TRUE(host.asked.empty());
  EXPECT_TRUE(host.put.empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(WizardOpenersTest, NewConfigurationNeedsRoomAndAReadyDiskOrFreeSpace) {
  Load({{0, 0, kMb}});
  host.model.SetLdCount(40);
  ASSERT_TRUE(Handle(EV_NEW_CONFIGURATION));
  EXPECT_EQ(host.writeFlag, 0);  // the limit of logical drives: the flag stays as it was
  host.model.SetLdCount(0);
  host.model.SetArrayCount(40);
  Handle(EV_NEW_CONFIGURATION);
  EXPECT_EQ(host.writeFlag, 1);  // the limit of arrays: the flag is set all the same
  EXPECT_EQ(Wizard(), nullptr);
  EXPECT_EQ(Messages(), (std::vector<int>{4, 3}));

  // No ready disk, but free space at the end of the last array: the wizard opens.
  Load({}, [](ConfigImage& image) {
    configtest::AddDisk(image, {0, 0}, 2 * kMb * BLOCKS_PER_MB);
    configtest::AddDisk(image, {0, 1}, 2 * kMb * BLOCKS_PER_MB);
    configtest::AddLd(image, 1, {{{0, 0}, {0, 1}}}, kMb * BLOCKS_PER_MB);
  });
  Handle(EV_NEW_CONFIGURATION);
  ASSERT_NE(Wizard(), nullptr);
  EXPECT_EQ(Wizard()->Engine().state().mode, WIZARD_AUTOMATIC);  // the start page of mode 0
  EXPECT_TRUE(Wizard()->Find("RDO_CUSTOM") != nullptr);
  f.windows->Close(Wizard());  // while it is open, asking again brings it forward
  // Neither: message 128.
  Load({}, [](ConfigImage& image) {
    configtest::AddDisk(image, {0, 0}, kMb * BLOCKS_PER_MB);
    configtest::AddDisk(image, {0, 1}, kMb * BLOCKS_PER_MB);
    configtest::AddLd(image, 1, {{{0, 0}, {0, 1}}}, kMb * BLOCKS_PER_MB);
  });
  backend.services.messageBoxes.clear();
  Handle(EV_NEW_CONFIGURATION);
  EXPECT_EQ(Messages(), std::vector<int>{128});
}

TEST_F(WizardOpenersTest, ExpressAsksRereadsAndOpensInExpressMode) {
  Load({{0, 0, kMb}, {0, 1, kMb}});
  backend.services.messageAnswers.push_back(kit::MessageAnswer::Cancel);
  Handle(EV_EXPRESS_CONFIGURATION);
  EXPECT_EQ(host.rereads, 0);
  EXPECT_EQ(host.writeFlag, 0);
  Handle(EV_EXPRESS_CONFIGURATION);
  EXPECT_EQ(host.rereads, 1);
  EXPECT_EQ(host.writeFlag, 1);
  ASSERT_NE(Wizard(), nullptr);
  EXPECT_EQ(Wizard()->Engine().state().mode, WIZARD_EXPRESS);
  EXPECT_EQ(Messages(), (std::vector<int>{11, 11}));
}

TEST_F(WizardOpenersTest, ChangeConfigurationOpensCustomModeThrough17010) {
  Load({{0, 0, kMb}});
  host.busy = true;
  Handle(EV_CHANGE_CONFIGURATION);
  EXPECT_TRUE(host.put.empty());
  host.busy = false;
  Handle(EV_CHANGE_CONFIGURATION);
  EXPECT_EQ(host.put, std::vector<int>{EV_OPEN_CUSTOM_WIZARD});
  EXPECT_EQ(host.writeFlag, 1);
  Handle(EV_OPEN_CUSTOM_WIZARD);
  EXPECT_EQ(host.rereads, 1);
  ASSERT_NE(Wizard(), nullptr);
  EXPECT_EQ(Wizard()->Engine().state().mode, WIZARD_CUSTOM);
}

TEST_F(WizardOpenersTest, TheOfferAfterAConnectionAsksFirstAndOnlyWithFullAccess) {
  Load({{0, 0, kMb}});
  AccessMode = 1;
  Handle(EV_OFFER_CONFIGURATION_WIZARD);
  EXPECT_TRUE(host.asked.empty());
  AccessMode = 0;
  host.answer = ANSWER_CANCEL;
  Handle(EV_OFFER_CONFIGURATION_WIZARD);
  EXPECT_EQ(host.asked, std::vector<std::string>{"WIZARD_OPTION"});
  EXPECT_EQ(Wizard(), nullptr);
  host.answer = ANSWER_OK;
  Handle(EV_OFFER_CONFIGURATION_WIZARD);
  ASSERT_NE(Wizard(), nullptr);
  EXPECT_EQ(host.writeFlag, 1);
}

// The model is stale: since it was read, another console made 0:3 a hot spare (or nothing
// changed, or the adapter cannot be read). A new configuration and the offer plan from the
// adapter as it is: the model is read again first when it differs, so that the wizard's
// automatic plan is a RAID 0 of 0:2 alone, as it will be written, and not a RAID 1 of 0:2 and
// the spare. Unchanged, nothing is read again; unreadable, no wizard opens.
struct StaleModel {
  const char* name;
  int command;
  bool spare_made;
  bool read_fails;
  int rereads;
  bool opens;
};
void PrintTo(const StaleModel& row, std::ostream* out) { *out << row.name; }

class StaleModelTest : public WizardOpenersTest, public testing::WithParamInterface<StaleModel> {};

TEST_P(StaleModelTest, TheWizardPlansFromTheAdapterAsItIs) {
  const StaleModel& row = GetParam();
  Load({{0, 2, 2 * kMb}, {0, 3, 2 * kMb}});
  host.adapter = std::make_unique<ConfigImage>(host.model.previous());
  if (row.spare_made) device_of(*host.adapter, 0, 3).state = DEV_STATE_HOT_SPARE;
  host.readFails = row.read_fails;
  Handle(row.command);
  EXPECT_EQ(host.reads, 1);
  EXPECT_EQ(host.rereads, row.rereads);
  ConfigWizard* wizard = Wizard();
  ASSERT_EQ(wizard != nullptr, row.opens);
  if (wizard == nullptr) return;
  WizardEngine& engine = wizard->Engine();
  EXPECT_EQ(engine.IsDriveFree(0, 2), 1);
  EXPECT_EQ(engine.IsDriveFree(0, 3), row.spare_made ? 0 : 1);
  // Automatic with redundancy, Next: the plan the preview shows and Finish hands over.
  int message = 0;
  ASSERT_EQ(engine.NextPage(false, &message), PAGE_PREVIEW);
  ASSERT_EQ(engine.image().ld_count, 1);
  const LdRecord& planned = engine.image().ld[0];
  EXPECT_EQ(planned.raid_level, row.spare_made ? 0 : 1);
  EXPECT_EQ(planned.arms, row.spare_made ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Openers, StaleModelTest,
    testing::Values(StaleModel{"NewConfigurationAfterASpareWasMade", EV_NEW_CONFIGURATION, true, false, 1, true},
                    StaleModel{"NewConfigurationUnchanged", EV_NEW_CONFIGURATION, false, false, 0, true},
                    StaleModel{"NewConfigurationUnreadable", EV_NEW_CONFIGURATION, false, true, 0, false},
                    StaleModel{"OfferAfterASpareWasMade", EV_OFFER_CONFIGURATION_WIZARD, true, false, 1, true}),
    [](const testing::TestParamInfo<StaleModel>& info) { return std::string(info.param.name); });

}  // namespace
