// The platform calls the console makes beside its window objects: message boxes, file
// dialogs, printing, help, sound, cursors and mouse capture, popup menus, profile settings
// and program resources. Each is an interface; a backend supplies all of them (Backend::
// GetServices), the headless backend records the calls and answers from a script.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/bitmap.h"
#include "platform/kit/types.h"

namespace kit {

// --- Message boxes. ---
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageIcon { None, Exclamation, Question, Stop, Information };
enum class MessageModality { Task, System };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
  NativeWindow owner = 0;  // 0 = no owner
  std::string text;        // lines separated by '\n'
  std::string caption;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
  MessageModality modality = MessageModality::Task;
  int defaultButton = 0;   // 0 = the first button, 1 = the second
  // A box shown while no window takes the session notices (before the first window, as a
  // program's last word): the end of the session closes it with its EscapeAnswer, so that
  // the program ends its own way rather than by the signal.
  bool closedBySessionEnd = false;
};

// What a box answers when it is closed without a button (Escape, its close box), and when the
// window it belongs to went while it was open.
inline MessageAnswer EscapeAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel: return MessageAnswer::Cancel;
    case MessageButtons::YesNo: return MessageAnswer::No;
    case MessageButtons::Ok: break;
  }
  return MessageAnswer::Ok;
}

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Runs the box modally; closing it with Escape or its close box answers EscapeAnswer, and
  // so does a box whose owner (without one: the window whose event is being handled) went
  // while it was open (BoxScope).
  virtual MessageAnswer Show(const MessageBoxRequest& request) = 0;
};

// --- Open and save dialogs. ---
struct FileDialogRequest {
  NativeWindow owner = 0;
  bool save = false;
  std::string title;
  // Pairs of description and pattern separated by '|': "Configuration (*.cfg)|*.cfg|All files|*.*".
  std::string filter;
  int filterIndex = 1;
  std::string proposedName;      // a blank shows an empty field
  std::string defaultExtension;  // without the dot
  bool overwritePrompt = false;
  bool fileMustExist = false;
};

class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  // True with the chosen full path; false when cancelled, or when its owner went meanwhile.
  virtual bool Run(const FileDialogRequest& request, std::string& path) = 0;
};

// --- Printing: a page sink behind a print dialog. ---
class PrintJob {
 public:
  virtual ~PrintJob() = default;
  virtual int LineHeight() const = 0;     // character height plus leading, device units
  virtual int PageHeight() const = 0;     // device units
  virtual bool Collate() const = 0;
  virtual int Copies() const = 0;
  // Shows the "Sending <title> to print spooler." box with its Cancel button and starts the
  // document; false when the printer refused it (the box is gone again, nothing printed).
  virtual bool BeginDocument(std::string_view documentName, std::string_view title) = 0;
  // False when the printer refused the page.
  virtual bool StartPage() = 0;
  virtual void Line(int y, std::string_view text) = 0;
  virtual void EndPage() = 0;
  // Ends the document; false when its output could not be written whole (a full disk, a
  // file that takes no data).
  virtual bool EndDocument() = 0;
  virtual void Abort() = 0;
  // Pending native input is processed here between pages; true once the user chose Cancel.
  virtual bool AbortRequested() = 0;
};

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Runs the print dialog; null when the user cancelled it (nothing is printed).
  virtual std::unique_ptr<PrintJob> Begin(NativeWindow owner) = 0;
};

// --- Help by context number. ---
inline constexpr int HELP_CONTEXT = 1;
inline constexpr int HELP_QUIT = 2;
inline constexpr int HELP_CONTENTS = 3;

class HelpService {
 public:
  virtual ~HelpService() = default;
  // file: "raid.hlp", "raid2.hlp"; command: HELP_*; context: the topic for HELP_CONTEXT.
  virtual bool Show(NativeWindow owner, std::string_view file, int command, std::uint32_t context) = 0;
};

// --- Sound. ---
class SoundService {
 public:
  virtual ~SoundService() = default;
  // Plays a short sound file once and returns when it ended (a beep when it cannot).
  virtual void PlaySync(std::string_view name) = 0;
};

// --- Cursors and mouse capture. ---
enum class CursorShape { Arrow, Wait, No, OneDrive, SeveralDrives, None };

class CursorService {
 public:
  virtual ~CursorService() = default;
  virtual void SetCursor(CursorShape shape) = 0;
  // The cursor a window shows when nothing else is set (None: the window sets none itself).
  virtual void SetClassCursor(NativeWindow window, CursorShape shape) = 0;
  virtual void Capture(NativeWindow window) = 0;
  virtual void Release() = 0;
  virtual NativeWindow Captured() const = 0;
  virtual Point CursorPosition() const = 0;  // screen coordinates
  // Whether the left mouse button is held down now (a drag that finds it up has ended).
  virtual bool LeftButtonDown() const = 0;
};

// --- Popup menus built from data. ---
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_DISABLED = 0x0002;
inline constexpr std::uint32_t MF_POPUP = 0x0010;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;

struct PopupEntry {
  std::uint32_t flags = 0;   // MF_*
  std::uint32_t command = 0; // the code the entry posts (WM_COMMAND wParam)
  std::string text;
  std::vector<PopupEntry> submenu;  // for MF_POPUP
};

class PopupMenuService {
 public:
  virtual ~PopupMenuService() = default;
  // Shows the menu at a screen point; answers the chosen command, 0 when none was chosen or
  // its owner went meanwhile.
  // The caller puts the command as a raw WM_COMMAND for its window.
  virtual std::uint32_t Track(NativeWindow owner, Point screen, const std::vector<PopupEntry>& entries) = 0;
};

// --- Profile settings (GetProfileString). ---
// The profile file that the last GetString could not read (something else than a file stands
// there, or a huge one): its name and the errno; error 0 when it was read or is missing.
struct ProfileFault {
  std::string file;
  int error = 0;
};

class ProfileService {
 public:
  virtual ~ProfileService() = default;
  // The key's value; `fallback` when the profile file, its section or the key is missing, or
  // when the file cannot be read (LastFault says why).
  virtual std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) = 0;
  virtual ProfileFault LastFault() const { return {}; }
};

// --- Program resources: bitmaps by number ("103") or name ("configwiz"). ---
class ResourceService {
 public:
  virtual ~ResourceService() = default;
  // Null when the program has no such bitmap.
  virtual const KitBitmap* ProgramBitmap(std::string_view resource) = 0;
};

// The set a backend supplies.
struct Services {
  MessageBoxService* messageBox = nullptr;
  FileDialogService* fileDialog = nullptr;
  PrintService* print = nullptr;
  HelpService* help = nullptr;
  SoundService* sound = nullptr;
  CursorService* cursor = nullptr;
  PopupMenuService* popupMenu = nullptr;
  ProfileService* profile = nullptr;
  ResourceService* resources = nullptr;
};

// The set of a backend whose one object supplies every service.
template <class AllServices>
Services ServicesOf(AllServices& all) {
  return Services{&all, &all, &all, &all, &all, &all, &all, &all, &all};
}

}  // namespace kit
