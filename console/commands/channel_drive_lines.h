// The lines of a channel's drive tree as the completions address them: line target x
// LunsPerTarget + LUN is the tree item (target, LUN).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "console/trees/channel_drive_list.h"
#include "console/views/completion_callbacks.h"

class ChannelDriveLines : public DriveTextList {
 public:
  // `list` answers the channel's tree when a line is read or written: a command's completion
  // may come after the view made its trees anew.
  void Show(std::function<DragTreeList*()> list) { list_ = std::move(list); }
  std::string GetItemText(int line) override;
  void SetItemText(int line, const std::string& text) override;

 private:
  std::function<DragTreeList*()> list_;
};
