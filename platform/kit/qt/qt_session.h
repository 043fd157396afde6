// The desktop session's notices as the main window's raw messages: logind's PrepareForSleep
// (suspend, then resume) becomes WM_POWERBROADCAST with PBT_APMSUSPEND and PBT_APMRESUMESUSPEND,
// logind's PrepareForShutdown and the session manager's logout request become
// WM_QUERYENDSESSION. Without a system bus or session manager nothing arrives.
#pragma once

#include <QObject>

#include "platform/kit/types.h"

namespace kit::qt {

class QtBackend;

class SessionNotices : public QObject {
  Q_OBJECT

 public:
  explicit SessionNotices(QtBackend& backend);
  void SetWindow(NativeWindow window) { window_ = window; }

 private slots:
  void OnPrepareForSleep(bool start);
  void OnPrepareForShutdown(bool start);

 private:
  void Put(std::uint32_t message, std::uintptr_t wParam);

  QtBackend& backend_;
  NativeWindow window_ = 0;
};

}  // namespace kit::qt
