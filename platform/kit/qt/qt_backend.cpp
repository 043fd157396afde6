#include "platform/kit/qt/qt_backend.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEventLoop>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/kit/event_manager.h"
#include "platform/kit/qt/qt_display.h"
#include "platform/kit/qt/qt_input.h"
#include "platform/kit/qt/qt_keyboard_return.h"
#include "platform/kit/qt/qt_list_box.h"
#include "platform/kit/qt/qt_modal_wait.h"
#include "platform/kit/qt/qt_peer.h"
#include "platform/kit/qt/qt_scroll_bar.h"
#include "platform/kit/qt/qt_services.h"
#include "platform/kit/qt/qt_session.h"

namespace kit::qt {

QtBackend::QtBackend()
    : display_(std::make_unique<QtDisplay>()),
      serviceImpl_(std::make_unique<QtServices>(*this)),
      input_(std::make_unique<InputBridge>(*this)),
      wake_(new QTimer(QCoreApplication::instance())),
      keyboardReturn_(new KeyboardReturn) {
  clock_.start();
  // Precise: a coarse timer may fire before the event manager's timer is due, and the early
  // wake-up is followed by another wait for the rest.
  wake_->setTimerType(Qt::PreciseTimer);
  QObject::connect(wake_, &QTimer::timeout, wake_, [this] { WakeTicked(); });
  services_ = ServicesOf(*serviceImpl_);
  QtServices* services = serviceImpl_.get();
  display_->SetResourceLookup([services](std::string_view name) { return services->ProgramBitmap(name); });
}

QtBackend::~QtBackend() {
  delete wake_.data();
  delete keyboardReturn_.data();
}

void QtBackend::KeyboardAsked() {
  if (keyboardReturn_ != nullptr) keyboardReturn_->Asked();
}

void QtBackend::GiveKeyboardBack() {
  if (keyboardReturn_ != nullptr) keyboardReturn_->GiveBackNow();
}

std::unique_ptr<Peer> QtBackend::CreatePeer(UI_WINDOW_OBJECT& object) { return CreateQtPeer(*this, object); }

void QtBackend::ProcessInput() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Widgets of closed windows whose deletion had to wait.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool QtBackend::WaitForInput(std::int64_t timeoutMs) {
  if (timeoutMs == 0) {
    ProcessInput();
    return true;
  }
  WakeAfter(timeoutMs);
  const bool outerWait = waiting_;
  waiting_ = true;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  waiting_ = outerWait;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

namespace {

// Takes every input event the application is given, while it exists.
class InputDrop : public QObject {
 public:
  InputDrop() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDrop() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputDrop(const InputDrop&) = delete;
  InputDrop& operator=(const InputDrop&) = delete;

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      // A key's shortcut (Alt and a menu's letter) is sent before, and apart from, the key.
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        return true;
      default:
        return false;
    }
  }
};

// How long the event loop runs at the end of a wait to take in the input still on its way.
constexpr int kDrainMs = 50;
// How long the end of a wait waits for its mark at the most: the X server answers at once.
constexpr int kMarkGuardMs = 2000;

// Ends `loop` when the property change that marks the wait's end comes back from the X server:
// the server sends a client its events in order, so all input given before the mark has come
// in by then, whatever the load kept this process from reading meanwhile.
class MarkSeen : public QAbstractNativeEventFilter {
 public:
  MarkSeen(xcb_atom_t mark, QEventLoop& loop) : mark_(mark), loop_(loop) { qApp->installNativeEventFilter(this); }
  ~MarkSeen() override { qApp->removeNativeEventFilter(this); }
  MarkSeen(const MarkSeen&) = delete;
  MarkSeen& operator=(const MarkSeen&) = delete;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
        reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == mark_) {
      loop_.quit();
    }
    return false;
  }

 private:
  xcb_atom_t mark_;
  QEventLoop& loop_;
};

// A window of this process that the X server tells of its property changes (every shown one).
xcb_window_t marked_window() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->handle() != nullptr && window->isVisible()) return static_cast<xcb_window_t>(window->winId());
  }
  return XCB_NONE;
}

// Runs the loop until the X server has sent every event of input given before now: a property
// of one of this process's windows is touched (appending nothing changes nothing) and its
// notice awaited.
void TakeInInputGivenUntilNow(xcb_connection_t* connection) {
  const xcb_window_t window = marked_window();
  if (window == XCB_NONE) return;
  static constexpr char kMarkName[] = "RAIDSUITE_INPUT_MARK";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kMarkName - 1, kMarkName), nullptr);
  if (atom == nullptr) return;
  QEventLoop marked;
  const MarkSeen seen(atom->atom, marked);
  QTimer::singleShot(kMarkGuardMs, &marked, &QEventLoop::quit);
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, atom->atom, XCB_ATOM_STRING, 8, 0, nullptr);
  std::free(atom);
  xcb_flush(connection);
  marked.exec();
}

}  // namespace

void QtBackend::PaintWhileWaiting() {
  {
    // Input is taken and dropped as it comes: input held back for later would reach the windows
    // once the loop runs again, whatever a drop at the wait's end found.
    const InputDrop drop;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // What was drawn, and a window shown or hidden, reaches the window system now: the event
  // loop, which would send it before it blocks, does not run meanwhile.
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) xcb_flush(x11->connection());
}

void QtBackend::DropInputGivenWhileWaiting() {
  const InputDrop drop;
  // Every event of input given before now has come in once the wait's mark has; the loop
  // delivers the last of them a pass or two later: a short run of the loop drops all of them.
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
    TakeInInputGivenUntilNow(x11->connection());
  }
  QEventLoop drain;
  QTimer::singleShot(kDrainMs, &drain, &QEventLoop::quit);
  drain.exec();
}

void QtBackend::WakeAfter(std::int64_t timeoutMs) {
  if (timeoutMs < 0) {
    wake_->stop();
    return;
  }
  // The timer goes on when it is due when this wait must end: after input, for the rest of the
  // same wait; after its tick, for the next tick of an event manager's timer that keeps its
  // step. Registering and killing a timer on every wake-up is what this saves.
  const std::int64_t dueMs = NowMs() + timeoutMs;
  if (wake_->isActive() && dueMs == wakeDueMs_) return;
  wakeDueMs_ = dueMs;
  wake_->start(static_cast<int>(std::min<std::int64_t>(timeoutMs, std::numeric_limits<int>::max())));
}

void QtBackend::WakeTicked() {
  wakeDueMs_ += wake_->interval();
  // Outside a wait (a box's own loop) nothing needs it. A tick an interval late makes Qt start
  // the step afresh, where the next due time is not known here.
  if (!waiting_ || wakeDueMs_ <= NowMs()) wake_->stop();
}

Display& QtBackend::GetDisplay() { return *display_; }

std::unique_ptr<Dc> QtBackend::GetDc(NativeWindow window) { return std::make_unique<QtDc>(*display_, window); }

std::unique_ptr<NativeListBox> QtBackend::CreateListBox(UI_WINDOW_OBJECT& owner, int controlId, const Region& region) {
  return std::make_unique<QtListBox>(*this, owner, controlId, region);
}

std::unique_ptr<NativeScrollBar> QtBackend::CreateScrollBar(UI_WINDOW_OBJECT& owner, int controlId,
                                                            const Region& region) {
  return std::make_unique<QtScrollBar>(*this, owner, controlId, region);
}

void QtBackend::SetSessionWindow(NativeWindow window) {
  if (session_ == nullptr) session_ = std::make_unique<SessionNotices>(*this);
  session_->SetWindow(window);
}

int QtBackend::ScrollBarWidth() const { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

int QtBackend::ScrollBarHeight() const { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void QtBackend::PutInput(const KitEvent& event) {
  if (events_ == nullptr) return;
  events_->Put(event);
  // Inside a box or a popup menu nothing calls Get: the box's wait takes the input.
  ModalWait::Wake();
}

QWidget* QtBackend::WidgetOf(NativeWindow window) const {
  auto found = widgets_.find(window);
  return found == widgets_.end() ? nullptr : found->second;
}

void QtBackend::RegisterWidget(NativeWindow window, QWidget* widget) { widgets_[window] = widget; }

void QtBackend::UnregisterWidget(NativeWindow window) { widgets_.erase(window); }

QtBackend& InstallQtBackend() {
  auto backend = std::make_unique<QtBackend>();
  QtBackend& installed = *backend;
  InstallBackend(std::move(backend));
  return installed;
}

}  // namespace kit::qt
