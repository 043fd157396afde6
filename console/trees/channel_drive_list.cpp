/*
 * Runs a channel's drive list. Opening an item posts a properties event chosen by what the item
 * is. A drag starts only when every selected item is a ready disk of the model's current
 * configuration. Drops are always refused. The wizard's list replaces the drag and selection
 * checks with the wizard's free-drive test, and leaves opening and menus to the base.
 */
#include "console/trees/channel_drive_list.h"

#include "console/config/adapter_model.h"
#include "console/trees/tree_events.h"
#include "console/trees/wizard_drives.h"

namespace {

constexpr TreeListStyle kChannelStyle{0, 0, 3, 0};
constexpr int kChannelRootBitmap = 108;
constexpr std::uint16_t kChannelRootFlags = 3;
constexpr int kChannelText = 496;

}  // namespace

// The channel number is stored as the owner value. Channel() returns it, and a drop target reads
// it from the source list as that list's channel. The root's text is formatted with the same
// number.
ChannelDriveList::ChannelDriveList(DragTreeOwner& owner, int channel, int secondValue, const kit::Region& rect,
                                   const AdapterModel& model)
    : DragTreeList(owner, kChannelStyle, rect), model_(model) {
  ownerValue_ = channel;
  secondValue_ = secondValue;
  AddItem(TreeRootId, 0, TreeRootId, Text(kChannelText, {channel}).c_str(), kChannelRootBitmap, kChannelRootFlags, -1);
}

int ChannelDriveList::OpenItem(std::int32_t id, std::int32_t data, std::int32_t extra) {
  const TreeNode* node = FindNode(id, data);
  // The root opens the channel's properties and the adapter item opens the adapter's. Anything
  // else, including an id with no node, is posted as a drive whose id is its target.
  if (node == Root()) {
    Post(EVENT_CHANNEL_PROPERTIES, Channel(), 0);
  } else if (node != nullptr && (node->Flags() & TreeNodeKindMask) == CHANNEL_ITEM_ADAPTER) {
    Post(EVENT_ADAPTER_PROPERTIES, 0, 0);
  } else {
    Post(EVENT_DRIVE_PROPERTIES, Channel(), id, {Channel(), id, data, extra});
  }
  // The opened item is deselected after posting, and 1 is returned whichever event went out.
  DeselectItem(id, data);
  return 1;
}

int ChannelDriveList::CanStartDrag() {
  const std::vector<SelectedTreeItem> items = SelectedItems();
  if (items.empty()) return 0;
  for (const SelectedTreeItem& item : items) {
    // An id outside 0..TARGETS_PER_CHANNEL-1 refuses the whole drag before it is used as a target
    // index into the device table.
    if (item.id < 0 || item.id >= TARGETS_PER_CHANNEL) return 0;
    const DeviceRecord& device = device_of(model_.current(), Channel(), item.id);
    if (device.type != DEV_TYPE_DISK || device.state != DEV_STATE_READY) return 0;
  }
  return 1;
}

int ChannelDriveList::AcceptsDrop(DragTreeList&, std::int32_t, std::int32_t) { return 0; }

int ChannelDriveList::IsSelectable(std::int32_t id, std::int32_t data) {
  // Group ids from CHANNEL_GROUP_ID up are refused before any lookup; the adapter item and ids
  // with no node are not selectable either.
  if (id >= CHANNEL_GROUP_ID) return 0;
  const TreeNode* node = FindNode(id, data);
  return node != nullptr && (node->Flags() & TreeNodeKindMask) != CHANNEL_ITEM_ADAPTER ? 1 : 0;
}

int ChannelDriveList::ItemMenu(std::int32_t id, std::int32_t data, std::int32_t extra) {
  Post(EVENT_DRIVE_MENU, Channel(), id, {Channel(), id, data, extra});
  return 1;
}

int ChannelDriveList::Drop(DragTreeList&) { return 0; }

WizardChannelList::WizardChannelList(DragTreeOwner& owner, int channel, int secondValue, const kit::Region& rect,
                                     const AdapterModel& model, WizardDrives& wizard)
    : ChannelDriveList(owner, channel, secondValue, rect, model), wizard_(wizard) {}

// Unlike the base check, an empty selection passes, and the id range, device type and state are
// not looked at; only the wizard's free test counts.
int WizardChannelList::CanStartDrag() {
  for (const SelectedTreeItem& item : SelectedItems()) {
    if (wizard_.IsDriveFree(Channel(), item.id) == 0) return 0;
  }
  return 1;
}

int WizardChannelList::IsSelectable(std::int32_t id, std::int32_t) {
  // On the preview page nothing is selectable; elsewhere the wizard's free test for this channel
  // and id is returned as is.
  if (wizard_.CurrentPage() == WIZARD_PREVIEW_PAGE) return 0;
  return wizard_.IsDriveFree(Channel(), id);
}
