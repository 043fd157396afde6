// Moving a whole configuration between the console's model and the adapter: the read and the
// write while the console's windows keep running, clearing the configuration, the
// initialisation offer for new logical drives, and the exit test that weighs unsaved
// configurations and running operations. Works on the adapter view the main window shows.
#pragma once

#include "console/access/request_queue.h"
#include "console/commands/config_host.h"

struct ConfigImage;
class AdapterModel;

class ConfigTransfer {
 public:
  explicit ConfigTransfer(ConfigHost& host) : host_(host) {}

  // Every write of a configuration (and the clear) passes here, and none is sent while the last
  // read of the adapter's configuration failed (refuse_unread_configuration); the write then
  // counts as failed.

  // Posts one configuration read or write of the current adapter with `image` as data and
  // waits for it; a failure shows messages 14 and 15. The request's final status.
  int RunConfigTransfer(int code, ConfigImage& image);
  // Writes the view's previous image to the adapter behind "START_WINDOW", keeping the
  // session alive meanwhile: 0 written (logged, the report RAID.CON written and merged into
  // RAID.LOG, the recovery sectors written), 1 failed (messages 14 and 15 shown). Nothing is
  // sent in view-only mode or without a view (1). Callers commit the current image first and
  // re-read on failure.
  int WriteConfiguration();
  // Empties both images and array tables and relabels the drives, then clears the adapter
  // (request 44): on success the recovery sectors and message 81 (and the performance
  // monitor is closed), on failure the adapter is re-read. Nothing happens in view-only mode.
  void ClearConfiguration();
  // Event 12003 (initialise, B = no further question when 1) for every logical drive from
  // `first` on, each handled before the next.
  void InitializeFrom(int first, int b);

  // 1 when the console may end, 0 when it must go on.
  int MayExit();
  // 0 stay, 1 end (after writing the configuration, or after the user confirmed), 2 end
  // without a question.
  int SaveAndExit();
  // 1 while a drive rebuilds, formats or runs diagnostics, or a logical drive initialises,
  // is checked or (mode other than 2) is reconstructed; always 0 in view-only mode.
  int OperationRunning(int mode);
  // Message 45 while a console-wide operation is pending (when asked) or an operation runs;
  // true then, and the command asking goes no further.
  bool RefuseWhileBusy(bool pending_too);

 private:
  int Message(int severity, int cancel_answer, int first, int second = -1) const;
  // The model of the adapter shown; null while no adapter is loaded.
  AdapterModel* Model() const;

  ConfigHost& host_;
};

// The last read of the model's configuration failed: its images may be stale or empty, and
// nothing that writes a configuration or changes the logical drives may start from them.
// Message 872 says so, and true; false for no model (no adapter shown). Likewise, with message
// 897, when a drive or logical drive took another place on the adapter while a window waited
// (AdapterModel::ChangedOnAdapter): the numbers the caller holds may name others now.
bool refuse_unread_configuration(const AdapterModel* model);
