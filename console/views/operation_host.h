// What the long-operation flows (rebuild, initialisation, check consistency, background
// initialisation, diagnostics, migration) need of the main window. Their completions get only
// (status, parameter, block), so they reach the main window through the one host the main
// window installs; tests install a recording one.
#pragma once

#include <string>

#include "console/access/request_queue.h"

namespace kit {
class UIW_WINDOW;
}
class AdapterView;

class OperationHost {
 public:
  virtual ~OperationHost() = default;

  // The adapter view shown, or null while none is (a switch or a server change): the flows
  // then only free their blocks.
  virtual AdapterView* View() = 0;
  // post_request on the main window's queue; -1 when every slot is taken.
  virtual int Post(int code, int param, RequestCallback callback, RequestBlock* block, int aux1 = 0,
                   int aux2 = 0) = 0;

  // The window manager's add (in front) and take-out.
  virtual void AddWindow(kit::UIW_WINDOW* window) = 0;
  virtual void RemoveWindow(kit::UIW_WINDOW* window) = 0;
  // A menu item of the main window's Window menu enabled or greyed.
  virtual void EnableMenuItem(const char* name, bool enable) = 0;

  // A RAID.LOG line, with or without its time stamp.
  virtual void Log(const std::string& text, bool stamped) = 0;
  // An adapter notice (27501 ..) at the end of the event queue.
  virtual void PutNotice(int code, int raw, int second) = 0;
  // A box without caption showing a ready text.
  virtual void ShowText(int severity, const std::string& text) = 0;

  // The line of a logical drive in the configuration tree.
  virtual std::string LdLine(int ld) = 0;
  virtual void SetLdLine(int ld, const std::string& text) = 0;
  // The line of a drive (LUN 0) in its channel's tree; a bitmap below 0 keeps the picture.
  virtual std::string DriveLine(int channel, int target) = 0;
  virtual void SetDriveLine(int channel, int target, const std::string& text, int bitmap) = 0;

  // AdapterView::Refresh of the view shown.
  virtual void RefreshView(int kind) = 0;
  virtual void WriteRecoverySectors() = 0;
};

// Installed by the main window for its life (null otherwise).
void set_operation_host(OperationHost* host);
OperationHost* operation_host();
