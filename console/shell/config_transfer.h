// Moving a whole configuration between the console's model and the adapter: the read and the
// write while the console's windows keep running, clearing the configuration, and the exit
// test that weighs unsaved configurations and running operations. Works on the adapter model
// the main window's view owns.
#pragma once

#include "console/access/request_queue.h"
#include "console/config/adapter_model.h"

class DisasterRecovery;
class RaidWindowManager;

class ConfigTransfer {
 public:
  // `windows` shows the boxes and the waiting windows (null: none are shown); `recovery`
  // gets the recovery sectors written after every configuration write (null: none).
  ConfigTransfer(AdapterModel& model, RequestQueue& queue, EventPump& pump, RaidWindowManager* windows,
                 DisasterRecovery* recovery = nullptr)
      : model_(model), queue_(queue), pump_(pump), windows_(windows), recovery_(recovery) {}

  // Posts one configuration read or write of the model's adapter with the previous image as
  // data and waits for it; a failure shows messages 14 and 15. The request's final status.
  int RunConfigTransfer(int code, RequestCallback callback);
  // Reads the adapter's configuration into both images and the array tables; a failed read
  // leaves the model as it was (the failure has been shown). The request's status.
  int Reread();
  // Writes the previous image to the adapter behind "START_WINDOW": 0 written (logged, the
  // report RAID.CON written and merged into RAID.LOG, the recovery sectors written), 1 failed (messages 14 and 15 shown;
  // the adapter was not changed by a write whose last piece never arrived). Nothing is sent
  // in view-only mode (1). Callers commit the current image first and re-read on failure.
  int WriteConfiguration();
  // Empties both images and array tables, then clears the adapter (request 44): on success
  // the recovery sectors and message 81, on failure the adapter is re-read. Nothing happens in view-only mode.
  void ClearConfiguration();

  // 1 when the console may end, 0 when it must go on.
  int MayExit();
  // 0 stay, 1 end (after writing the configuration, or after the user confirmed), 2 end
  // without a question.
  int SaveAndExit();
  // 1 while a drive rebuilds, formats or runs diagnostics, or a logical drive initialises,
  // is checked or (mode other than 2) is reconstructed; always 0 in view-only mode.
  int OperationRunning(int mode);

  // Set while a configuration the wizard built has not been written to the adapter.
  int save_on_exit = 0;

 private:
  bool Eight() const;
  int Message(int severity, int cancel_answer, int first, int second = -1) const;

  AdapterModel& model_;
  RequestQueue& queue_;
  EventPump& pump_;
  RaidWindowManager* windows_;
  DisasterRecovery* recovery_;
};
