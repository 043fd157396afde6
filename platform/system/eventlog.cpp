#include "platform/system/eventlog.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/system/burst_cut.h"
#include "platform/system/clock.h"
#include "platform/system/file_io.h"
#include "platform/system/kernel_object.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"
#include "platform/system/message_table.h"
#include "platform/system/registry.h"

namespace rs::sys {
namespace {

class EventSource : public KernelObject {
public:
    std::string source;
    std::string root;
};

std::string one_line(const std::string& s) {
    std::string out;
    for (char c : s) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

// The log directory of a root as the file system spells it. Finding that spelling looks at
// each entry of the path, and a busy service writes many lines: it is found once per root and
// again only when the directory it gave has gone.
std::string log_dir(const std::string& root, bool look_again) {
    static std::mutex lock;
    static auto* found = new std::map<std::string, std::string>();  // outlives static writers
    std::lock_guard<std::mutex> guard(lock);
    auto it = found->find(root);
    if (it != found->end() && !look_again) return it->second;
    std::string dir = map_path(root + "/System32/winevt");
    (*found)[root] = dir;
    return dir;
}

// Writers take turns on a lock file of their own: anyone may read the log, and a lock taken
// through a read-only handle of it holds up nobody. When the directory is missing (never made,
// or removed meanwhile), its spelling is looked for again and what is missing made.
bool append_line(const std::string& root, const std::string& line) {
    std::string dir = log_dir(root, false);
    for (bool looked_again = false;; looked_again = true) {
        const std::string path = dir + "/" + kEventLogName;
        FileLock turn(event_log_lock_file(path));
        if (turn.ok()) {
            return append_bounded(path.c_str(), older_event_log_file(path).c_str(), kEventLogBoundBytes, 0644,
                                  line.data(), line.size());
        }
        if (looked_again || turn.error() != ENOENT) return false;
        dir = log_dir(root, true);
        if (!make_machine_dirs(root, dir)) return false;
    }
}

// The bursts of each machine root's log this process writes to.
struct BurstCuts {
    std::mutex lock;
    std::map<std::string, BurstCut> by_root;
};

BurstCuts& burst_cuts() {
    static auto* cuts = new BurstCuts();  // outlives static writers
    return *cuts;
}

// Asked for at the first record left out, once what writing a record needs has been made
// (objects made later would be gone when it runs).
void note_open_bursts_at_exit() {
    static const bool asked [[maybe_unused]] = std::atexit(note_open_bursts) == 0;
}

BurstCut& bursts_of(const std::string& root) {
    BurstCuts& cuts = burst_cuts();
    std::lock_guard<std::mutex> guard(cuts.lock);
    return cuts.by_root[root];
}

}  // namespace

void note_open_bursts() {
    BurstCuts& cuts = burst_cuts();
    std::lock_guard<std::mutex> guard(cuts.lock);
    const std::string time = format_local_time(clock().wall_time());
    for (auto& [root, cut] : cuts.by_root) {
        // A machine removed meanwhile (a test's) is not made again for its notes.
        if (::access(root.c_str(), F_OK) != 0) continue;
        cut.write_open_notes([&](const std::string& body) { return append_line(root, time + body + "\n"); });
    }
}

std::string event_log_file() { return event_log_file(machine_root()); }

std::string event_log_file(const std::string& root) {
    std::string dir = map_path(root + "/System32/winevt");
    make_machine_dirs(root, dir);
    return dir + "/" + kEventLogName;
}

std::string older_event_log_file(const std::string& log_file) { return log_file + ".old"; }

std::string event_log_lock_file(const std::string& log_file) { return log_file + ".lock"; }

namespace {

constexpr std::size_t kTimeLength = 19;  // "YYYY-MM-DD HH:MM:SS"

bool all_of(const std::string& text, std::size_t from, std::size_t count, int (*is)(int)) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (!is(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool is_time(const std::string& t) {
    return t.size() == kTimeLength && all_of(t, 0, 4, isdigit) && t[4] == '-' && all_of(t, 5, 2, isdigit) &&
           t[7] == '-' && all_of(t, 8, 2, isdigit) && t[10] == ' ' && all_of(t, 11, 2, isdigit) &&
           t[13] == ':' && all_of(t, 14, 2, isdigit) && t[16] == ':' && all_of(t, 17, 2, isdigit);
}

bool is_type_name(const std::string& name) {
    for (WORD type : {EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE, EVENTLOG_INFORMATION_TYPE,
                      EVENTLOG_AUDIT_SUCCESS, EVENTLOG_AUDIT_FAILURE}) {
        if (name == event_type_name(type)) return true;
    }
    return false;
}

}  // namespace

std::optional<EventRecord> parse_event_record(const std::string& line) {
    constexpr std::size_t kTabs = 5;
    std::vector<std::size_t> tabs;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') tabs.push_back(i);
    }
    if (tabs.size() < kTabs) return std::nullopt;
    // A record's own fields hold no tab: it starts with the time just before its fifth-last tab.
    const std::size_t time_end = tabs[tabs.size() - kTabs];
    if (time_end < kTimeLength) return std::nullopt;
    const std::size_t start = time_end - kTimeLength;
    std::vector<std::string> fields;
    std::size_t from = start;
    for (std::size_t k = tabs.size() - kTabs; k < tabs.size(); ++k) {
        fields.push_back(line.substr(from, tabs[k] - from));
        from = tabs[k] + 1;
    }
    fields.push_back(line.substr(from));
    EventRecord r{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    const bool whole = is_time(r.time) && !r.source.empty() && is_type_name(r.type) && r.id.size() == 10 &&
                       r.id.compare(0, 2, "0x") == 0 && all_of(r.id, 2, 8, isxdigit) && !r.category.empty() &&
                       all_of(r.category, 0, r.category.size(), isdigit);
    if (!whole) return std::nullopt;
    return r;
}

std::string event_record_fields(const std::string& source, WORD type, WORD category, DWORD event_id) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(event_id));
    std::string fields(1, '\t');
    for (const std::string& field : {one_line(source), std::string(event_type_name(type)), std::string(id),
                                     std::to_string(category)}) {
        fields += field;
        fields += '\t';
    }
    return fields;
}

const char* event_type_name(WORD type) {
    switch (type) {
        case EVENTLOG_ERROR_TYPE: return "Error";
        case EVENTLOG_WARNING_TYPE: return "Warning";
        case EVENTLOG_AUDIT_SUCCESS: return "Audit Success";
        case EVENTLOG_AUDIT_FAILURE: return "Audit Failure";
        default: return "Information";
    }
}

LONG register_event_source_entry(const std::string& source, const std::string& message_file,
                                 DWORD types_supported) {
    RegKey key;
    LONG r = key.create(HKEY_LOCAL_MACHINE, std::string(kEventLogSourcesKey) + "\\" + source);
    if (r != ERROR_SUCCESS) return r;
    r = key.set_string("EventMessageFile", message_file);
    if (r != ERROR_SUCCESS) return r;
    return key.set_dword("TypesSupported", types_supported);
}

}  // namespace rs::sys

HANDLE RegisterEventSource(LPCSTR server, LPCSTR source) {
    if (server && *server) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!source || !*source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto s = std::make_unique<rs::sys::EventSource>();
    s->source = source;
    s->root = rs::sys::machine_root();
    return rs::sys::make_handle(std::move(s));
}

BOOL DeregisterEventSource(HANDLE event_log) {
    if (!rs::sys::handle_as<rs::sys::EventSource>(event_log)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(event_log);
}

namespace {

// Whether this process said that its records cannot be written, since its last one that was.
std::atomic<bool> g_loss_said{false};

// A record that cannot be written is lost: the process says so in its own output, once for
// each run of lost records, naming the log and what stands there.
BOOL write_record(const std::string& root, const std::string& line) {
    if (!rs::sys::append_line(root, line)) {
        const int err = errno;
        if (!g_loss_said.exchange(true)) {
            std::fprintf(stderr, "%s: event records cannot be written to the event log %s: %s; they are lost until it can be written again\n",
                         program_invocation_short_name, rs::sys::event_log_file(root).c_str(),
                         rs::sys::open_error_text(err).c_str());
            std::fflush(stderr);
        }
        SetLastError(rs::sys::win32_error_from_errno(err));
        return FALSE;
    }
    g_loss_said = false;
    return TRUE;
}

// The message of a record from its insertion strings.
std::string event_message(DWORD event_id, WORD num_strings, LPCSTR* strings) {
    std::vector<std::string> inserts;
    for (WORD i = 0; i < num_strings; ++i) inserts.emplace_back(strings && strings[i] ? strings[i] : "");
    std::string message;
    if (const char* text = rs::sys::find_message(event_id)) {
        message = rs::sys::render_message(text, inserts);
    } else {
        // No text for the id in this program: the insertion strings alone.
        for (const auto& ins : inserts) {
            std::string part = rs::sys::render_message("%1", {ins});
            if (part.empty()) continue;
            if (!message.empty()) message += " / ";
            message += part;
        }
    }
    return message;
}

// ReportEvent, with the insertion strings of the record's kind when a client chose parts of it.
BOOL report_event(HANDLE event_log, WORD type, WORD category, DWORD event_id, WORD num_strings, LPCSTR* strings,
                  LPCSTR* kind_strings) {
    auto* s = rs::sys::handle_as<rs::sys::EventSource>(event_log);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::string message = event_message(event_id, num_strings, strings);
    const std::string time = rs::sys::format_local_time(rs::sys::clock().wall_time());
    // The record without its time: what makes two records the same.
    const std::string record = rs::sys::event_record_fields(s->source, type, category, event_id) +
                               rs::sys::one_line(message);
    const std::string kind =
        kind_strings == nullptr ? std::string()
                                : rs::sys::event_record_fields(s->source, type, category, event_id) +
                                      rs::sys::one_line(event_message(event_id, num_strings, kind_strings));
    const std::optional<bool> written = rs::sys::bursts_of(s->root).write_unless_cut(
        s->source, message, record, rs::sys::clock().tick_ms(),
        [&](const std::string& body) { return write_record(s->root, time + body + "\n") != FALSE; }, kind);
    if (written.has_value()) return *written ? TRUE : FALSE;
    // A record left out counts as reported: its burst's note will say so.
    rs::sys::note_open_bursts_at_exit();
    return TRUE;
}

}  // namespace

BOOL ReportEvent(HANDLE event_log, WORD type, WORD category, DWORD event_id, PSID, WORD num_strings, DWORD,
                 LPCSTR* strings, LPVOID) {
    return report_event(event_log, type, category, event_id, num_strings, strings, nullptr);
}

BOOL rs::sys::report_event_of_kind(HANDLE event_log, WORD type, WORD category, DWORD event_id, WORD num_strings,
                                   LPCSTR* strings, LPCSTR* kind_strings) {
    return report_event(event_log, type, category, event_id, num_strings, strings, kind_strings);
}
