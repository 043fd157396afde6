/*
 * Runs the monitor thread. The first part is a one-time set-up: each adapter's class is chosen by
 * the product-info query, then its clock, board type and bus are set up. After that a loop visits
 * every adapter while the shared state word says run or abort-request; each visit reads the state,
 * checks drives, runs the consistency-check schedule and runs the predicted-failure step. Other
 * threads write the state word. This thread moves it from a request back to run or stopped by
 * compare-exchange. Every per-adapter call acts on Data().current_adapter, so MakeCurrent must
 * come first.
 */
#include "monitor/poll_engine.h"

#include <cstdlib>
#include <string>

#include "adapter/trc.h"
#include "monitor/adapter_setup.h"
#include "monitor/chkcon_ops.h"
#include "monitor/chkcon_schedule.h"
#include "monitor/drive_health.h"
#include "monitor/event_report.h"
#include "monitor/monitor_clock.h"
#include "monitor/monitor_data.h"
#include "monitor/state_report.h"
#include "monitor/submit.h"
#include "platform/driver/device.h"
#include "platform/system/clock.h"

namespace monitor {

namespace {

constexpr const char* kVersion = " 5.04(40-ld) Jan 25,2002";
// Used when the schedule's progress interval is 0.
constexpr std::uint32_t kDefaultProgressInterval = 900;

// In any other state, such as paused, the pass is skipped but the loop keeps waiting.
bool Visiting(std::uint32_t v) { return v == MS_RUN || v == MS_ABORT_REQUEST; }

void AbortOnEveryAdapter() {
  const std::uint8_t current = Data().current_adapter;
  for (int adapter = 0; adapter < Data().adapter_count; ++adapter) {
    MakeCurrent(adapter);
    AbortChkConsistency();
  }
  // Restores the adapter that was current, because the loop above changes it.
  Data().current_adapter = current;
}

void NoAdapter(const char* text) {
  // Adapters kept from being reached (their state file cannot be read) are no machine without
  // adapters: the record names the file and what stands there.
  const std::string fault = rs::driver::AdapterStateFault();
  Report(EV_NO_ADAPTER, "Monitor Program",
         fault.empty() ? std::string(text) : std::string(text) + " " + fault);
  MonitorFinished() = 1;
}

}  // namespace

void MakeCurrent(int adapter) { Data().current_adapter = static_cast<std::uint8_t>(adapter); }

bool SetUpAdapters() {
  MonitorData& data = Data();
  for (AdapterData& a : data.adapters) a.first_pass = 1;
  if (!FindAdapters()) return false;
  for (int adapter = 0; adapter < data.adapter_count; ++adapter) {
    MakeCurrent(adapter);
    AdapterData& a = data.adapters[adapter];
    // An answer of OK to the product-info query makes the adapter class 40; any other answer makes
    // it class 8. Every class is set before the second loop uses it.
    a.fw_class = mesg_cmd(TRC_EXT_CMD, TRC_EXT_PRODUCT_INFO, 0, 0, a.product_info.data()) == TRC_ST_OK
                     ? 40
                     : 8;
  }
  for (int adapter = 0; adapter < data.adapter_count; ++adapter) {
    MakeCurrent(adapter);
    if (data.adapters[adapter].fw_class == 40) SetAdapterClock(MonitorTime());
    IdentifyBoardType(adapter);
    ScanBus();
  }
  InitChkConTables();
  // Clearing this makes a later tarv_main skip the set-up.
  data.setup_pending = false;
  return true;
}

void ScheduleStep(int adapter) {
  AdapterData& a = Data().adapters[adapter];
  SleepSeconds(1);
  RefreshSchedule();
  const ChkConSchedule& schedule = CurrentSchedule();
  const std::time_t now = MonitorTime();
  // On the first pass the timer starts now, so the first progress report waits a full interval.
  if (a.first_pass) a.last_progress_report = now;
  if (IsChkConDue(now, schedule, StartedThisHour(adapter))) {
    if (SetChkConsistency() != 0) {
      Report(EV_CHKCON_START_FAILED, " ", Format("Adapter %d SetChkConsistency Failed.", adapter));
    }
    MonitorChkConProgress(0);
    return;
  }
  const std::uint32_t interval =
      schedule.ReportChkonProgInterval != 0 ? schedule.ReportChkonProgInterval : kDefaultProgressInterval;
  // The absolute value makes a clock set backwards count as elapsed time too. With interval 900, a
  // clock moved back by 1000 s gives a report.
  const auto elapsed = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(now - a.last_progress_report)));
  if (elapsed >= interval) {
    a.last_progress_report = now;
    MonitorChkConProgress(1);
  } else {
    MonitorChkConProgress(0);
  }
}

void SleepSeconds(std::uint32_t seconds) {
  if (seconds == 0) return;
  // Waits of up to 100 s are one Sleep. Longer ones are done in 1-s Sleep calls, so 300 s takes
  // 300 calls.
  if (seconds <= 100) {
    Sleep(seconds * 1000);
    return;
  }
  for (std::uint32_t i = 0; i < seconds; ++i) Sleep(1000);
}

void tarv_main(MonitorStateWord* state) {
  MonitorData& data = Data();
  if (data.setup_pending && !SetUpAdapters()) {
    NoAdapter("\r\nNo Adapter Found - exiting.");
    return;
  }
  Report(EV_SERVICE_INFO, Format("RAID Monitor Service Ver %s started", kVersion), " ");
  if (data.adapter_count < 1) {
    NoAdapter("\r\nNo Adapter Found - exiting...");
    return;
  }
  LogInitialSchedule();
  for (;;) {
    if (Visiting(state->load())) {
      for (int adapter = 0; adapter < data.adapter_count; ++adapter) {
        MakeCurrent(adapter);
        ReadEnq();
        CheckDriveErrors();
        std::uint32_t v = state->load();
        // A stop or pause that arrives mid-pass ends the pass before this adapter's schedule step.
        if (!Visiting(v)) break;
        if (v == MS_ABORT_REQUEST) {
          AbortOnEveryAdapter();
          MakeCurrent(adapter);
          std::uint32_t expected = MS_ABORT_REQUEST;
          // The compare-exchange turns only an abort request into run. A stop written meanwhile
          // stays in place.
          state->compare_exchange_strong(expected, MS_RUN);
        }
        ScheduleStep(adapter);
        const ChkConSchedule& schedule = CurrentSchedule();
        PredictedFailureStep(adapter, MonitorTime(), schedule.SMARTCheck, schedule.SMARTChkInterval);
        data.adapters[adapter].first_pass = 0;
        if (!Visiting(state->load())) break;
      }
    }
    const std::uint32_t v = state->load();
    if (v == MS_STOP_REQUEST) {
      AbortOnEveryAdapter();
      std::uint32_t expected = MS_STOP_REQUEST;
      state->compare_exchange_strong(expected, MS_STOPPED);
    }
    // v was read before the stop was served, so the loop leaves on the next round's load of
    // MS_STOPPED.
    if (v == MS_STOPPED) break;
    const std::uint32_t progress = CurrentSchedule().ReportChkonProgInterval;
    // The wait between passes is 4 instead of 10 when the progress interval is 1 to 9.
    WaitBetweenPasses(*state, v, progress >= 1 && progress <= 9 ? 4 : 10);
  }
  Report(EV_SERVICE_INFO, "Return from tarv_main", " ");
  MonitorFinished() = 1;
}

}  // namespace monitor
