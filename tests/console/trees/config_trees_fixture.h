// The configuration trees on the kit's headless backend: the adapter model with an image built
// by hand, an owner window with a channel list and a configuration tree, and the outline of a
// view as text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/access/engine_globals.h"
#include "console/config/adapter_model.h"
#include "console/trees/channel_drive_list.h"
#include "console/config/config_converters.h"
#include "console/trees/config_tree_view.h"
#include "console/trees/wizard_drives.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/trees/tree_fixture.h"
#include "tests/platform/kit/kit_fixture.h"
#include "tests/console/config/model_image.h"

// 500 MB per drive and span.
inline constexpr std::uint32_t kSpanBlocks = 500 * 2048;

// "{0},{0},{1,2}": logical drives 0 and 1 (RAID 1) share the drives of array 0 (channel 0,
// targets 0 and 1); logical drive 2 (RAID 1) spans arrays 1 (1:0, 1:1) and 2 (1:2, 1:3); a
// global hot spare at 2:0 and a spare dedicated to logical drive 2 at 2:1.
inline void BuildSharedAndSpannedImage(ConfigImage& image) {
  using configtest::AddDisk;
  using configtest::AddLd;
  make_fresh_image(image);
  for (int t = 0; t < 2; ++t) AddDisk(image, {0, t}, 4 * kSpanBlocks);
  for (int t = 0; t < 4; ++t) AddDisk(image, {1, t}, 4 * kSpanBlocks);
  AddDisk(image, {2, 0}, 4 * kSpanBlocks, DEV_STATE_HOT_SPARE);
  AddDisk(image, {2, 1}, 4 * kSpanBlocks, DEV_STATE_HOT_SPARE, 3);
  AddLd(image, 1, {{{0, 0}, {0, 1}}}, kSpanBlocks);
  AddLd(image, 1, {{{0, 0}, {0, 1}}}, kSpanBlocks, kSpanBlocks);
  AddLd(image, 1, {{{1, 0}, {1, 1}}, {{1, 2}, {1, 3}}}, kSpanBlocks);
}

// A wizard whose answers a test sets, recording the drive events it is asked for.
class FakeWizard : public WizardDrives {
 public:
  int IsDriveFree(int channel, int target) override { return free.count(channel * 16 + target) != 0 ? 1 : 0; }
  int CurrentPage() override { return page; }
  int PostDriveEvents(int event, int item) override {
    posted.push_back({event, item});
    return 1;
  }
  std::set<int> free;
  int page = 1;
  std::vector<std::pair<int, int>> posted;
};

class ConfigTreesTest : public KitTest {
 protected:
  ConfigTreesTest() {
    reset_engine_globals();
    ChannelCount = 4;
    owner = new TreeOwnerWindow(kit::Region{0, 0, 799, 599});
    windows->Add(owner);
  }
  ~ConfigTreesTest() override { reset_engine_globals(); }

  ConfigTreeView& AddTree(int editFlags) {
    return owner->Add<ConfigTreeView>(kit::Region{300, 10, 699, 409}, editFlags, static_cast<const AdapterModel&>(model));
  }
  ChannelDriveList& AddChannel(int channel) {
    return owner->Add<ChannelDriveList>(channel, 0, kit::Region{10, 10, 209, 409}, static_cast<const AdapterModel&>(model));
  }
  // Loads the shared-and-spanned image into the model.
  void LoadModel() {
    auto image = configtest::FreshImage();
    BuildSharedAndSpannedImage(*image);
    load_image(model, *image);
  }
  // The events put so far, as "type A B".
  std::vector<std::string> Posted() {
    std::vector<std::string> posted;
    for (const kit::KitEvent& e : Drain()) {
      posted.push_back(std::to_string(e.type) + " " + std::to_string(e.rawCode) + " " + std::to_string(e.value));
    }
    return posted;
  }
  // Makes the line of node (id, data) the list's current line.
  static void MakeCurrent(DragTreeList& list, std::int32_t id, std::int32_t data = 0) {
    for (int line = 0; line < list.LineCount(); ++line) {
      if (list.NodeAtLine(line) == list.FindNode(id, data)) list.ListBox()->SetCurrentSelection(line);
    }
  }

  AdapterModel model;
  TreeOwnerWindow* owner;
};

// One line a node, indented by depth: "id bitmap text".
inline std::vector<std::string> Outline(const ConfigTreeView& tree, int view) {
  std::vector<std::string> lines;
  const auto walk = [&](const auto& self, const TreeNode* node) -> void {
    for (; node != nullptr; node = node->Next()) {
      lines.push_back(std::string(static_cast<std::size_t>(node->Depth()) * 2, ' ') + std::to_string(node->Id()) + " " +
                      std::to_string(node->Bitmap()) + " " + (node->Text() != nullptr ? node->Text() : ""));
      self(self, node->FirstChild());
    }
  };
  walk(walk, tree.ViewRoot(view));
  return lines;
}
