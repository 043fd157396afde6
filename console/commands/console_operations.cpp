/*
 * Gives console-wide operations the main window's services: posting requests, adding and removing
 * windows, menu items, the activity log, queued notices and text boxes, and reading and rewriting
 * lines of the configuration tree and the channel drive lists. The adapter view is fetched through
 * view_ on every call, so a view that changes or disappears is picked up. Each method that needs
 * the view does nothing, or returns an empty string, when the view or its tree or list is null.
 */
#include "console/commands/console_operations.h"

#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/trees/channel_drive_list.h"
#include "console/trees/config_tree_view.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "platform/kit/event_manager.h"

// The queue and the main window are held by reference, so they must outlive this object.
ConsoleOperations::ConsoleOperations(RequestQueue& queue, kit::UIW_WINDOW& main_window,
                                     std::function<AdapterView*()> view, std::function<void()> write_recovery)
    : queue_(queue), main_(main_window), view_(std::move(view)), write_recovery_(std::move(write_recovery)) {}

int ConsoleOperations::Post(int code, int param, RequestCallback callback, RequestBlock* block, int aux1, int aux2) {
  return queue_.post_request(code, param, callback, block, aux1, aux2);
}

void ConsoleOperations::AddWindow(kit::UIW_WINDOW* window) {
  if (TheWindowManager != nullptr) TheWindowManager->Add(window);
}

void ConsoleOperations::RemoveWindow(kit::UIW_WINDOW* window) {
  // The Contains check makes removing an unregistered window a no-op.
  if (TheWindowManager != nullptr && TheWindowManager->Contains(window)) TheWindowManager->Subtract(window);
}

void ConsoleOperations::EnableMenuItem(const char* name, bool enable) { enable_item(&main_, name, enable, true); }

void ConsoleOperations::Log(const std::string& text, bool stamped) {
  raid_log_ex(LOG_ID_INFORMATION, text, stamped ? 1 : 0);
}

void ConsoleOperations::PutNotice(int code, int raw, int second) {
  // The notice is queued rather than handled at once, and is dropped when there is no event
  // manager.
  if (TheEventManager != nullptr) TheEventManager->Put(kit::KitEvent(code, raw, second));
}

void ConsoleOperations::ShowText(int severity, const std::string& text) {
  message_box_text(TheWindowManager, nullptr, severity, ANSWER_OK, 0, text.c_str());
}

std::string ConsoleOperations::LdLine(int ld) {
  std::string text;
  AdapterView* view = view_();
  if (view != nullptr && view->ConfigTree() != nullptr) view->ConfigTree()->GetItemText(ld, ITEM_LOGICAL_DRIVE, text);
  return text;
}

void ConsoleOperations::SetLdLine(int ld, const std::string& text) {
  AdapterView* view = view_();
  if (view != nullptr && view->ConfigTree() != nullptr) view->ConfigTree()->SetItemText(ld, ITEM_LOGICAL_DRIVE, text.c_str());
}

std::string ConsoleOperations::DriveLine(int channel, int target) {
  std::string text;
  AdapterView* view = view_();
  // The text comes from column 0 of the target's item; a missing list leaves it empty.
  if (ChannelDriveList* list = view != nullptr ? view->DriveList(channel) : nullptr) list->GetItemText(target, text, 0);
  return text;
}

void ConsoleOperations::SetDriveLine(int channel, int target, const std::string& text, int bitmap) {
  AdapterView* view = view_();
  ChannelDriveList* list = view != nullptr ? view->DriveList(channel) : nullptr;
  if (list == nullptr) return;
  list->SetItemText(target, text.c_str(), 0);
  // A negative bitmap keeps the item's current bitmap, so only the text changes.
  if (bitmap >= 0) list->SetItemBitmap(target, bitmap, 0);
}

void ConsoleOperations::RefreshView(int kind) {
  if (AdapterView* view = view_()) view->Refresh(kind);
}
