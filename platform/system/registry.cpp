/*
 * Implements the registry calls over one text file per machine root, kept in memory as a cached
 * tree. Each root gets one Store, made on first use and never removed. Its read runs an operation
 * after refresh has re-parsed the file whenever the file's stamp changed. Its write does the same
 * under a lock file, then saves the whole tree back and restores the cache when saving fails.
 * Handles are heap HKEY__ values listed in open_keys. Calls on a handle copy its value under
 * g_keys_mutex and look its path up afresh, so a key deleted meanwhile gives ERROR_KEY_DELETED.
 * RegKey wraps a handle and builds its getters and setters on RegQueryValueEx and RegSetValueEx.
 */
#include "platform/system/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/file_io.h"
#include "platform/system/last_error.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry_store.h"

// An open key: the machine it belongs to, its path below HKEY_LOCAL_MACHINE and its rights.
struct HKEY__ {
    std::string root;
    std::vector<std::string> path;
    // The rights effective_access derived when the handle was opened; with_key checks each call's
    // need against them.
    REGSAM access = 0;
};

namespace rs::sys {
namespace {

using reg::Node;

constexpr REGSAM kMaximumAllowed = 0x02000000;

// Keeps only the key rights that were asked for and widens the generic ones. GENERIC_READ adds
// KEY_READ, GENERIC_WRITE adds KEY_WRITE, and GENERIC_ALL or kMaximumAllowed grant KEY_ALL_ACCESS;
// any other bits are dropped.
REGSAM effective_access(REGSAM desired) {
    REGSAM a = desired & KEY_ALL_ACCESS;
    if (desired & (GENERIC_ALL | kMaximumAllowed)) a |= KEY_ALL_ACCESS;
    if (desired & GENERIC_READ) a |= KEY_READ;
    if (desired & GENERIC_WRITE) a |= KEY_WRITE;
    return a;
}

std::string config_dir(const std::string& root) { return map_below(root, "System32/config"); }

std::uint64_t now_seconds() { return static_cast<std::uint64_t>(clock().wall_time()); }

// The keys a machine's registry is written with: the event sources' and the machine's identity
// with its two values, its host name and address (empty: this host's name, all addresses). A
// registry without them was emptied or cut short (a disk fault, a copy broken off) and is
// damaged like one that does not parse: a program that read on would take the machine for one
// without services, or for this host serving at every address instead of the machine.
constexpr const char* kMachineKeys[] = {kEventLogSourcesKey, kTcpipParametersKey};
constexpr const char* kIdentityValues[] = {"Hostname", "IPAddress"};

// Walks the components reg::split_path yields, one child at a time; nullptr as soon as any
// component is missing.
const Node* find_path(const Node& root, const char* key) {
    const Node* n = &root;
    for (const std::string& part : reg::split_path(key)) {
        if (!(n = n->child(part))) return nullptr;
    }
    return n;
}

// Value names compare case-insensitively through reg::lower, so "hostname" matches "Hostname".
bool has_value(const Node& node, const char* name) {
    const std::string wanted = reg::lower(name);
    return std::any_of(node.values.begin(), node.values.end(),
                       [&](const RegValue& v) { return reg::lower(v.name) == wanted; });
}

bool holds_machine_keys(const Node& root) {
    for (const char* key : kMachineKeys) {
        if (!find_path(root, key)) return false;
    }
    // Always found, since the loop above checked every entry of kMachineKeys, which includes this
    // one.
    const Node& identity = *find_path(root, kTcpipParametersKey);
    return std::all_of(std::begin(kIdentityValues), std::end(kIdentityValues),
                       [&](const char* name) { return has_value(identity, name); });
}

// Creates whichever components of the machine keys are missing and stamps each new one with the
// current time. It adds any missing identity value as REG_SZ holding one zero byte. Keys and
// values that already exist are left as they are.
void add_machine_keys(Node& root) {
    for (const char* key : kMachineKeys) {
        Node* n = &root;
        for (const std::string& part : reg::split_path(key)) {
            if (!n->child(part)) n->add_child(part).last_write = now_seconds();
            n = n->child(part);
        }
        if (std::strcmp(key, kTcpipParametersKey) != 0) continue;
        for (const char* name : kIdentityValues) {
            if (!has_value(*n, name)) n->values.push_back(RegValue{name, REG_SZ, {0}});
        }
    }
}

// The cached tree of one machine's registry file.
class Store {
public:
    explicit Store(const std::string& root) : dir_(config_dir(root)), file_(registry_file_of(root)) {}

    // Refreshes the cache first, so op runs only on a tree that parsed and holds the machine keys.
    // Everything runs under mutex_, so no thread of this process sees a half-changed tree.
    LONG read(const std::function<LONG(Node&)>& op) {
        std::lock_guard<std::mutex> lock(mutex_);
        LONG r = refresh();
        return r != ERROR_SUCCESS ? r : op(*tree_);
    }

    // Runs op on the newest tree under the machine-wide writer lock and, when it succeeds,
    // replaces the file atomically. Only a machine's registry is written: the first one is
    // written by what makes the machine, never by a program that found no machine there.
    LONG write(const std::function<LONG(Node&)>& op, bool makes_machine = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A missing registry file means there is no machine at this root, so a plain write fails
        // instead of creating one.
        if (!makes_machine && !file_stamp(file_).exists) return ERROR_PATH_NOT_FOUND;
        if (!make_dirs(dir_)) return ERROR_ACCESS_DENIED;
        // Held until write returns. It orders writers across processes, while mutex_ only orders
        // the threads of this one.
        FileLock lock_file(dir_ + "/registry.lock");
        if (!lock_file.ok()) {
            const int err = lock_file.error();
            return err == EACCES || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
        }
        // Rereading under the lock means op sees every change another process saved before the
        // lock was taken.
        LONG r = refresh();
        if (r == ERROR_SUCCESS) {
            // Work on a copy so that a failed save leaves the cache as the file is.
            std::string before = reg::serialize(*tree_);
            r = op(*tree_);
            if (r == ERROR_SUCCESS) {
                // A machine key or identity value is never deleted: the registry would be
                // damaged from then on.
                LONG saved = holds_machine_keys(*tree_) ? save() : ERROR_ACCESS_DENIED;
                if (saved != ERROR_SUCCESS) {
                    // Puts the tree back as it was before op. Clearing stamp_ drops the cache's
                    // claim to match the file, so the next refresh compares against an empty
                    // stamp.
                    tree_ = std::move(*reg::parse(before));
                    stamp_ = FileStamp{};
                    r = saved;
                }
            }
        }
        return r;
    }

private:
    LONG refresh() {
        FileStamp now = file_stamp(file_);
        // Cache hit: the file's stamp is unchanged since the last parse or save, so nothing is
        // read.
        if (tree_ && now == stamp_) return ERROR_SUCCESS;
        if (!now.exists) {
            // Only a registry that is not there is an empty one: a link that leads nowhere, or a
            // loop of links, is one that cannot be read.
            struct stat st {};
            // A successful lstat means a directory entry exists even though file_stamp found no
            // file.
            if (::lstat(file_.c_str(), &st) == 0) return ERROR_REGISTRY_IO_FAILED;
            // A missing file reads as an empty tree. That tree fails holds_machine_keys, so a
            // write saves it only when its op adds those keys, as create_registry does.
            tree_ = std::make_unique<Node>();
            stamp_ = now;
            return ERROR_SUCCESS;
        }
        std::string text;
        if (!read_bounded_file(file_, kRegistryFileLimit, text)) {
            return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
        }
        auto parsed = reg::parse(text);
        // Clearing tree_ makes the next call reread the file instead of using a tree read before
        // the damage.
        if (!parsed || !holds_machine_keys(**parsed)) {
            tree_.reset();
            return ERROR_REGISTRY_CORRUPT;
        }
        tree_ = std::move(*parsed);
        stamp_ = now;
        return ERROR_SUCCESS;
    }

    LONG save() {
        // Serializes the whole tree and replaces the file, synced, passing stamp_ as both stamp
        // arguments. EACCES or EROFS map to ERROR_ACCESS_DENIED; any other error maps to
        // ERROR_REGISTRY_IO_FAILED.
        const int err = replace_stamped(file_, reg::serialize(*tree_), 0644, Durability::synced, stamp_, stamp_);
        if (err != 0) return err == EACCES || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
        return ERROR_SUCCESS;
    }

    std::mutex mutex_;
    std::string dir_;
    std::string file_;
    // Null until the first successful refresh, and again after a damaged file was found.
    std::unique_ptr<Node> tree_;
    // The file stamp tree_ was read from or saved as; refresh compares it with the file's current
    // stamp.
    FileStamp stamp_;
};

std::mutex g_stores_mutex;
// Allocated once and never destroyed, so it stays usable during static destruction. Entries are
// never erased, so the Store& that store_for returns stays valid after g_stores_mutex is released.
std::map<std::string, std::unique_ptr<Store>>& stores() {
    static auto* m = new std::map<std::string, std::unique_ptr<Store>>();
    return *m;
}

Store& store_for(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_stores_mutex);
    // operator[] inserts an empty pointer for a new root, which the next line fills. The map key
    // is the root string exactly as given.
    auto& s = stores()[root];
    if (!s) s = std::make_unique<Store>(root);
    return *s;
}

std::mutex g_keys_mutex;
// Every handle new_handle gave out that RegCloseKey has not yet closed; being listed here is what
// makes a handle valid.
std::set<HKEY>& open_keys() {
    static auto* s = new std::set<HKEY>();
    return *s;
}

// The key a handle stands for, as a fresh value (HKEY_LOCAL_MACHINE: the current machine).
bool resolve_handle(HKEY key, HKEY__& out) {
    if (key == HKEY_LOCAL_MACHINE) {
        out.root = machine_root();
        out.path.clear();
        out.access = KEY_ALL_ACCESS;
        return true;
    }
    std::lock_guard<std::mutex> lock(g_keys_mutex);
    if (!open_keys().count(key)) return false;
    // Copied under g_keys_mutex, so a RegCloseKey on another thread cannot free the value while it
    // is read. Callers work only on the copy.
    out = *key;
    return true;
}

HKEY new_handle(HKEY__ value) {
    HKEY h = new HKEY__(std::move(value));
    std::lock_guard<std::mutex> lock(g_keys_mutex);
    open_keys().insert(h);
    return h;
}

Node* find_node(Node& root, const std::vector<std::string>& path) {
    Node* n = &root;
    for (const auto& p : path) {
        n = n->child(p);
        if (!n) return nullptr;
    }
    return n;
}

bool valid_key_name(const std::string& name) {
    // At most 255 characters and no control characters below 0x20. RegKey::subkeys sizes its
    // buffer for this limit.
    if (name.size() > 255) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A null sub_key leaves the base path unchanged. That is how RegDeleteTree with no subkey name
// reaches the key itself.
std::vector<std::string> join(const std::vector<std::string>& base, const char* sub) {
    std::vector<std::string> p = base;
    if (sub) {
        for (auto& part : reg::split_path(sub)) p.push_back(part);
    }
    return p;
}

// Runs op on the node of an open key. need: the access right the call requires.
LONG with_key(HKEY key, REGSAM need, bool writes, const std::function<LONG(Node& root, Node& node)>& op) {
    HKEY__ k;
    if (!resolve_handle(key, k)) return ERROR_INVALID_HANDLE;
    // Every bit of need must be present, so a handle opened with KEY_READ fails a call that needs
    // KEY_SET_VALUE.
    if ((k.access & need) != need) return ERROR_ACCESS_DENIED;
    // HKEY_LOCAL_MACHINE itself holds only keys, as on Windows.
    if (writes && k.path.empty()) return ERROR_ACCESS_DENIED;
    auto body = [&](Node& root) -> LONG {
        Node* n = find_node(root, k.path);
        // The handle's path no longer exists because it was deleted through another handle or by
        // another process.
        if (!n) return ERROR_KEY_DELETED;
        return op(root, *n);
    };
    Store& s = store_for(k.root);
    // Writes go through Store::write, so a successful change is saved to the file before the call
    // returns.
    return writes ? s.write(body) : s.read(body);
}

FILETIME to_filetime(std::uint64_t seconds) {
    // 100-ns intervals since 1601-01-01.
    std::uint64_t t = (seconds + 11644473600ULL) * 10000000ULL;
    // For 0 seconds, t is 11644473600 * 10000000 = 116444736000000000, split into its low and high
    // 32-bit halves.
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Copies a name into a character buffer; size in characters with the terminator on input,
// without it on output.
LONG copy_name(const std::string& name, LPSTR buf, LPDWORD size) {
    if (!size) return ERROR_INVALID_PARAMETER;
    // The buffer needs room for the terminator. A 5-character name needs *size of at least 6, and
    // on success *size becomes 5.
    if (!buf || *size < name.size() + 1) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(buf, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG copy_data(const std::vector<BYTE>& data, LPBYTE buf, LPDWORD size) {
    // Without a size pointer, only a call that also has no buffer succeeds.
    if (!size) return buf ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(data.size());
    // A null buffer is a size query: *size gets the data's length and the call succeeds.
    if (!buf) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(buf, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

}  // namespace

std::string registry_file_of(const std::string& root) { return config_dir(root) + "/registry.txt"; }

std::string registry_file() { return registry_file_of(machine_root()); }

LONG create_registry(const std::string& root) {
    // Passes makes_machine, so this write may start from a missing file. On an existing registry
    // it only adds the machine keys and values that are missing.
    return store_for(root).write(
        [](Node& tree) {
            add_machine_keys(tree);
            return ERROR_SUCCESS;
        },
        true);
}

}  // namespace rs::sys

using rs::sys::reg::Node;

LONG RegOpenKeyEx(HKEY key, LPCSTR sub_key, DWORD, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HKEY__ k;
    if (!rs::sys::resolve_handle(key, k)) return ERROR_INVALID_HANDLE;
    // The rights come from desired alone, not from the rights of the parent handle.
    HKEY__ target{k.root, rs::sys::join(k.path, sub_key), rs::sys::effective_access(desired)};
    LONG r = rs::sys::store_for(k.root).read([&](Node& root) -> LONG {
        // The opening key is checked before the target, so losing it reports ERROR_KEY_DELETED
        // rather than ERROR_FILE_NOT_FOUND.
        Node* n = rs::sys::find_node(root, k.path);
        if (!n) return ERROR_KEY_DELETED;
        Node* t = rs::sys::find_node(root, target.path);
        if (!t) return ERROR_FILE_NOT_FOUND;
        // Keep the stored spelling of every component.
        Node* walk = &root;
        for (auto& part : target.path) {
            walk = walk->child(part);
            part = walk->name;
        }
        return ERROR_SUCCESS;
    });
    // The handle is made only after the read succeeded, so *result stays nullptr on every failure.
    if (r == ERROR_SUCCESS) *result = rs::sys::new_handle(std::move(target));
    return r;
}

LONG RegCreateKeyEx(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR class_name, DWORD, REGSAM desired,
                    LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (!result || reserved != 0) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HKEY__ k;
    if (!rs::sys::resolve_handle(key, k)) return ERROR_INVALID_HANDLE;
    HKEY__ target{k.root, rs::sys::join(k.path, sub_key), rs::sys::effective_access(desired)};
    // Names are checked before any store is touched, so an invalid part fails without taking a
    // lock.
    for (const auto& part : target.path) {
        if (!rs::sys::valid_key_name(part)) return ERROR_INVALID_PARAMETER;
    }
    bool created = false;
    auto op = [&](Node& root) -> LONG {
        if (!rs::sys::find_node(root, k.path)) return ERROR_KEY_DELETED;
        Node* n = &root;
        // Each missing component is created. part is rewritten to the stored spelling, so an
        // existing key that differs in case keeps its own spelling.
        for (auto& part : target.path) {
            Node* c = n->child(part);
            if (!c) {
                c = &n->add_child(part);
                c->last_write = rs::sys::now_seconds();
                created = true;
            }
            part = c->name;
            n = c;
        }
        // A class name is applied only when this call created at least one key, and only to the
        // last key of the path.
        if (created && class_name) n->class_name = class_name;
        return ERROR_SUCCESS;
    };
    // Opening an existing key needs no write; only a missing key takes the writer lock.
    LONG r = rs::sys::store_for(k.root).read([&](Node& root) -> LONG {
        if (!rs::sys::find_node(root, k.path)) return ERROR_KEY_DELETED;
        return rs::sys::find_node(root, target.path) ? op(root) : ERROR_FILE_NOT_FOUND;
    });
    // Not found while reading, so write tries under the writer lock. There op finds any key
    // another process created meanwhile, and created stays false for it.
    if (r == ERROR_FILE_NOT_FOUND) {
        target.path = rs::sys::join(k.path, sub_key);
        r = rs::sys::store_for(k.root).write(op);
        if (r != ERROR_SUCCESS) return r;
    } else if (r != ERROR_SUCCESS) {
        return r;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = rs::sys::new_handle(std::move(target));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(rs::sys::g_keys_mutex);
        // Erasing first under the lock means a second close of the same handle finds it gone and
        // gets ERROR_INVALID_HANDLE.
        if (!rs::sys::open_keys().erase(key)) return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR value_name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD data_size) {
    // Data without a size pointer is refused up front. Null data with a size pointer is a size
    // query.
    if (data && !data_size) return ERROR_INVALID_PARAMETER;
    std::string name = value_name ? value_name : "";
    return rs::sys::with_key(key, KEY_QUERY_VALUE, false, [&](Node&, Node& n) -> LONG {
        rs::sys::RegValue* v = n.find_value(name);
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (type) *type = v->type;
        return rs::sys::copy_data(v->data, data, data_size);
    });
}

LONG RegSetValueEx(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data, DWORD data_size) {
    if (reserved != 0) return ERROR_INVALID_PARAMETER;
    // A null pointer is accepted only with data_size 0, which stores a value with no bytes.
    if (!data && data_size) return ERROR_NOACCESS;
    std::string name = value_name ? value_name : "";
    // Copied before the store lock is taken; the op then moves the bytes into the value.
    std::vector<BYTE> bytes(data, data + (data ? data_size : 0));
    return rs::sys::with_key(key, KEY_SET_VALUE, true, [&](Node&, Node& n) -> LONG {
        rs::sys::RegValue* v = n.find_value(name);
        if (!v) {
            // A new value is appended, so RegEnumValue indexes values in the order they were first
            // set.
            n.values.push_back(rs::sys::RegValue{name, type, {}});
            v = &n.values.back();
        }
        v->type = type;
        v->data = std::move(bytes);
        // Setting a value stamps its key; RegEnumKeyEx reports that stamp as the last write time.
        n.last_write = rs::sys::now_seconds();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, LPCSTR value_name) {
    // Lowered once here and compared with each stored name lowered the same way, so deletion
    // ignores case.
    std::string name = rs::sys::reg::lower(value_name ? value_name : "");
    return rs::sys::with_key(key, KEY_SET_VALUE, true, [&](Node&, Node& n) -> LONG {
        auto it = std::find_if(n.values.begin(), n.values.end(),
                               [&](const rs::sys::RegValue& v) { return rs::sys::reg::lower(v.name) == name; });
        if (it == n.values.end()) return ERROR_FILE_NOT_FOUND;
        n.values.erase(it);
        n.last_write = rs::sys::now_seconds();
        return ERROR_SUCCESS;
    });
}

namespace {
LONG delete_key(HKEY key, LPCSTR sub_key, bool tree) {
    HKEY__ k;
    if (!rs::sys::resolve_handle(key, k)) return ERROR_INVALID_HANDLE;
    std::vector<std::string> path = rs::sys::join(k.path, sub_key);
    return rs::sys::store_for(k.root).write([&](Node& root) -> LONG {
        if (!rs::sys::find_node(root, k.path)) return ERROR_KEY_DELETED;
        Node* n = rs::sys::find_node(root, path);
        if (!n) return ERROR_FILE_NOT_FOUND;
        // An empty path is HKEY_LOCAL_MACHINE itself, which is neither deleted nor emptied.
        if (path.empty()) return ERROR_ACCESS_DENIED;
        if (tree && path.size() == k.path.size()) {
            // The key's own contents: RegDeleteTree with no subkey name.
            n->children.clear();
            n->values.clear();
            return ERROR_SUCCESS;
        }
        // RegDeleteKey removes only a key without subkeys; having values does not stop it.
        if (!tree && !n->children.empty()) return ERROR_ACCESS_DENIED;
        std::vector<std::string> parent_path(path.begin(), path.end() - 1);
        Node* parent = rs::sys::find_node(root, parent_path);
        // Children are keyed by lowered name. The parent exists because n was found below it.
        parent->children.erase(rs::sys::reg::lower(path.back()));
        return ERROR_SUCCESS;
    });
}
}  // namespace

LONG RegDeleteKey(HKEY key, LPCSTR sub_key) {
    if (!sub_key) return ERROR_INVALID_PARAMETER;
    return delete_key(key, sub_key, false);
}

LONG RegDeleteTree(HKEY key, LPCSTR sub_key) { return delete_key(key, sub_key, true); }

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR class_name,
                  LPDWORD class_size, PFILETIME last_write_time) {
    return rs::sys::with_key(key, KEY_ENUMERATE_SUB_KEYS, false, [&](Node&, Node& n) -> LONG {
        // index counts in the children container's key order; callers loop from 0 until
        // ERROR_NO_MORE_ITEMS.
        if (index >= n.children.size()) return ERROR_NO_MORE_ITEMS;
        auto it = n.children.begin();
        std::advance(it, index);
        const Node& c = *it->second;
        LONG r = rs::sys::copy_name(c.name, name, name_size);
        if (r != ERROR_SUCCESS) return r;
        // Without a class buffer, class_size, when given, gets the class name's length without a
        // terminator.
        if (class_name) {
            r = rs::sys::copy_name(c.class_name, class_name, class_size);
            if (r != ERROR_SUCCESS) return r;
        } else if (class_size) {
            *class_size = static_cast<DWORD>(c.class_name.size());
        }
        if (last_write_time) *last_write_time = rs::sys::to_filetime(c.last_write);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR value_name, LPDWORD value_name_size, LPDWORD, LPDWORD type,
                  LPBYTE data, LPDWORD data_size) {
    if (data && !data_size) return ERROR_INVALID_PARAMETER;
    return rs::sys::with_key(key, KEY_QUERY_VALUE, false, [&](Node&, Node& n) -> LONG {
        if (index >= n.values.size()) return ERROR_NO_MORE_ITEMS;
        const rs::sys::RegValue& v = n.values[index];
        LONG r = rs::sys::copy_name(v.name, value_name, value_name_size);
        if (r != ERROR_SUCCESS) return r;
        if (type) *type = v.type;
        return rs::sys::copy_data(v.data, data, data_size);
    });
}

namespace rs::sys {

LONG RegKey::open(HKEY parent, const std::string& path, REGSAM access) {
    // Closes any handle already held, so reopening through the same RegKey leaves no handle open.
    close();
    return RegOpenKeyEx(parent, path.c_str(), 0, access, &key_);
}

LONG RegKey::create(HKEY parent, const std::string& path, REGSAM access, const char* class_name) {
    close();
    return RegCreateKeyEx(parent, path.c_str(), 0, const_cast<LPSTR>(class_name), REG_OPTION_NON_VOLATILE, access,
                          nullptr, &key_, nullptr);
}

void RegKey::close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

std::optional<RegValue> RegKey::get_value(const std::string& name) const {
    DWORD type = 0, size = 0;
    // Queries the size, then reads. If the value grew in between, the read gives ERROR_MORE_DATA
    // and the loop asks again, up to 8 times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (RegQueryValueEx(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
        std::vector<BYTE> data(size);
        LONG r = RegQueryValueEx(key_, name.c_str(), nullptr, &type, data.data(), &size);
        if (r == ERROR_MORE_DATA) continue;  // changed by another process in between
        if (r != ERROR_SUCCESS) return std::nullopt;
        // size now holds the bytes actually copied, which can be fewer than queried if the value
        // shrank.
        data.resize(size);
        return RegValue{name, type, std::move(data)};
    }
    return std::nullopt;
}

std::optional<std::string> RegKey::get_string(const std::string& name) const {
    auto v = get_value(name);
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::nullopt;
    std::string s(v->data.begin(), v->data.end());
    // Stops at the first NUL, so the terminator that set_string stores, and anything after it, is
    // dropped.
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

std::optional<DWORD> RegKey::get_dword(const std::string& name) const {
    auto v = get_value(name);
    // Needs exactly 4 bytes, read little-endian: bytes 01 02 00 00 give 0x201 = 513.
    if (!v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
    return static_cast<DWORD>(v->data[0]) | static_cast<DWORD>(v->data[1]) << 8 |
           static_cast<DWORD>(v->data[2]) << 16 | static_cast<DWORD>(v->data[3]) << 24;
}

LONG RegKey::set_string(const std::string& name, const std::string& value, DWORD type) {
    // The size counts the terminator, so "abc" is stored as 4 bytes.
    return RegSetValueEx(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
}

LONG RegKey::set_dword(const std::string& name, DWORD value) {
    BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                 static_cast<BYTE>(value >> 24)};
    return RegSetValueEx(key_, name.c_str(), 0, REG_DWORD, b, 4);
}

std::vector<std::string> RegKey::subkeys() const {
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // 256 holds the longest name valid_key_name accepts, 255 characters, plus the terminator.
        DWORD size = sizeof name;
        if (RegEnumKeyEx(key_, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.emplace_back(name, size);
    }
    return out;
}

std::vector<RegValue> RegKey::values() const {
    std::vector<RegValue> out;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD name_size = sizeof name;
        DWORD type = 0, size = 0;
        // Asks for names only; the data comes from get_value by name, which sizes its own buffer.
        if (RegEnumValue(key_, i, name, &name_size, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        auto v = get_value(std::string(name, name_size));
        if (v) out.push_back(std::move(*v));
    }
    return out;
}

}  // namespace rs::sys
