/*
 * Turns logind's sleep and shutdown signals on the system bus, the Qt session manager's
 * commit-data request and SIGTERM into raw messages that the backend receives as input for one
 * window. Nothing is passed on until SetWindow gives a non-zero window, and SIGTERM is caught only
 * while such a window is set.
 */
#include "platform/kit/qt/qt_session.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSessionManager>

#include "platform/kit/event.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_terminate_signal.h"

namespace kit::qt {

namespace {

constexpr char kLogin[] = "org.freedesktop.login1";
constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kLoginManager[] = "org.freedesktop.login1.Manager";
// The Windows power broadcasts the console knows.
constexpr std::uintptr_t kSuspend = 4;  // PBT_APMSUSPEND
constexpr std::uintptr_t kResume = 7;   // PBT_APMRESUMESUSPEND

}  // namespace

SessionNotices::SessionNotices(QtBackend& backend) : QObject(nullptr), backend_(backend) {
  QDBusConnection system = QDBusConnection::systemBus();
  if (system.isConnected()) {
    // Without a system bus these connections are skipped, and only the session manager's request
    // and SIGTERM can arrive.
    system.connect(kLogin, kLoginPath, kLoginManager, "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool)));
    system.connect(kLogin, kLoginPath, kLoginManager, "PrepareForShutdown", this, SLOT(OnPrepareForShutdown(bool)));
  }
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(application, &QGuiApplication::commitDataRequest, this,
                     [this](QSessionManager&) { Put(WM_QUERYENDSESSION, 0); });
  }
}

SessionNotices::~SessionNotices() = default;

void SessionNotices::SetWindow(NativeWindow window) {
  window_ = window;
  // A service manager or a shutdown ends a process with SIGTERM: for the console that is the
  // end of its session.
  if (window == 0) {
    // Dropping the handler object gives SIGTERM back its earlier disposition.
    terminate_.reset();
  } else if (terminate_ == nullptr) {
    // Made once, for the first non-zero window; a later switch to another window keeps this
    // handler, and Put reads window_ each time it fires.
    terminate_ = std::make_unique<TerminateSignal>([this] { Put(WM_QUERYENDSESSION, 0); });
  }
}

// true arrives before sleeping and becomes kSuspend; false arrives on waking and becomes kResume.
void SessionNotices::OnPrepareForSleep(bool start) { Put(WM_POWERBROADCAST, start ? kSuspend : kResume); }

void SessionNotices::OnPrepareForShutdown(bool start) {
  // Only the notice before a shutdown is passed on; the false one is ignored.
  if (start) Put(WM_QUERYENDSESSION, 0);
}

void SessionNotices::Put(std::uint32_t message, std::uintptr_t wParam) {
  // Notices that arrive with no window are dropped, not kept for later.
  if (window_ != 0) backend_.PutInput(RawEvent(window_, message, wParam));
}

}  // namespace kit::qt
