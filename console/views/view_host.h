// What the adapter view needs of the main window that shows it: the request queue and the
// event pump its waits run, the window its trees live in, the status bar, the busy cursor,
// message boxes, the configuration re-read, the redrawing of the channel trees, icons and
// buttons, and the news of a rebuild the view found (the main window sets RebuildDiscovered
// and follows it). The main window implements it; tests record it.
#pragma once

#include <string>

#include "console/access/request_queue.h"
#include "platform/kit/types.h"

struct ConfigImage;
class AdapterModel;
class DragTreeOwner;

class ViewHost {
 public:
  virtual ~ViewHost() = default;

  virtual RequestQueue& Queue() = 0;
  virtual EventPump& Pump() = 0;
  // The window that holds the view's tree lists and their drags, and its client area.
  virtual DragTreeOwner& TreeOwner() = 0;
  virtual kit::Region ClientArea() = 0;

  virtual void SetStatusText(int cell, const std::string& text) = 0;
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  // message_box_id with one or two message numbers (the second -1 for none).
  virtual void ShowMessages(int severity, int first, int second) = 0;

  // Reads the configuration into the image with request 1 or 86, waiting for it; a failure
  // has been reported (messages 14 and 15) when it answers non-zero.
  virtual int RunConfigTransfer(int code, ConfigImage& image) = 0;
  // While a full scan runs the main timer is off and the poll device keeps the session.
  virtual void SuspendTimerForScan() = 0;
  virtual void ResumeTimerAfterScan() = 0;

  // The channel trees filled anew (full) or updated from the view's device lists.
  virtual void ShowChannelDevices(bool full) = 0;
  virtual void RefreshLogicalDriveIcons() = 0;
  // 0: every channel button; c + 1: that of channel c.
  virtual void UpdateChannelButtons(int channel_plus_one) = 0;
  virtual void CreateBalloonHelp() = 0;
  // Event 21014: a drive found rebuilding since the last refresh; the main window opens its
  // progress window and follows the rebuild.
  virtual void RebuildDiscovered(int channel, int target) = 0;
  virtual void SetDeviceCount(int count) = 0;

  // What the adapter load and switch need.
  // A question box of one message (OK and Cancel): true on OK.
  virtual bool Confirm(int message) = 0;
  // An operation runs (the main window's running code, a device or logical drive busy) or
  // the performance monitor is open: no adapter switch now.
  virtual bool OperationRunning() = 0;
  virtual void DisasterRecoveryScan() = 0;
  // The adapter the disaster-recovery table names (-1 none): the device scan of that adapter
  // probes each of its tapes, which marks a recovery device in the table.
  virtual int RecoveryAdapter() = 0;
  virtual void ProbeRecoveryMember(int adapter, int channel, int target, int lun) = 0;
  // The menus that follow the adapter's firmware class (after a switch also those of the
  // progress windows) and the channel trees made anew for the adapter's channels.
  virtual void AdapterFeaturesKnown(bool switched) = 0;
  virtual void ChannelInfoHook(int channel_record_mode) = 0;
  // The rebuild rate read from the adapter, and the picture of the "REBUILD_RATE" button.
  virtual void SetRebuildRate(int rate) = 0;
  // The alarm menu set from the alarm state read (request 57: its status and the cell); nothing
  // is sent: only the person's menu choice changes the alarm.
  virtual void ShowAlarmState(int status, std::int32_t cell) = 0;
  // Before the view shows another adapter: every window that shows or acts on the adapter left
  // closes (a window waited for sees it leave), so that none sends to the adapter chosen.
  virtual void CloseAdapterWindows() = 0;
  // Attaches the background tracker to the model, or detaches it (nullptr).
  virtual void AttachTracker(AdapterModel* model) = 0;
  // Event 19509: the adapter has disks and no configuration.
  virtual void OfferConfigurationWizard() = 0;
  // The configuration cannot be read at all: the session closes and the console ends.
  virtual void EndConsole() = 0;
  virtual void SetWriteConfigParam(int value) = 0;
  // A full refresh has read the adapter's configuration into both images: the views show what
  // the adapter holds, and no configuration the console built is left to be written.
  virtual void AdapterConfigurationShown() = 0;
};
