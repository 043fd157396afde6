// The main window's commands on single drives and channels: format, make online, hot spare,
// fail, the further drive and tape commands, enclosure commands, a drive's stored
// configuration, the channel commands, and the selection commands that fan out into them.
// Each asks what it must, posts its adapter request and marks the drive busy; the request's
// completion ends it.
#pragma once

#include <cstdint>
#include <string>

#include "console/access/request_queue.h"
#include "console/config/adapter_model.h"
#include "console/ui/drive_selection.h"
#include "platform/kit/event.h"

class DeviceItem;
class DriveTextList;

// What the drive commands need of the main window and its adapter view.
class DriveCommandHost : public SelectionHost {
 public:
  virtual AdapterModel& EditModel() = 0;
  virtual RequestQueue& Queue() = 0;
  virtual EventPump& Pump() = 0;
  virtual DeviceItem* DeviceAt(int channel, int target, int lun) = 0;
  // The lines of a channel's drive tree (null without tree).
  virtual DriveTextList* DriveLines(int channel) = 0;
  // Asks the drive again what it is (and, for a disk, its size into the current image): 0
  // when it answered.
  virtual int QueryDevice(int channel, int target, int lun) = 0;
  virtual void Refresh(int kind) = 0;
  // A question window of the screen file: 14001 or 14002.
  virtual int AskWindow(const char* name) = 0;
  // A logical drive shows an initialisation (i), a check (c) or a reconstruction (r).
  virtual int LdOperationRunning(int i, int c, int r) = 0;
  // Where the last span that uses the drive ends (MB); 0 when no logical drive uses it.
  virtual std::uint32_t DeviceUsedMb(int channel, int target) = 0;
  // The configuration window over an image read from a drive.
  virtual void ShowConfiguration(const ConfigImage& image, const std::string& caption, const std::string& subject) = 0;
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  virtual void HideBalloon() = 0;
  // 0: every channel button; c + 1: that of channel c, whose failed drive is rebuilt.
  virtual void UpdateChannelButtons(int channel_plus_one) = 0;
  // The end of the event queue.
  virtual void PutEvent(const kit::KitEvent& event) = 0;
  // The fan-out's per-item events come back to the main window's handler.
  void Send(const kit::KitEvent& event) override = 0;
};

class DriveCommands {
 public:
  explicit DriveCommands(DriveCommandHost& host) : host_(host), selection_(host) {}

  // Handles the event when it is one of these commands: true when it was.
  bool Handle(const kit::KitEvent& event);
  DriveSelection& Selection() { return selection_; }

 private:
  // Initialising or checking the selected logical drives (18030, 18040).
  void LogicalDriveFanOut(int code);
  void Initialize(int ld, int asked);
  void CheckConsistency(int ld);
  void AbortLdOperation(int event, int ld);
  void Rebuild(int channel, int target);
  void RebuildFound(int channel, int target);
  void FollowRebuild(int channel, int target);
  void AbortRebuild(int channel, int target);
  void Diagnostics(int channel, int target, int lun);
  void Format(int channel, int target, int lun);
  void MakeOnline(int channel, int target);
  void MakeHotSpare(int device, int array);
  void FailDrive(int channel, int target);
  void DriveRequest(int code, RequestCallback callback, int channel, int target, int lun);
  void TapeCommand(int event, int channel, int target, int lun);
  void EnclosureDiagnostic(int channel, int target);
  void EnclosureAlarm(int code, int channel, int target, int lun);
  void ShowStoredConfiguration(int channel, int target, int lun);
  void ChannelSwitch(int event, int channel);
  void ChannelValue(int value, int channel);
  // The drive's line in its channel's tree gets the suffix of an operation.
  void MarkDriveLine(DeviceItem& item, int suffix);
  RequestBlock* DriveBlock(DeviceItem* item, int channel);
  // The block of a format or tape command, which ends after the requests that follow it.
  RequestBlock* CommandBlock(int channel, int lun);

  DriveCommandHost& host_;
  DriveSelection selection_;
  int fan_out_command_ = 0;  // the selection command whose per-item events are being sent
};
