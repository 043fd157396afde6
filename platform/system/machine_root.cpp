#include "platform/system/machine_root.h"

#include <dirent.h>
#include <strings.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/system/machine_check.h"
#include "platform/system/split.h"

namespace rs::sys {
namespace {

std::string strip_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool is_dir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path of dir's entry equal to name without regard to case; dir/name when none is.
std::string matching_child(const std::string& dir, const std::string& name) {
    const std::string exact = dir + "/" + name;
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return exact;
    std::string found = exact;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Function-local so that a program may reach the root during its static initialisation.
std::mutex& created_mutex() {
    static std::mutex m;
    return m;
}
std::string& created_root() {
    static std::string root;
    return root;
}

}  // namespace

bool make_dirs(const std::string& path) {
    if (path.empty()) return false;
    if (is_dir(path)) return true;
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            cur = path.substr(0, i);
            if (!cur.empty() && !is_dir(cur)) {
                if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
            }
        }
    }
    return is_dir(path);
}

bool machine_root_named() {
    const char* env = std::getenv("SystemRoot");
    return env != nullptr && *env != '\0';
}

namespace {

// The directory the program was started in: a relative SystemRoot names a root below it, also
// after the program changed its working directory (a service runs in its root).
const std::string& start_directory() {
    static const std::string dir = [] {
        std::vector<char> cwd(4096);
        return ::getcwd(cwd.data(), cwd.size()) != nullptr ? std::string(cwd.data()) : std::string();
    }();
    return dir;
}
[[maybe_unused]] const std::string& kStartDirectoryTaken = start_directory();

}  // namespace

std::string machine_root_path() {
    std::string root = machine_root_named() ? std::getenv("SystemRoot") : kDefaultMachineRoot;
    if (root.front() != '/' && !start_directory().empty()) {
        root = std::filesystem::path(start_directory() + "/" + root).lexically_normal().string();
    }
    return strip_trailing_slashes(root);
}

bool make_machine_dirs(const std::string& root, const std::string& path) {
    return is_dir(path) || (is_machine_root(root) && make_dirs(path));
}

std::string machine_root() {
    std::string root = machine_root_path();
    std::lock_guard<std::mutex> lock(created_mutex());
    if (root != created_root() || !is_dir(root)) {
        // A root that is no machine (a mistyped SystemRoot, an unset one on a host without a
        // machine at the default) is only looked at: its programs refuse it.
        if (!is_machine_root(root)) return root;
        // One spelling of the shared directory for every program: find an existing
        // "system32"/"Drivers" in any case before creating the canonical one.
        std::string dir = root;
        for (const char* part : {"System32", "drivers", "etc"}) {
            dir = matching_child(dir, part);
            make_dirs(dir);
        }
        created_root() = root;
    }
    return root;
}

std::string shared_dir() { return map_path(machine_root() + "/System32/drivers/etc"); }

std::string shared_file(const std::string& name) { return shared_dir() + "/" + name; }

std::string expand_system_root(const std::string& text) {
    static const std::string token = "%systemroot%";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%' && i + token.size() <= text.size() &&
            ::strncasecmp(text.c_str() + i, token.c_str(), token.size()) == 0) {
            out += machine_root();
            i += token.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string map_path(const std::string& windows_path) {
    std::string p = expand_system_root(windows_path);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    const std::string root = machine_root();
    if (p.size() < root.size() || p.compare(0, root.size(), root) != 0 ||
        (p.size() > root.size() && p[root.size()] != '/')) {
        return p;
    }
    return map_below(root, p.substr(root.size()));
}

std::string map_below(const std::string& root, const std::string& relative) {
    std::string out = root;
    for (const std::string& part : split_nonempty(relative, '/')) {
        if (part == ".") continue;
        out = matching_child(out, part);
    }
    return out;
}

std::string executable_name(const std::string& name) {
    if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0) {
        return name.substr(0, name.size() - 4);
    }
    return name;
}

namespace {

std::string resolved_executable() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The path the program was started by, links kept: a program linked into a machine's System32
// is at home there, as its path names it. Made absolute against the directory it was started
// in; the resolved executable when that name does not lead to this program.
std::string started_path() {
    const std::string resolved = resolved_executable();
    const char* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (name == nullptr || *name == '\0') return resolved;
    std::string path = name;
    if (path.front() != '/') {
        std::vector<char> cwd(4096);
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) return resolved;
        path = std::string(cwd.data()) + "/" + path;
    }
    path = std::filesystem::path(path).lexically_normal().string();
    return same_file(path, resolved) ? path : resolved;
}

// Taken before main runs, before the program changes its working directory.
const std::string& program_path_at_start() {
    static const std::string path = started_path();
    return path;
}
[[maybe_unused]] const std::string& kProgramPathTaken = program_path_at_start();

}  // namespace

std::string program_path() { return program_path_at_start(); }

std::string program_dir() {
    std::string p = program_path();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace rs::sys
