// ServerList::AskPassword: the password check, and the password window after each refusal.
#include <cstring>
#include <memory>

#include "console/access/engine_globals.h"
#include "adapter/password_file.h"
#include "adapter/password_record.h"
#include "console/access/ntrc/sessions.h"
#include "console/access/request_queue.h"
#include "console/ui/busy_wait.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/server_list.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_codes.h"
#include "platform/kit/format.h"
#include "platform/kit/services.h"
#include "platform/kit/window.h"

namespace {

// Request code of the password check; the record is its data and the access mode its parameter.
constexpr int kCheckPassword = 79;
constexpr int kPasswordFileFault = 895;
constexpr char kRaidpassFileName[] = "raidpass.val";

// The record's password field: the text scrambled, NUL-terminated, the rest zero.
void set_password(PasswordRecord& record, const char* password) {
  // Zeroing first and copying at most size − 1 bytes keeps the field terminated; a null password
  // leaves it all zero before scrambling.
  std::memset(record.password, 0, sizeof record.password);
  if (password != nullptr) std::strncpy(record.password, password, sizeof record.password - 1);
  scramble_password(record.password);
}

}  // namespace

bool ServerList::AskPassword(int index, const char* password) {
  PasswordRecord record{};
  std::strncpy(record.user, PASSWORD_USER_NAME, sizeof record.user - 1);
  set_password(record, password);
  // Busy is read once: while busy the window manager swallows input, so each refusal ends the busy
  // state before the box or window and begins it again afterwards.
  const bool busy = TheWindowManager->Busy();
  for (;;) {
    // A fresh block each pass starts pending again; any non-zero result of the wait counts as a
    // refusal.
    RequestBlock block;
    block.data = &record;
    block.status = REQUEST_PENDING;
    const int refused = run_command_wait(&block, kCheckPassword, *TheRequestQueue, AccessMode,
                                         store_request_status, 0);
    if (refused == 0) {
      // Every way out clears the record, so the scrambled password does not stay on the stack.
      std::memset(&record, 0, sizeof record);
      return true;
    }
    if (busy) end_busy(TheEventManager, TheWindowManager);
    // This machine's password file that stands there unusable refuses every password: that is
    // said, and no password is asked for again.
    if (const std::string fault = local_ ? RaidpassFault(LastPasswordFileState()) : ""; !fault.empty()) {
      const std::string text = kit::Sprintf(TheWindowManager->String(kPasswordFileFault), {kRaidpassFileName, fault});
      message_box_text(TheWindowManager, nullptr, 2, ANSWER_OK, 0, text.c_str());
      std::memset(&record, 0, sizeof record);
      if (busy) begin_busy(TheEventManager, TheWindowManager);
      return false;
    }
    // On each refusal a new password window showing the server's name is added centred and waited
    // on until OK or Cancel.
    auto window = std::make_unique<kit::UIW_WINDOW>("PASSWD_WINDOW");
    if (kit::UI_WINDOW_OBJECT* server = window->Find("PRM_SERVER")) server->SetText(entries_[index].name);
    apply_prompt_palettes(window.get());
    TheWindowManager->Center(window.get());
    TheWindowManager->Add(window.get());
    int answer = wait_for_events(window.get(), {ANSWER_OK, ANSWER_CANCEL});
    // F1 is help here, as in the selection window: the window stays.
    for (; answer == kit::L_HELP; answer = wait_for_events(window.get(), {ANSWER_OK, ANSWER_CANCEL})) {
      if (kit::HelpService* help = kit::CurrentBackend().GetServices().help) {
        help->Show(TheWindowManager->OwnerHandle(), SELECTION_HELP_FILE, kit::HELP_CONTEXT, SELECTION_HELP_CONTEXT);
      }
    }
    if (answer == ANSWER_OK) {
      const kit::UI_WINDOW_OBJECT* field = window->Find("STR_PASSWD");
      // A missing field gives an empty password, which the next pass sends like any other.
      set_password(record, field != nullptr ? field->Text().c_str() : "");
    }
    // A window that already left the manager is not subtracted again; it is destroyed only after
    // subtraction.
    if (answer != kit::S_WINDOW_LEFT) TheWindowManager->Subtract(window.get());
    window.reset();
    if (busy) begin_busy(TheEventManager, TheWindowManager);
    // Cancel, or a window taken out, ends the check as refused; OK loops back and sends the new
    // password.
    if (answer != ANSWER_OK) {
      std::memset(&record, 0, sizeof record);
      return false;
    }
  }
}
