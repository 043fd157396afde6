// Which completion callbacks free their block (and value cell), and what each leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/ui/shell_globals.h"
#include "console/ui/status_bar.h"
#include "console/views/completion_callbacks.h"
#include "console/views/device_item.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/headless_backend.h"
#include "platform/kit/window.h"
#include "tests/console/access/own_console_directory.h"
#include "tests/support/kit_definition.h"

namespace {

// Records the addresses this test frees while watching.
std::set<void*>* freed = nullptr;

// While an address is being recorded the watch is switched off, so a delete reached from inside
// the insert frees its memory without changing the set that is still taking the address. Null
// pointers are never recorded but still go to free.
void release(void* p) {
  if (freed != nullptr && p != nullptr) {
    std::set<void*>* watching = freed;
    freed = nullptr;
    watching->insert(p);
    freed = watching;
  }
  std::free(p);
}

}  // namespace

// Every allocation of the test comes from malloc, so that the deletes below may free it with
// free: a sanitizer's allocator would otherwise take the pair for a mismatch.
void* operator new(std::size_t size) {
  // A zero size is raised to 1 so that malloc returns a distinct non-null block; a null from
  // malloc(0) would otherwise surface as bad_alloc.
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both the plain and the sized delete go through release, so every delete a callback performs is
// seen by the watch, whichever form the compiler picks.
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

// Holds one text line per position: 16 targets by 8 LUNs. OnMakeHotSpareDone reads and rewrites a
// line through these two overrides.
class Lines : public DriveTextList {
 public:
  std::string GetItemText(int line) override { return texts[line]; }
  void SetItemText(int line, const std::string& text) override { texts[line] = text; }
  std::string texts[16 * 8];
};

class CompletionTest : public testing::Test {
 protected:
  // The headless backend and an event manager give the callbacks a queue to post to. The name
  // tables are global, so the names are copied in here to compose labels such as
  // "(3:0)DISK-HOTSP". The record starts as a ready tape.
  CompletionTest() {
    kit::InstallHeadlessBackend();
    events = std::make_unique<kit::EventManager>();
    LunsPerTarget = 1;
    std::strcpy(DeviceTypeNames[DEV_TYPE_DISK], "DISK");
    std::strcpy(DeviceTypeNames[DEV_TYPE_TAPE], "TAPE");
    std::strcpy(DeviceStateNames[DEV_STATE_HOT_SPARE], "-HOTSP");
    record.type = DEV_TYPE_TAPE;
    record.state = DEV_STATE_READY;
  }
  // Clears the watch pointer so that a test ending early leaves no pointer to a destroyed set.
  ~CompletionTest() override { freed = nullptr; }

  const enginetest::OwnConsoleDirectory console_files;

  // Runs the callback on a heap block and answers whether it freed the block.
  bool Frees(RequestCallback callback, int status, RequestBlock* block, int param = 0x13) {
    std::set<void*> seen;
    // Only the callback runs under the watch. The watch is cleared before `seen` is destroyed, so
    // the frees of the set's own nodes are not recorded as frees by the callback.
    freed = &seen;
    callback(status, param, block);
    freed = nullptr;
    return seen.count(block) != 0;
  }
  std::vector<int> Notices() {
    std::vector<int> codes;
    kit::KitEvent e;
    while (events->Get(e, kit::GetMode::NoWait) == 0) codes.push_back(e.type);
    return codes;
  }

  std::unique_ptr<kit::EventManager> events;
  DeviceRecord record{};
  DeviceFlags flags;
  Lines lines;
};

TEST_F(CompletionTest, UnwaitedCallbacksFreeTheirBlocks) {
  struct Case { const char* name; RequestCallback callback; int status; } cases[] = {
      {"FreeRequestBlock", FreeRequestBlock, 0},
      {"FreeRequestBlock failed", FreeRequestBlock, 255},
      {"OnFailDriveDone", OnFailDriveDone, 0},
      {"OnFailDriveDone failed", OnFailDriveDone, 255},
  };
  // Each case is checked with both the success status 0 and the failing status 255. The block is
  // freed either way.
  for (const Case& c : cases) EXPECT_TRUE(Frees(c.callback, c.status, new RequestBlock)) << c.name;

  auto* cell = new std::int32_t(7);
  auto* block = new RequestBlock;
  block->data = cell;
  std::set<void*> seen;
  freed = &seen;
  FreeRequestBlockAndData(0, 0, block);
  freed = nullptr;
  // The set must equal exactly {cell, block}: the value cell and the block are both freed, and
  // nothing else is freed while watched.
  EXPECT_EQ(seen, (std::set<void*>{cell, block}));
}

TEST_F(CompletionTest, DeviceQueriesOnlyWriteTheirPosition) {
  LunsPerTarget = 8;
  auto image = std::make_unique<ConfigImage>();
  std::memset(image.get(), 0, sizeof *image);
  std::uint8_t answer[56] = {1};
  int lun = 2;
  // The block is on the stack, so a callback that freed it would show up here as true. The
  // parameter 1*16+5 is channel 1, target 5. With 8 LUNs and lun 2 taken from `extra`, the entry
  // index is (16+5)*8+2 = 170.
  RequestBlock block;
  block.data = answer;
  block.target = image.get();
  block.extra = &lun;
  EXPECT_FALSE(Frees(OnDeviceTypeDone, 0, &block, 1 * 16 + 5));
  EXPECT_EQ(image->device[(16 + 5) * 8 + 2].type, 1);
  std::uint32_t size = 123456;
  block.data = &size;
  EXPECT_FALSE(Frees(OnDeviceCapacityDone, 0, &block, 1 * 16 + 5));
  EXPECT_EQ(image->device[(16 + 5) * 8 + 2].size_blocks, 123456u);
  // A failed capacity query stores its status in the block and leaves the size at 1:6 untouched at
  // 0.
  EXPECT_FALSE(Frees(OnDeviceCapacityDone, 255, &block, 1 * 16 + 6));
  EXPECT_EQ(block.status, 255);
  EXPECT_EQ(image->device[(16 + 6) * 8 + 2].size_blocks, 0u);
}

TEST_F(CompletionTest, HotSpareMadeOrNotTheBlockIsFreed) {
  record.type = DEV_TYPE_DISK;
  DeviceItem item(&record, &flags, 0, 3, 0, DEV_TYPE_DISK, "DISK", "RDY");
  lines.texts[3] = "(3:0)DISK";
  auto* block = new RequestBlock;
  block->item = &item;
  block->extra = &lines;
  // A failed request frees the block but leaves both the record's state and the text line as they
  // were.
  EXPECT_TRUE(Frees(OnMakeHotSpareDone, 255, block));
  EXPECT_EQ(record.state, DEV_STATE_READY);
  EXPECT_EQ(lines.texts[3], "(3:0)DISK");
  block = new RequestBlock;
  block->item = &item;
  block->extra = &lines;
  EXPECT_TRUE(Frees(OnMakeHotSpareDone, 0, block));
  EXPECT_EQ(record.state, DEV_STATE_HOT_SPARE);
  // On success the record becomes a hot spare, and the state name is appended to the line's
  // existing text.
  EXPECT_EQ(lines.texts[3], "(3:0)DISK-HOTSP");
}

TEST_F(CompletionTest, ClearedConfigurationSaidInTheOwnersStatusBarOnSuccessOnly) {
  struct Strings : EngineServices {
    std::string LanguageString(int id) override { return id == 127 ? "No configuration found." : ""; }
  } strings;
  set_engine_services(&strings);
  kit::UIW_WINDOW main(KitDefinition("main", kit::Region{0, 0, 639, 479}));
  auto* bar = main.Add(std::make_unique<StatusBar>(2, 70));
  for (const int status : {255, 0}) {
    bar->SetText("Devices: 6", 1);
    bar->SetText("Logical drives: 2", 2);
    RequestBlock block;
    block.owner = &main;
    block.status = REQUEST_PENDING;
    // The block starts as REQUEST_PENDING. The callback overwrites it with the status and does not
    // free the block, because the poster waits on that status and frees the block itself.
    EXPECT_FALSE(Frees(OnStoreConfigDone, status, &block)) << "the poster waits and frees";
    EXPECT_EQ(block.status, status);
    EXPECT_EQ(bar->FirstText(), status == 0 ? "No configuration found." : "Devices: 6") << status;
    EXPECT_EQ(bar->SecondText(), status == 0 ? " " : "Logical drives: 2") << status;
  }
  set_engine_services(nullptr);
}

}  // namespace
