// The desktop session's notices as the main window's raw messages: logind's PrepareForSleep
// (suspend, then resume) becomes WM_POWERBROADCAST with PBT_APMSUSPEND and PBT_APMRESUMESUSPEND,
// logind's PrepareForShutdown, the session manager's logout request and SIGTERM (while a window
// takes the notices) become WM_QUERYENDSESSION. Without a system bus or session manager only
// SIGTERM arrives.
#pragma once

#include <QObject>
#include <memory>

#include "platform/kit/types.h"

namespace kit::qt {

class QtBackend;
class TerminateSignal;

class SessionNotices : public QObject {
  Q_OBJECT

 public:
  explicit SessionNotices(QtBackend& backend);
  ~SessionNotices() override;
  // The window the notices go to; 0 for none, and SIGTERM then ends the program as before.
  void SetWindow(NativeWindow window);

 private slots:
  void OnPrepareForSleep(bool start);
  void OnPrepareForShutdown(bool start);

 private:
  void Put(std::uint32_t message, std::uintptr_t wParam);

  QtBackend& backend_;
  NativeWindow window_ = 0;
  std::unique_ptr<TerminateSignal> terminate_;
};

}  // namespace kit::qt
