/*
 * Runs the real raidwatch program as the service "Sentrel" on a temporary machine root and reads
 * back what it did. The constructor builds the emulated adapters, speeds up the root's clock and
 * opens the service manager. Start or StartAgain launch the service and record its process id.
 * Control, Query and Reaches steer and observe the service, while Events, Find, WaitFor and Count
 * reread the Application log entries of source "Sentrel.Log". Most methods call Enter first,
 * making this root current before they touch the registry, the service manager or the clock. The
 * destructor stops a service still running and falls back to SIGKILL.
 */
#include "tests/monitor/watch_fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>

#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/registry.h"
#include "tests/support/event_log.h"
#include "tests/support/program_end.h"
#include "tests/support/program_process.h"
#include "tests/support/service_calls.h"
#include "tests/support/waits.h"

namespace watchtest {

namespace {

// Polls pred until it holds or ms milliseconds pass, and returns whether it held.
bool Eventually(const std::function<bool()>& pred, int ms) {
  return rs::test::eventually(pred, std::chrono::milliseconds(ms));
}

}  // namespace

WatchMachine::WatchMachine(const std::string& preset, const std::string& topology, double scale)
    : scale_(scale) {
  // Enter comes first so that the clock scale and the registry writes below land on this root;
  // with the default scale of 50, 0.6 s of real time is 30 s on the machine's clock.
  Enter();
  rs::sys::set_clock_scale(scale);
  int rc = 0;
  // A topology text wins over the preset; when both are empty no create runs, rc stays 0 and the
  // machine has no adapters.
  if (!topology.empty()) {
    const std::string file = root_.path() + "/topology.txt";
    // The temporary stream is flushed and closed at the end of this statement, before raidemu
    // reads the file.
    std::ofstream(file) << topology;
    rc = Emu({"create", "--topology", file});
  } else if (!preset.empty()) {
    rc = Emu({"create", "--preset", preset});
  }
  if (rc != 0) throw std::runtime_error("raidemu create failed");
  rs::sys::RegKey control;
  control.create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control");
  // ServicesPipeTimeout is the service manager's wait for a starting service, in milliseconds;
  // 60000 gives raidwatch a minute.
  control.set_dword("ServicesPipeTimeout", 60000);
  scm_.reset(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

WatchMachine::~WatchMachine() {
  Enter();
  // Stops only a service that was created and whose process still lives; after 5 s without an exit
  // it kills the process outright and waits another 5 s.
  if (service_ && ProcessAlive()) {
    SERVICE_STATUS status{};
    ControlService(service_.get(), SERVICE_CONTROL_STOP, &status);
    if (!Eventually([this] { return !ProcessAlive(); }, 5000) && pid_ != 0) {
      ::kill(static_cast<pid_t>(pid_), SIGKILL);
      Eventually([this] { return !ProcessAlive(); }, 5000);
    }
  }
  // The service handle is closed before the manager handle it was opened through.
  service_.reset();
  scm_.reset();
}

void WatchMachine::Enter() const { root_.enter(); }

::testing::AssertionResult WatchMachine::EndedCleanly() const {
  return rs::test::ended_cleanly(rs::test::service_end(root_.path(), "Sentrel"), std::nullopt);
}

int WatchMachine::Emu(const std::vector<std::string>& args) const { return root_.emu(args); }

void WatchMachine::WriteSchedule(const Schedule& schedule) const {
  Enter();
  rs::test::write_monitor_schedule(schedule);
}

bool WatchMachine::Start(bool as_installed) {
  Enter();
  // The quotes keep a path with spaces as one image path.
  std::string image = "\"" + rs::test::program_path("raidwatch") + "\"";
  if (as_installed) {
    std::filesystem::create_directories(root_.path() + "/System32");
    // The entry names the installed location, and this link under the root's System32 leads there
    // to the build's program.
    std::filesystem::create_symlink(rs::test::program_path("raidwatch"),
                                    root_.path() + "/System32/raidwatch");
    image = "%SystemRoot%\\system32\\raidwatch.exe";
  }
  service_.reset(CreateService(scm_.get(), "Sentrel", "Sentrel", SERVICE_ALL_ACCESS,
                               SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                               image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  // Returns false when the entry cannot be created or will not start; pid_ then keeps its earlier
  // value.
  if (!service_ || !::StartService(service_.get(), 0, nullptr)) return false;
  rs::service::ServiceInfo info;
  // pid_ is set only when the query succeeds, so after a failed query on the first start
  // ProcessAlive stays false.
  if (rs::service::query_service(service_.get(), info)) pid_ = info.pid;
  return true;
}

bool WatchMachine::StartAgain() {
  Enter();
  // Reuses the entry from Start; the new process gets a new id, recorded below.
  if (!::StartService(service_.get(), 0, nullptr)) return false;
  rs::service::ServiceInfo info;
  if (rs::service::query_service(service_.get(), info)) pid_ = info.pid;
  return true;
}

SERVICE_STATUS WatchMachine::Query() const {
  Enter();
  SERVICE_STATUS status{};
  // The result is not checked; a failed query leaves the zeroed status, whose state 0 matches no
  // service state, so Reaches keeps waiting.
  QueryServiceStatus(service_.get(), &status);
  return status;
}

DWORD WatchMachine::Control(DWORD code, SERVICE_STATUS* out) const {
  Enter();
  return rs::test::control_error(service_.get(), code, out);
}

bool WatchMachine::Reaches(DWORD state, int ms) const {
  // Rereads the status at each poll, for up to ms milliseconds (20000 by default).
  return Eventually([&] { return Query().dwCurrentState == state; }, ms);
}

bool WatchMachine::ProcessAlive() const {
  // Signal 0 only probes for the process; any error other than ESRCH, such as EPERM, still means
  // it exists.
  return pid_ != 0 && (::kill(static_cast<pid_t>(pid_), 0) == 0 || errno != ESRCH) &&
         [this] {
           // A zombie of the detached start counts as gone.
           std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
           std::string pid, comm, state;
           // The third field of /proc/<pid>/stat is the state, e.g. "4242 (raidwatch) S" gives
           // "S"; an unreadable file fails the extraction and counts as gone.
           return stat >> pid >> comm >> state && state != "Z";
         }();
}

std::vector<LoggedEvent> WatchMachine::Events() const {
  std::vector<LoggedEvent> events;
  // Keeps only this service's source; the id is read as hex, so "C0FF012E" becomes 0xC0FF012E,
  // whose code() is 0x012E = 302.
  for (const rs::test::LogRecord& r : rs::test::application_log(root_.path())) {
    if (r.source != "Sentrel.Log") continue;
    LoggedEvent e;
    e.source = r.source;
    e.type = r.type;
    e.id = static_cast<std::uint32_t>(std::stoul(r.id, nullptr, 16));
    e.message = r.text;
    events.push_back(e);
  }
  return events;
}

int WatchMachine::Find(int code, const std::string& text, int from) const {
  const std::vector<LoggedEvent> events = Events();
  // Each call rereads the whole log, and a negative from starts at 0.
  for (int i = std::max(from, 0); i < static_cast<int>(events.size()); ++i) {
    if (events[i].code() == code && events[i].message.find(text) != std::string::npos) return i;
  }
  return -1;
}

int WatchMachine::WaitFor(int code, const std::string& text, int ms) const {
  int index = -1;
  // The index is assigned inside the predicate, so a timeout leaves the -1 of the last attempt.
  Eventually([&] { return (index = Find(code, text)) >= 0; }, ms);
  return index;
}

int WatchMachine::Count(int code, const std::string& text) const {
  int count = 0;
  for (const LoggedEvent& e : Events()) {
    // An empty text matches every event of the code, since find("") returns 0.
    if (e.code() == code && e.message.find(text) != std::string::npos) ++count;
  }
  return count;
}

bool WatchMachine::WaitFirstPass(int adapter) const {
  // Relies on the charge-cycle report 5105 ending an adapter's first pass; "Adapter 1:" does not
  // match "Adapter 10:".
  return WaitFor(5105, "Adapter " + std::to_string(adapter) + ":") >= 0;
}

std::string WatchMachine::Dump() const {
  std::string text;
  // One "code message" line per event, for failure output.
  for (const LoggedEvent& e : Events()) text += std::to_string(e.code()) + " " + e.message + "\n";
  return text;
}

}  // namespace watchtest
