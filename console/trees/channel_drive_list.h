// The drive list of one channel (ChannelDriveList), and the wizard's (WizardChannelList): a
// tree of the channel's devices under a channel root, from which ready disks are dragged onto
// the configuration tree. Nothing can be dropped on a channel.
#pragma once

#include "console/trees/drag_tree_list.h"

class AdapterModel;
class WizardDrives;

// The kind (flags bits 0-2) of the adapter's own item in a channel list.
inline constexpr int CHANNEL_ITEM_ADAPTER = 5;
// Items with an id from here on are groups (a multi-LUN target), never selected.
inline constexpr int CHANNEL_GROUP_ID = 200;

class ChannelDriveList : public DragTreeList {
 public:
  // The root: "Channel n". Its items are added by the view, with the target as id.
  ChannelDriveList(DragTreeOwner& owner, int channel, int secondValue, const kit::Region& rect,
                   const AdapterModel& model);

  int Channel() const { return ownerValue_; }

  int OpenItem(std::int32_t id, std::int32_t data, std::int32_t extra) override;
  // Every selected item is a ready disk of the model's current configuration.
  int CanStartDrag() override;
  int AcceptsDrop(DragTreeList& source, std::int32_t id, std::int32_t data) override;
  int IsSelectable(std::int32_t id, std::int32_t data) override;
  int ItemMenu(std::int32_t id, std::int32_t data, std::int32_t extra) override;
  int Drop(DragTreeList& source) override;

 protected:
  const AdapterModel& model_;
};

class WizardChannelList : public ChannelDriveList {
 public:
  WizardChannelList(DragTreeOwner& owner, int channel, int secondValue, const kit::Region& rect,
                    const AdapterModel& model, WizardDrives& wizard);

  // Every selected drive is free in the wizard's configuration.
  int CanStartDrag() override;
  // Free drives, except on the preview page.
  int IsSelectable(std::int32_t id, std::int32_t data) override;

 private:
  WizardDrives& wizard_;
};
