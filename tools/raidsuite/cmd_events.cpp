// raidsuite events: the machine's Application event log, readable, optionally followed.
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/system/eventlog.h"
#include "platform/system/eventlog_reader.h"
#include "platform/system/file_io.h"
#include "tools/raidsuite/command.h"

namespace {

using rs::tool::Args;

constexpr const char* kName = "events";
constexpr const char* kUsage =
    "usage: raidsuite events [--source SOURCE] [--follow]\n"
    "\n"
    "Shows the Application event log of the machine, oldest first:\n"
    "time, type, source, event id, category and message.\n"
    "--source SOURCE  only the records of that source (any letter case)\n"
    "--follow         keep showing new records as they arrive (end with Ctrl-C)";

std::atomic<bool> g_stop{false};

void on_signal(int) { g_stop = true; }

// The sources of the records read so far, in the order first met (any letter case once), and
// whether any record was shown.
struct Seen {
    std::vector<std::string> sources;
    bool shown = false;
};

void note_source(Seen& seen, const std::string& source) {
    for (const std::string& s : seen.sources) {
        if (::strcasecmp(s.c_str(), source.c_str()) == 0) return;
    }
    seen.sources.push_back(source);
}

// One record as a readable line; a line that is not a whole record is skipped.
void show(const std::string& line, const std::string& source, Seen& seen) {
    const std::optional<rs::sys::EventRecord> record = rs::sys::parse_event_record(line);
    if (!record) return;
    note_source(seen, record->source);
    if (!source.empty() && ::strcasecmp(record->source.c_str(), source.c_str()) != 0) return;
    seen.shown = true;
    std::ostringstream out;
    out << record->time << "  " << std::left << std::setw(11) << record->type << "  " << std::setw(12)
        << record->source << "  " << record->id;
    if (record->category != "0") out << "  (" << record->category << ")";
    out << "  " << record->message;
    std::cout << out.str() << "\n";
}

int run(const Args& args) {
    std::string source;
    bool follow = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--source") {
            if (!rs::tool::option_value(kName, args, i, source)) return 2;
            if (source.empty()) return rs::tool::usage_error(kName, "--source needs a name");
        } else if (args[i] == "--follow" || args[i] == "-f") {
            follow = true;
        } else {
            return rs::tool::usage_error(kName, "unexpected argument '" + args[i] + "'");
        }
    }
    if (follow) {
        // Before anything is shown: whoever stops the follower on seeing its first records
        // sees it end as asked, not killed by the signal.
        ::signal(SIGINT, on_signal);
        ::signal(SIGTERM, on_signal);
    }
    const std::string path = rs::sys::event_log_file();
    if (!follow && !rs::sys::stands_at(path) && !rs::sys::stands_at(rs::sys::older_event_log_file(path))) {
        std::cout << "The event log of this machine is empty.\n";
        return 0;
    }
    rs::sys::EventLogReader log(path, rs::sys::EventLogReader::From::oldest);
    Seen seen;
    auto drain = [&]() {
        for (const std::string& line : log.read_new()) show(line, source, seen);
        std::cout.flush();
    };
    drain();
    if (!source.empty() && !seen.shown && log.error() == 0) {
        // A service's name is not always its records' source (Sentrel writes as Sentrel.Log).
        std::string sources;
        for (const std::string& s : seen.sources) sources += (sources.empty() ? "" : ", ") + s;
        std::cout << "No record of the source " << source << " is in the event log"
                  << (sources.empty() ? std::string(".") : "; its sources are: " + sources + ".") << "\n";
        std::cout.flush();
    }
    while (follow && !g_stop && log.error() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        drain();
    }
    if (log.error() != 0) {
        std::cerr << "raidsuite events: the event log " << log.failed_file()
                  << " cannot be read: " << rs::sys::open_error_text(log.error()) << "\n";
        return 1;
    }
    return 0;
}

const rs::tool::Registrar registrar({kName, "show the machine's Application event log", kUsage, run});

}  // namespace
