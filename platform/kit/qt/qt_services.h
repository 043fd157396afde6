// The platform services on Qt: message boxes, open and save dialogs, printing, help, sound,
// cursors and mouse capture, popup menus, profile settings and the program's bitmaps.
#pragma once

#include <QMessageBox>
#include <map>
#include <memory>
#include <string>

#include "platform/kit/services.h"

class QObject;
class QWidget;

namespace kit::qt {

class HelpViewer;
class QtBackend;

// A box (message box, dialog, menu) never belongs to its owner's widget, which may go while
// the box is open (the console goes on meanwhile) and would take the box with it: it is a
// window of its own, shown over the owner's window as its transient window.
void ShowOver(QWidget& box, QWidget* owner);
// The message box a request shows, built but not run (the service runs it; screenshots grab it).
std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request, QWidget* owner);
// The answer of a box closed with `pressed` (a standard button, or none for Escape/close box).
MessageAnswer AnswerOf(const MessageBoxRequest& request, int pressed);

class QtServices : public MessageBoxService,
                   public FileDialogService,
                   public PrintService,
                   public HelpService,
                   public SoundService,
                   public CursorService,
                   public PopupMenuService,
                   public ProfileService,
                   public ResourceService {
 public:
  explicit QtServices(QtBackend& backend);
  ~QtServices() override;

  MessageAnswer Show(const MessageBoxRequest& request) override;
  bool Run(const FileDialogRequest& request, std::string& path) override;
  std::unique_ptr<PrintJob> Begin(NativeWindow owner) override;
  bool Show(NativeWindow owner, std::string_view file, int command, std::uint32_t context) override;
  void PlaySync(std::string_view name) override;
  void SetCursor(CursorShape shape) override;
  void SetClassCursor(NativeWindow window, CursorShape shape) override;
  void Capture(NativeWindow window) override;
  void Release() override;
  NativeWindow Captured() const override;
  Point CursorPosition() const override;
  bool LeftButtonDown() const override;
  std::uint32_t Track(NativeWindow owner, Point screen, const std::vector<PopupEntry>& entries) override;
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) override;
  ProfileFault LastFault() const override { return profileFault_; }
  const KitBitmap* ProgramBitmap(std::string_view resource) override;

  // Where help files (raid.hlp, raid2.hlp), sounds and program bitmaps are looked for:
  // the program's directory unless set.
  void SetResourceDirectory(const std::string& directory) { resourceDirectory_ = directory; }
  std::string ResourceDirectory() const;
  // The program's bitmaps by number or name ("103", "configwiz"); files <name>.png in the
  // resource directory are found too.
  void AddProgramBitmap(const std::string& name, KitBitmap bitmap) { bitmaps_[name] = std::move(bitmap); }
  // The profile file (win.ini form: [section] and key=value lines); none: only the defaults.
  void SetProfileFile(const std::string& path) { profileFile_ = path; }
  // Printing without the print dialog, into a PDF file (unattended runs and tests).
  void SetPrintToFile(const std::string& path) { printFile_ = path; }
  HelpViewer* Help() const { return help_.get(); }

 private:
  QWidget* OwnerWidget(NativeWindow owner) const;

  QtBackend& backend_;
  std::unique_ptr<HelpViewer> help_;
  std::map<std::string, KitBitmap> bitmaps_;
  std::string resourceDirectory_;
  std::string profileFile_;
  ProfileFault profileFault_;
  std::string printFile_;
  bool overrideCursor_ = false;
  std::unique_ptr<QObject> fileModels_;  // the file dialogs' and completers' pictures
};

}  // namespace kit::qt
