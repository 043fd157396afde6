#include "console/commands/channel_drive_lines.h"

#include "console/access/engine_globals.h"

std::string ChannelDriveLines::GetItemText(int line) {
  std::string text;
  DragTreeList* list = list_ ? list_() : nullptr;
  // A missing tree or a LunsPerTarget of zero leaves the text empty.
  if (list != nullptr && LunsPerTarget > 0) list->GetItemText(line / LunsPerTarget, text, line % LunsPerTarget);
  return text;
}

void ChannelDriveLines::SetItemText(int line, const std::string& text) {
  DragTreeList* list = list_ ? list_() : nullptr;
  if (list != nullptr && LunsPerTarget > 0) list->SetItemText(line / LunsPerTarget, text.c_str(), line % LunsPerTarget);
}
