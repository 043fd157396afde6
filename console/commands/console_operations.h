// The operation host of the running console: the long-operation flows reach the main window's
// request queue, the window manager, its Window menu, RAID.LOG, the notices and the adapter
// view's trees through it.
#pragma once

#include <functional>

#include "console/views/operation_host.h"

class RequestQueue;
namespace kit {
class UIW_WINDOW;
}

class ConsoleOperations : public OperationHost {
 public:
  // `view` answers the adapter view shown (null when none); `write_recovery` rewrites the
  // disaster-recovery sectors.
  ConsoleOperations(RequestQueue& queue, kit::UIW_WINDOW& main_window, std::function<AdapterView*()> view,
                    std::function<void()> write_recovery);

  AdapterView* View() override { return view_(); }
  int Post(int code, int param, RequestCallback callback, RequestBlock* block, int aux1, int aux2) override;
  void AddWindow(kit::UIW_WINDOW* window) override;
  void RemoveWindow(kit::UIW_WINDOW* window) override;
  void EnableMenuItem(const char* name, bool enable) override;
  void Log(const std::string& text, bool stamped) override;
  void PutNotice(int code, int raw, int second) override;
  void ShowText(int severity, const std::string& text) override;
  std::string LdLine(int ld) override;
  void SetLdLine(int ld, const std::string& text) override;
  std::string DriveLine(int channel, int target) override;
  void SetDriveLine(int channel, int target, const std::string& text, int bitmap) override;
  void RefreshView(int kind) override;
  void WriteRecoverySectors() override { write_recovery_(); }

 private:
  RequestQueue& queue_;
  kit::UIW_WINDOW& main_;
  std::function<AdapterView*()> view_;
  std::function<void()> write_recovery_;
};
