/*
 * Implements a backend for tests with no window system. Peers count syncs, redisplays and
 * activations and keep the state they are given; display and DC calls are each saved as one line
 * of text tagged with their window. The scripted services answer message boxes, file dialogs,
 * popup menus and print jobs from queues that a test fills. While a box is open, HoldOpen calls
 * the event manager's KeepAlive like a native modal loop would. The clock moves forward only when
 * WaitForInput advances it by the requested timeout, so timers fall due at once and tests are not
 * slowed by real waiting.
 */
#include "platform/kit/headless_backend.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <sstream>

#include "platform/kit/event_manager.h"
#include "platform/kit/window.h"
#include "platform/kit/window_lifetime.h"
#include "platform/kit/window_manager.h"
#include "platform/kit/window_object.h"

namespace kit {

namespace {

// These helpers render values as fixed text so that tests can compare recorded calls as plain
// strings.
std::string PaletteText(const Palette& palette) {
  std::ostringstream out;
  out << "fg=" << palette.foreground << " bg=" << palette.background << " pattern=" << palette.fillPattern;
  return out.str();
}

std::string RgbText(Rgb color) {
  char text[8];
  // Two upper-case hex digits per channel; for example red 255, green 0, blue 16 gives "FF0010".
  // The 8-byte buffer holds the six digits and the terminator.
  std::snprintf(text, sizeof text, "%02X%02X%02X", color.red, color.green, color.blue);
  return text;
}

std::string RegionText(const Region& region) {
  std::ostringstream out;
  out << region.left << ' ' << region.top << ' ' << region.right << ' ' << region.bottom;
  return out.str();
}

}  // namespace

// --- HeadlessPeer ---

HeadlessPeer::HeadlessPeer(UI_WINDOW_OBJECT& owner) : object(owner) {}
HeadlessPeer::~HeadlessPeer() = default;

void HeadlessPeer::Sync(std::uint32_t changes) {
  // Change bits accumulate across calls, and syncCount counts the calls. enabled is read again
  // from Selectable only when a call carries CHANGE_FLAGS.
  syncedChanges |= changes;
  ++syncCount;
  if ((changes & CHANGE_FLAGS) != 0) enabled = object.Selectable();
}

void HeadlessPeer::Redisplay() {
  ++redisplayCount;
  // Owner-drawn objects draw through DrawItem here, so their drawing shows up in the recorded
  // calls.
  if (object.HasStatus(WOS_OWNERDRAW)) object.DrawItem(KitEvent(S_REDISPLAY), S_REDISPLAY);
}

std::intptr_t HeadlessPeer::DefaultProcessing(const KitEvent& event) {
  // Saves the message code that was handed back for default handling and answers 0 for every
  // message.
  replayed.push_back(event.message.message);
  return 0;
}

void HeadlessPeer::SetFocus() {
  // Focus is only recorded when the installed backend is a HeadlessBackend; with any other backend
  // the call does nothing.
  if (auto* backend = dynamic_cast<HeadlessBackend*>(&CurrentBackend())) backend->focus = object.Handle();
}

void HeadlessPeer::Show(ShowCommand command) { shown = command; }
void HeadlessPeer::Activate() {
  shown = ShowCommand::Show;
  ++activations;
}
void HeadlessPeer::Move(const Region& region) { object.SetRegion(region); }

Region HeadlessPeer::WindowRect() const {
  Region rect = object.GetRegion();
  // Adds each ancestor's left and top to reach screen coordinates. For example, a region of
  // 10,5,29,14 in a parent at left 100, top 50, inside a root at 0,0, gives 110,55,129,64.
  for (UI_WINDOW_OBJECT* parent = object.Parent(); parent != nullptr; parent = parent->Parent()) {
    rect.left += parent->GetRegion().left;
    rect.right += parent->GetRegion().left;
    rect.top += parent->GetRegion().top;
    rect.bottom += parent->GetRegion().top;
  }
  return rect;
}

Region HeadlessPeer::ClientRect() const {
  const Region& region = object.GetRegion();
  // Client coordinates start at 0,0 and end at Width() - 1 and Height() - 1, so right and bottom
  // are inclusive like the other regions.
  return Region{0, 0, region.Width() - 1, region.Height() - 1};
}

Point HeadlessPeer::ClientToScreen(Point point) const {
  const Region rect = WindowRect();
  // There is no border, so the client origin is the window rect's top-left corner.
  return Point{point.x + rect.left, point.y + rect.top};
}

void HeadlessPeer::Invalidate(bool) { ++invalidateCount; }
void HeadlessPeer::Enable(bool enable) { enabled = enable; }

NativeWindow HeadlessPeer::MdiClient() const {
  // A window whose class flags carry WNF_MDI_HOST serves as its own MDI client; any other window
  // answers handle 0.
  return (object.ClassFlags() & WNF_MDI_HOST) != 0 ? object.Handle() : NativeWindow{0};
}

void HeadlessPeer::ArrangeMdi(std::uint32_t message) { mdiArranged.push_back(message); }

// --- RecordingDisplay ---

int RecordingDisplay::TextWidth(std::string_view text, int) const { return 8 * static_cast<int>(text.size()); }
// Every line is 16 high whatever the font. Together with the 8-per-character width, this puts text
// on a fixed grid that tests can predict.
int RecordingDisplay::TextHeight(std::string_view, int) const { return 16; }

void RecordingDisplay::BeginDraw(NativeWindow window, const Region& clip) {
  calls.push_back({window, "begin " + RegionText(clip)});
}

void RecordingDisplay::EndDraw(NativeWindow window) { calls.push_back({window, "end"}); }

void RecordingDisplay::Line(NativeWindow window, int x1, int y1, int x2, int y2, const Palette& palette, int width) {
  std::ostringstream out;
  out << "line " << x1 << ' ' << y1 << ' ' << x2 << ' ' << y2 << ' ' << PaletteText(palette) << " w=" << width;
  calls.push_back({window, out.str()});
}

void RecordingDisplay::Rectangle(NativeWindow window, const Region& region, const Palette& palette, int lineWidth,
                                 bool fill) {
  std::ostringstream out;
  out << "rectangle " << RegionText(region) << ' ' << PaletteText(palette) << " w=" << lineWidth
      << (fill ? " fill" : "");
  calls.push_back({window, out.str()});
}

void RecordingDisplay::Text(NativeWindow window, int x, int y, std::string_view text, const Palette& palette,
                            bool fill, bool exclusiveOr, int font) {
  std::ostringstream out;
  out << "text " << x << ' ' << y << " \"" << text << "\" " << PaletteText(palette) << (fill ? " fill" : "")
      << (exclusiveOr ? " xor" : "") << " font=" << font;
  calls.push_back({window, out.str()});
}

void RecordingDisplay::Bitmap(NativeWindow window, int x, int y, const KitBitmap& bitmap) {
  std::ostringstream out;
  out << "bitmap " << x << ' ' << y << ' ' << bitmap.width << 'x' << bitmap.height;
  calls.push_back({window, out.str()});
}

// --- RecordingDc ---

void RecordingDc::Record(std::string call) { calls_.push_back({window_, std::move(call)}); }

void RecordingDc::FillRect(const Region& region, Rgb color) {
  Record("fill " + RegionText(region) + " " + RgbText(color));
}

void RecordingDc::HatchRect(const Region& region, int hatchStyle, Rgb color) {
  Record("hatch " + RegionText(region) + " style=" + std::to_string(hatchStyle) + " " + RgbText(color));
}

void RecordingDc::Line(int x1, int y1, int x2, int y2, Rgb color, int width) {
  std::ostringstream out;
  out << "line " << x1 << ' ' << y1 << ' ' << x2 << ' ' << y2 << ' ' << RgbText(color) << " w=" << width;
  Record(out.str());
}

void RecordingDc::SetFont(const FontSpec& font) {
  // The font is kept so that TextExtent and TextHeight follow the most recent SetFont.
  font_ = font;
  std::ostringstream out;
  out << "font \"" << font.family << "\" " << font.height << ' ' << font.weight << (font.italic ? " italic" : "");
  Record(out.str());
}

void RecordingDc::TextOut(int x, int y, std::string_view text, Rgb color, bool opaque, Rgb background) {
  std::ostringstream out;
  out << "textout " << x << ' ' << y << " \"" << text << "\" " << RgbText(color);
  if (opaque) out << " on " << RgbText(background);
  Record(out.str());
}

void RecordingDc::DrawText(const Region& region, std::string_view text, std::uint32_t format, Rgb color) {
  std::ostringstream out;
  out << "drawtext " << RegionText(region) << " \"" << text << "\" format=" << format << ' ' << RgbText(color);
  Record(out.str());
}

int RecordingDc::TextExtent(std::string_view text) const {
  // Each character is (height * 3 + 2) / 5 wide. At height 16 that is 50 / 5 = 10, so "abc"
  // measures 30. A height of 0 or less falls back to 8 per character.
  return static_cast<int>(text.size()) * (font_.height > 0 ? (font_.height * 3 + 2) / 5 : 8);
}

int RecordingDc::TextHeight() const { return font_.height; }

void RecordingDc::DrawResource(int x, int y, std::string_view resource, int maxWidth, int maxHeight) {
  std::ostringstream out;
  out << "resource " << resource << ' ' << x << ' ' << y;
  // The size limit is recorded only when either one is positive.
  if (maxWidth > 0 || maxHeight > 0) out << " max " << maxWidth << 'x' << maxHeight;
  Record(out.str());
}

// --- ScriptedServices ---

namespace {

// Saves printed pages in the services as (y, text) lines. The fixed metrics of 20 per line and 200
// per page give 10 lines to a page.
class RecordingPrintJob : public PrintJob {
 public:
  explicit RecordingPrintJob(ScriptedServices& services) : services_(services) {}
  int LineHeight() const override { return 20; }
  int PageHeight() const override { return 200; }
  bool Collate() const override { return true; }
  int Copies() const override { return 1; }
  bool BeginDocument(std::string_view documentName, std::string_view) override {
    if (services_.printRefusesDocument) return false;
    services_.printedDocument.assign(documentName);
    return true;
  }
  bool StartPage() override {
    if (services_.whilePrinting) services_.whilePrinting();
    // The refusal comes after whilePrinting has run. It applies when the number of pages already
    // begun equals printRefusesPage; for example, 2 refuses the third page.
    if (static_cast<int>(services_.printedPages.size()) == services_.printRefusesPage) return false;
    services_.printedPages.emplace_back();
    return true;
  }
  void Line(int y, std::string_view text) override {
    // A line sent before any StartPage opens a page so that it is not lost.
    if (services_.printedPages.empty()) services_.printedPages.emplace_back();
    services_.printedPages.back().emplace_back(y, std::string(text));
  }
  void EndPage() override {}
  bool EndDocument() override { return !services_.printOutputFails; }
  void Abort() override { services_.printAborted = true; }
  bool AbortRequested() override { return false; }

 private:
  ScriptedServices& services_;
};

}  // namespace

// Acts as a native modal loop that stays open for modalOpenMs of backend time. On each pass it
// runs KeepAlive and then waits for the shorter of KeepAlive's answer and the time left; an answer
// of -1 means it waits out the rest. The current event manager is looked up on every pass.
void ScriptedServices::HoldOpen() {
  Backend& backend = CurrentBackend();
  const std::int64_t closes = backend.NowMs() + modalOpenMs;
  for (;;) {
    EventManager* events = EventManager::Current();
    const std::int64_t next = events != nullptr ? events->KeepAlive() : -1;
    const std::int64_t left = closes - backend.NowMs();
    // KeepAlive has run at least once before this check, so even a box that is already due to
    // close handles the messages that were waiting.
    if (left <= 0) return;
    backend.WaitForInput(next < 0 ? left : std::min(next, left));
  }
}

void ScriptedServices::RunOpen() {
  if (modalOpenMs > 0) HoldOpen();
  // whileOpen runs after the hold, while the box still counts as open for BoxScope.
  if (whileOpen) whileOpen();
}

MessageAnswer ScriptedServices::Show(const MessageBoxRequest& request) {
  messageBoxes.push_back(request);
  const BoxScope box(request.owner);
  RunOpen();
  // Without a scripted answer, YesNo boxes answer Yes and all others answer Ok.
  MessageAnswer answer = request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  if (!messageAnswers.empty()) {
    answer = messageAnswers.front();
    messageAnswers.pop_front();
  }
  // A scripted answer is used up even when the owner was destroyed while the box was open; in that
  // case the escape answer for the buttons is returned.
  return box.OwnerGone() ? EscapeAnswer(request.buttons) : answer;
}

bool ScriptedServices::Run(const FileDialogRequest& request, std::string& path) {
  fileDialogs.push_back(request);
  const BoxScope box(request.owner);
  RunOpen();
  // With no scripted path the dialog counts as cancelled. An empty scripted path is cancelled as
  // well, after it is consumed.
  if (fileDialogPaths.empty()) return false;
  const std::string chosen = fileDialogPaths.front();
  fileDialogPaths.pop_front();
  if (box.OwnerGone()) return false;
  path = chosen;
  return !path.empty();
}

std::unique_ptr<PrintJob> ScriptedServices::Begin(NativeWindow) {
  // Print setup has no BoxScope, so the owner is not checked. A refused print still holds the box
  // open first.
  if (modalOpenMs > 0) HoldOpen();
  if (!printAccepted) return nullptr;
  return std::make_unique<RecordingPrintJob>(*this);
}

bool ScriptedServices::Show(NativeWindow owner, std::string_view file, int command, std::uint32_t context) {
  helpCalls.push_back(HelpCall{owner, std::string(file), command, context});
  return true;
}

void ScriptedServices::PlaySync(std::string_view name) { sounds.emplace_back(name); }
void ScriptedServices::SetCursor(CursorShape shape) { cursors.push_back(shape); }
void ScriptedServices::SetClassCursor(NativeWindow window, CursorShape shape) { classCursors[window] = shape; }
void ScriptedServices::Capture(NativeWindow window) { capture = window; }
void ScriptedServices::Release() { capture = 0; }
NativeWindow ScriptedServices::Captured() const { return capture; }
Point ScriptedServices::CursorPosition() const { return cursorPosition; }

std::uint32_t ScriptedServices::Track(NativeWindow owner, Point, const std::vector<PopupEntry>& entries) {
  popups.push_back(entries);
  const BoxScope box(owner);
  RunOpen();
  if (popupCommands.empty()) return 0;
  const std::uint32_t command = popupCommands.front();
  popupCommands.pop_front();
  // 0 means no command: none was queued, or the owner was destroyed while the menu was open.
  return box.OwnerGone() ? 0 : command;
}

std::string ScriptedServices::GetString(std::string_view section, std::string_view key, std::string_view fallback) {
  // Profile entries are keyed as "section/key", for example "Options/Color".
  auto found = profile.find(std::string(section) + "/" + std::string(key));
  return found != profile.end() ? found->second : std::string(fallback);
}

const KitBitmap* ScriptedServices::ProgramBitmap(std::string_view resource) {
  auto found = programBitmaps.find(std::string(resource));
  return found != programBitmaps.end() ? &found->second : nullptr;
}

// --- HeadlessListBox ---


Region HeadlessListBox::WindowRect() const {
  Point origin{region_.left, region_.top};
  // The region is relative to the owner's client area and is mapped through the owner's peer.
  // Without an owner or peer, the region is used as is.
  if (UI_WINDOW_OBJECT* owner = UI_WINDOW_OBJECT::FromHandle(owner_); owner != nullptr && owner->GetPeer() != nullptr) {
    origin = owner->GetPeer()->ClientToScreen(origin);
  }
  return Region{origin.x, origin.y, origin.x + region_.Width() - 1, origin.y + region_.Height() - 1};
}

// --- HeadlessScrollBar ---

void HeadlessScrollBar::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  // A maximum below the minimum collapses the range to that minimum, and the position is clamped
  // again. For example, SetRange(10, 5) with position 3 leaves range 10..10 and position 10.
  maximum_ = maximum < minimum ? minimum : maximum;
  SetPosition(position_);
}

void HeadlessScrollBar::SetPosition(int position) {
  position_ = position < minimum_ ? minimum_ : position > maximum_ ? maximum_ : position;
}

// --- HeadlessBackend ---

HeadlessBackend::HeadlessBackend() : services_(ServicesOf(services)) {}

HeadlessBackend::~HeadlessBackend() = default;

std::unique_ptr<Peer> HeadlessBackend::CreatePeer(UI_WINDOW_OBJECT& object) {
  return std::make_unique<HeadlessPeer>(object);
}

void HeadlessBackend::ProcessInput() {
  // Scripted input is delivered in order. It stays pending while events_ is null.
  while (!pendingInput_.empty() && events_ != nullptr) {
    events_->Put(pendingInput_.front());
    pendingInput_.pop_front();
  }
}

bool HeadlessBackend::WaitForInput(std::int64_t timeoutMs) {
  // Pending input is delivered right away and the clock does not move.
  if (!pendingInput_.empty()) {
    ProcessInput();
    return true;
  }
  // A negative timeout with no input pending means nothing can arrive, so false is returned, which
  // lets Get return -1.
  if (timeoutMs < 0) return false;
  // The wait ends immediately, with simulated time moved forward: at 100 ms, a 50 ms timeout sets
  // the clock to 150, so the timer that set the timeout is now due.
  nowMs_ += timeoutMs;
  return true;
}

std::unique_ptr<Dc> HeadlessBackend::GetDc(NativeWindow window) {
  // Every DC writes to the same shared dcCalls_ list, and each entry is tagged with its window, so
  // drawing across windows keeps one order.
  return std::make_unique<RecordingDc>(window, dcCalls_);
}

namespace {
NativeWindow NextNativeHandle() {
  // One counter serves both list boxes and scroll bars, so their handles never repeat within a run
  // of the program.
  static NativeWindow nextHandle = 0x7F000000;
  return nextHandle++;
}
}  // namespace

std::unique_ptr<NativeListBox> HeadlessBackend::CreateListBox(UI_WINDOW_OBJECT& owner, int controlId,
                                                              const Region& region) {
  // The list box keeps its owner's handle so that WindowRect can find the owner's peer.
  return std::make_unique<HeadlessListBox>(NextNativeHandle(), controlId, owner.Handle(), region);
}

std::unique_ptr<NativeScrollBar> HeadlessBackend::CreateScrollBar(UI_WINDOW_OBJECT&, int controlId,
                                                                  const Region& region) {
  return std::make_unique<HeadlessScrollBar>(NextNativeHandle(), controlId, region);
}

}  // namespace kit
