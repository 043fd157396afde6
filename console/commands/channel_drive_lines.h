// The lines of a channel's drive tree as the completions address them: line target x
// LunsPerTarget + LUN is the tree item (target, LUN).
#pragma once

#include <string>

#include "console/trees/channel_drive_list.h"
#include "console/views/completion_callbacks.h"

class ChannelDriveLines : public DriveTextList {
 public:
  void Show(DragTreeList* list) { list_ = list; }
  std::string GetItemText(int line) override;
  void SetItemText(int line, const std::string& text) override;

 private:
  DragTreeList* list_ = nullptr;
};
