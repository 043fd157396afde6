// raidsuite events: the machine's Application event log, readable, optionally followed.
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/system/eventlog.h"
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

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string cur;
    for (char c : line) {
        if (c == '\t' && fields.size() < 5) {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    fields.push_back(cur);
    return fields;
}

// One record as a readable line; a line that is not a record is shown as it is.
void show(const std::string& line, const std::string& source) {
    auto f = split_tabs(line);
    if (f.size() != 6) {
        if (source.empty()) std::cout << line << "\n";
        return;
    }
    if (!source.empty() && ::strcasecmp(f[1].c_str(), source.c_str()) != 0) return;
    std::ostringstream out;
    out << f[0] << "  " << std::left << std::setw(11) << f[2] << "  " << std::setw(12) << f[1] << "  " << f[3];
    if (f[4] != "0") out << "  (" << f[4] << ")";
    out << "  " << f[5];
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
    const std::string path = rs::sys::event_log_file();
    std::ifstream in(path);
    if (!in && !follow) {
        std::cout << "The event log of this machine is empty.\n";
        return 0;
    }
    std::string partial;
    auto drain = [&]() {
        std::string chunk;
        while (std::getline(in, chunk)) {
            if (in.eof()) {
                // A record still being written: keep it until its line ends.
                partial += chunk;
                break;
            }
            show(partial + chunk, source);
            partial.clear();
        }
        in.clear();
        std::cout.flush();
    };
    drain();
    if (!follow) return 0;
    ::signal(SIGINT, on_signal);
    ::signal(SIGTERM, on_signal);
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!in.is_open()) {
            in.open(path);
            if (!in) continue;
        }
        drain();
    }
    return 0;
}

const rs::tool::Registrar registrar({kName, "show the machine's Application event log", kUsage, run});

}  // namespace
