// The backend without a display: peers that record what they were told, a drawing recorder,
// scripted services and a virtual clock. It is the default backend, and the one tests drive.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/backend.h"
#include "platform/kit/line_list_box.h"

namespace kit {

class HeadlessPeer : public Peer {
 public:
  explicit HeadlessPeer(UI_WINDOW_OBJECT& object);
  ~HeadlessPeer() override;

  void Sync(std::uint32_t changes) override;
  void Redisplay() override;
  std::intptr_t DefaultProcessing(const KitEvent& event) override;
  void SetFocus() override;
  void Show(ShowCommand command) override;
  void Activate() override;
  void Move(const Region& region) override;
  Region WindowRect() const override;
  Region ClientRect() const override;
  Point ClientToScreen(Point point) const override;
  void Invalidate(bool erase) override;
  void Enable(bool enabled) override;
  NativeWindow MdiClient() const override;
  void ArrangeMdi(std::uint32_t message) override;

  // What tests look at.
  UI_WINDOW_OBJECT& object;
  std::uint32_t syncedChanges = 0;     // every Change bit ever synced
  int syncCount = 0;
  int redisplayCount = 0;
  int invalidateCount = 0;
  bool enabled = true;
  ShowCommand shown = ShowCommand::Show;
  int activations = 0;                 // native activations asked for
  std::vector<std::uint32_t> replayed;  // messages of the raw events default-processed
  std::vector<std::uint32_t> mdiArranged;
};

// One recorded drawing call, written as text: "line 0 0 10 0 fg=0 w=1", "text 5 6 \"50%\" ...".
struct DrawCall {
  NativeWindow window = 0;
  std::string call;
};

class RecordingDisplay : public Display {
 public:
  bool Installed() const override { return installed; }
  int ScreenWidth() const override { return 1280; }
  int ScreenHeight() const override { return 1024; }
  // 8 pixels a character, 16 a line.
  int TextWidth(std::string_view text, int font) const override;
  int TextHeight(std::string_view text, int font) const override;
  void BeginDraw(NativeWindow window, const Region& clip) override;
  void EndDraw(NativeWindow window) override;
  void Line(NativeWindow window, int x1, int y1, int x2, int y2, const Palette& palette, int width) override;
  void Rectangle(NativeWindow window, const Region& region, const Palette& palette, int lineWidth,
                 bool fill) override;
  void Text(NativeWindow window, int x, int y, std::string_view text, const Palette& palette, bool fill,
            bool exclusiveOr, int font) override;
  void Bitmap(NativeWindow window, int x, int y, const KitBitmap& bitmap) override;

  bool installed = true;
  std::vector<DrawCall> calls;
};

class RecordingDc : public Dc {
 public:
  RecordingDc(NativeWindow window, std::vector<DrawCall>& calls) : window_(window), calls_(calls) {}
  void FillRect(const Region& region, Rgb color) override;
  void HatchRect(const Region& region, int hatchStyle, Rgb color) override;
  void Line(int x1, int y1, int x2, int y2, Rgb color, int width) override;
  void SetFont(const FontSpec& font) override;
  void TextOut(int x, int y, std::string_view text, Rgb color, bool opaque, Rgb background) override;
  void DrawText(const Region& region, std::string_view text, std::uint32_t format, Rgb color) override;
  int TextExtent(std::string_view text) const override;
  int TextHeight() const override;
  void DrawResource(int x, int y, std::string_view resource, int maxWidth, int maxHeight) override;

 private:
  void Record(std::string call);
  NativeWindow window_;
  std::vector<DrawCall>& calls_;
  FontSpec font_;
};

// Services that record their calls and answer from scripts (first in, first out; defaults
// when a script is empty: OK/Cancel boxes answer Ok, file dialogs cancel, prints cancel,
// popup menus choose nothing).
class ScriptedServices : public MessageBoxService,
                         public FileDialogService,
                         public PrintService,
                         public HelpService,
                         public SoundService,
                         public CursorService,
                         public PopupMenuService,
                         public ProfileService,
                         public ResourceService {
 public:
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
  bool LeftButtonDown() const override { return leftButtonDown; }
  std::uint32_t Track(NativeWindow owner, Point screen, const std::vector<PopupEntry>& entries) override;
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) override;
  const KitBitmap* ProgramBitmap(std::string_view resource) override;

  // Scripts.
  std::deque<MessageAnswer> messageAnswers;
  std::deque<std::string> fileDialogPaths;     // an empty string cancels
  std::deque<std::uint32_t> popupCommands;
  bool printAccepted = false;                  // false: the print dialog is cancelled
  bool printRefusesDocument = false;           // the printer refuses to start the document
  int printRefusesPage = -1;                   // the printer refuses the page of that number
  bool printOutputFails = false;               // the document's output cannot be written at its end
  std::function<void()> whilePrinting;         // called as each page starts
  std::map<std::string, std::string> profile;  // "section/key" -> value
  std::map<std::string, KitBitmap> programBitmaps;
  Point cursorPosition;
  bool leftButtonDown = false;
  // How long (virtual milliseconds) every box, popup menu, file or print dialog stays open. A
  // native modal loop runs meanwhile: the kit's keep-alive, the input queued with QueueInput,
  // and the virtual clock moving on to each timer that falls due.
  std::int64_t modalOpenMs = 0;
  // Called inside every box, popup menu and file dialog while it is open, after that time:
  // what the console runs meanwhile.
  std::function<void()> whileOpen;

  // Records.
  std::vector<MessageBoxRequest> messageBoxes;
  std::vector<FileDialogRequest> fileDialogs;
  struct HelpCall {
    NativeWindow owner;
    std::string file;
    int command;
    std::uint32_t context;
  };
  std::vector<HelpCall> helpCalls;
  std::vector<std::string> sounds;
  std::vector<CursorShape> cursors;
  std::map<NativeWindow, CursorShape> classCursors;
  NativeWindow capture = 0;
  std::vector<std::vector<PopupEntry>> popups;
  // Every page printed: the lines (y, text) of each page, in order.
  std::vector<std::vector<std::pair<int, std::string>>> printedPages;
  std::string printedDocument;
  bool printAborted = false;

 private:
  void HoldOpen();
  void RunOpen();
};

class HeadlessListBox : public LineListBox {
 public:
  HeadlessListBox(NativeWindow handle, int controlId, NativeWindow owner, const Region& region)
      : LineListBox(handle, controlId), owner_(owner), region_(region) {}
  void Move(const Region& region) override { region_ = region; }
  // The region moved to the screen by the owner's place (as its peer reports it).
  Region WindowRect() const override;
  void Scroll(int dx) override { scrolled_ += dx; }
  void Invalidate() override {}

  const Region& GetRegion() const { return region_; }
  int Scrolled() const { return scrolled_; }

 private:
  int LineWidth() const override { return region_.Width(); }

  NativeWindow owner_;
  Region region_;
  int scrolled_ = 0;
};

class HeadlessScrollBar : public NativeScrollBar {
 public:
  HeadlessScrollBar(NativeWindow handle, int controlId, const Region& region)
      : handle_(handle), controlId_(controlId), region_(region) {}
  NativeWindow Handle() const override { return handle_; }
  int ControlId() const override { return controlId_; }
  void Move(const Region& region) override { region_ = region; }
  void Show(bool shown) override { shown_ = shown; }
  bool Shown() const override { return shown_; }
  void SetRange(int minimum, int maximum) override;
  int RangeEnd() const override { return maximum_; }
  void SetPosition(int position) override;
  int Position() const override { return position_; }

  const Region& GetRegion() const { return region_; }

 private:
  NativeWindow handle_;
  int controlId_;
  Region region_;
  bool shown_ = true;
  int minimum_ = 0;
  int maximum_ = 0;
  int position_ = 0;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  void Attach(EventManager* events) override { events_ = events; }
  std::unique_ptr<Peer> CreatePeer(UI_WINDOW_OBJECT& object) override;
  std::int64_t NowMs() const override { return nowMs_; }
  // Delivers the queued native input (QueueInput) to the event manager.
  void ProcessInput() override;
  // Advances the virtual clock by the timeout (delivering queued input first); an infinite
  // wait with no input queued answers false.
  bool WaitForInput(std::int64_t timeoutMs) override;
  Display& GetDisplay() override { return display; }
  std::unique_ptr<Dc> GetDc(NativeWindow window) override;
  Services& GetServices() override { return services_; }
  std::unique_ptr<NativeListBox> CreateListBox(UI_WINDOW_OBJECT& owner, int controlId,
                                               const Region& region) override;
  std::unique_ptr<NativeScrollBar> CreateScrollBar(UI_WINDOW_OBJECT& owner, int controlId,
                                                   const Region& region) override;
  int ScrollBarWidth() const override { return 16; }
  int ScrollBarHeight() const override { return 16; }

  // Test controls.
  void AdvanceMs(std::int64_t ms) { nowMs_ += ms; }
  void SetNowMs(std::int64_t ms) { nowMs_ = ms; }
  void QueueInput(const KitEvent& event) { pendingInput_.push_back(event); }
  EventManager* Attached() const { return events_; }

  RecordingDisplay display;
  ScriptedServices services;
  NativeWindow focus = 0;  // the object that last took the keyboard focus
  std::vector<DrawCall>& dcCalls() { return dcCalls_; }

 private:
  EventManager* events_ = nullptr;
  std::int64_t nowMs_ = 0;
  std::deque<KitEvent> pendingInput_;
  std::vector<DrawCall> dcCalls_;
  Services services_;
};

// Installs a fresh headless backend and answers it (owned by the kit).
HeadlessBackend& InstallHeadlessBackend();

}  // namespace kit
