// The trees the adapter view keeps in the main window: a drive list per channel position
// above the configuration tree, their windows, and the configuration tree's first build.
#include <algorithm>

#include "console/access/engine_globals.h"
#include "console/views/adapter_view.h"
#include "platform/kit/window_object.h"

namespace {

// The configuration tree's box in the client area: its top rises 40 above two thirds of the
// height. For an 800 by 600 client it spans 10, 360 to 600, 520.
constexpr int kTreeLeft = 10;
constexpr int kTreeTopRise = 40;
constexpr int kTreeRightMargin = 200;
constexpr int kTreeBottomMargin = 80;
// Channel j's list starts at 14 + 134j and is 130 wide, leaving 4 between neighbours. Channel 2
// spans 282 to 412.
constexpr int kChannelLeft = 14;
constexpr int kChannelStep = 134;
constexpr int kChannelWidth = 130;
// Below the row of the screen file's channel buttons, which the physical view's frame encloses.
constexpr int kChannelTop = 116;
// Each channel list ends this far above the configuration tree's top.
constexpr int kChannelGap = 50;
// Set while BuildConfigTree adds its nodes and reset to 0 once they are in.
constexpr int kLoadingEdits = EDIT_WIZARD | EDIT_LOGICAL_DRIVES;

}  // namespace

void AdapterView::CreateTrees() {
  const kit::Region area = host_.ClientArea();
  const int w = area.Width(), h = area.Height();
  // MakeDriveList reads tree_region_.top, so the region must be set before the drive lists are
  // made.
  tree_region_ = kit::Region{kTreeLeft, h * 2 / 3 - kTreeTopRise, w - kTreeRightMargin, h - kTreeBottomMargin};
  config_tree_ = std::make_unique<ConfigTreeView>(host_.TreeOwner(), tree_region_, 0, model_);
  for (int j = 0; j < MAX_CHANNELS; ++j) drive_lists_[static_cast<std::size_t>(j)] = MakeDriveList(j);
}

AdapterView::~AdapterView() { DestroyTrees(); }

std::unique_ptr<ChannelDriveList> AdapterView::MakeDriveList(int channel) {
  const int left = kChannelLeft + kChannelStep * channel;
  const kit::Region rect{left, kChannelTop, left + kChannelWidth, tree_region_.top - kChannelGap};
  // Channel 0's list gives the bounding region its left and top, and the last channel's list gives
  // its right and bottom.
  if (channel == 0) channel_lists_region_.left = rect.left, channel_lists_region_.top = rect.top;
  if (channel == MAX_CHANNELS - 1) channel_lists_region_.right = rect.right, channel_lists_region_.bottom = rect.bottom;
  return std::make_unique<ChannelDriveList>(host_.TreeOwner(), channel, 0, rect, model_);
}

namespace {

// The kit sends no creation message of its own: the view creates its lists' windows once the
// main window has its own, and places them.
void create_list_window(DragTreeList* list) {
  // Lists already dropped (null) or already holding a list box are skipped, so repeated calls
  // create no second window.
  if (list == nullptr || list->ListBox() != nullptr) return;
  list->WindowProc(kit::WM_CREATE, 0, 0);
  list->WindowProc(kit::WM_SIZE, 0, 0);
}

}  // namespace

void AdapterView::CreateListWindows() {
  for (auto& list : drive_lists_) create_list_window(list.get());
  create_list_window(config_tree_.get());
}

int AdapterView::OfferRawMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Only the adapter's clamped channel count is offered; a negative ChannelCount offers none.
  for (int c = 0; c < std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); ++c) {
    ChannelDriveList* list = DriveList(c);
    if (list == nullptr) continue;
    const int answer = list->WindowProc(message, wParam, lParam);
    // -1 means the list did not handle the message, so the next one is tried.
    if (answer != -1) return answer;
  }
  return config_tree_ ? config_tree_->WindowProc(message, wParam, lParam) : -1;
}

void AdapterView::DestroyTrees() {
  if (config_tree_) {
    // Both views are cleared before the tree is deleted.
    config_tree_->ClearView(VIEW_LOGICAL);
    config_tree_->ClearView(VIEW_PHYSICAL);
    config_tree_.reset();
  }
  for (auto& list : drive_lists_) {
    if (!list) continue;
    list->Clear();
    list.reset();
  }
}

void AdapterView::RebuildChannelDriveLists() {
  for (int j = 0; j < MAX_CHANNELS; ++j) {
    auto& list = drive_lists_[static_cast<std::size_t>(j)];
    // The old list is deleted before its replacement is made.
    list.reset();
    list = MakeDriveList(j);
    create_list_window(list.get());
  }
  // The kit lays the main window out again.
  if (kit::Peer* peer = host_.TreeOwner().DragWindow().GetPeer()) {
    peer->Show(kit::ShowCommand::Maximize);
    peer->Show(kit::ShowCommand::Restore);
  }
}

void AdapterView::DropTreesBeyondChannels() {
  // Positions from ChannelCount up to MAX_CHANNELS - 1 are dropped, with a redisplay after each
  // one.
  for (int c = std::max<int>(ChannelCount, 0); c < MAX_CHANNELS; ++c) {
    drive_lists_[static_cast<std::size_t>(c)].reset();
    Redisplay();
  }
}

void AdapterView::BuildConfigTree() {
  if (!config_tree_) return;
  ConfigTreeView& tree = *config_tree_;
  tree.SetEditFlags(kLoadingEdits);
  // At most MAX_ARRAYS array nodes, then one more node added with true.
  const int arrays = static_cast<int>(std::min<std::uint32_t>(model_.applied_arrays().count, MAX_ARRAYS));
  for (int a = 0; a < arrays; ++a) tree.AddArrayNode(false);
  tree.AddArrayNode(true);
  const ConfigImage& current = model_.current();
  for (int n = 0; n < std::min<int>(current.ld_count, MAX_LOGICAL_DRIVES); ++n) {
    int first = 0, last = 0;
    model_.LdArrayRange(n, &first, &last);
    tree.AddLdNode(first, last);
  }
  // d counts channel * TARGETS_PER_CHANNEL + target; d = TARGETS_PER_CHANNEL + 3 is channel 1,
  // target 3.
  for (int d = 0; d < std::clamp<int>(ChannelCount, 0, MAX_CHANNELS) * TARGETS_PER_CHANNEL; ++d) {
    const DeviceRecord& device = device_of(current, d / TARGETS_PER_CHANNEL, d % TARGETS_PER_CHANNEL);
    // Only disks in the hot-spare state get drive nodes.
    if (device.type != DEV_TYPE_DISK || device.state != DEV_STATE_HOT_SPARE) continue;
    int first = -1, last = -1;
    // A dedicated_ld of 0 leaves first and last at -1; otherwise its value is taken as one above
    // the logical drive's index.
    if (device.dedicated_ld != 0) model_.LdArrayRange(device.dedicated_ld - 1, &first, &last);
    tree.AddDriveNode(first, d, true);
  }
  tree.SetEditFlags(0);
}
