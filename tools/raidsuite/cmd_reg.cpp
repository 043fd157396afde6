// raidsuite reg: query, add and delete registry keys and values of the machine root, with the
// arguments and the output of Windows' reg tool.
#include <strings.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"
#include "tools/raidsuite/command.h"
#include "tools/raidsuite/identity_rules.h"
#include "tools/raidsuite/reg_text.h"

namespace {

using rs::sys::RegKey;
using rs::tool::Args;

constexpr const char* kName = "reg";
constexpr const char* kUsage =
    "usage: raidsuite reg query  KEY [/v NAME | /ve] [/s]\n"
    "       raidsuite reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "       raidsuite reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "\n"
    "KEY      HKLM\\path or HKEY_LOCAL_MACHINE\\path (the only root of a machine).\n"
    "/v NAME  the value NAME; /ve the default (unnamed) value; /va every value of the key.\n"
    "/s       query: the key and all its subkeys; add: the REG_MULTI_SZ separator (default \\0).\n"
    "/t TYPE  REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, REG_NONE.\n"
    "/d DATA  text; a decimal or 0x number for REG_DWORD; hex digits for REG_BINARY.\n"
    "/f       add: overwrite an existing value; delete: do not ask.\n"
    "The machine's host name and address (Hostname and IPAddress of\n"
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters) take only what\n"
    "'raidsuite machine init' takes, and cannot be deleted.\n"
    "Options may also be written -v, -t ... The exit code is 0 on success, 1 on failure.";

// The parsed command line: key_text is the key as typed, for messages; key is what parse_key_path
// returns, empty for the root itself; has_value with an empty value means the default value.
struct Options {
    std::string op;
    std::string key_text;
    std::string key;
    bool has_value = false;  // /v or /ve
    std::string value;
    bool all_values = false;  // /va
    bool recurse = false;
    bool force = false;
    std::string type = "REG_SZ";
    bool has_data = false;
    std::string data;
    // The two characters backslash and 0 as a user types them, handed to encode_data, not a NUL
    // byte.
    std::string separator = "\\0";
};

bool is_switch(const std::string& a, const char* name) {
    // Both / and - lead a switch, and the rest is compared whole and in any letter case: "/V" and
    // "-v" match "v", but "/ve" does not match "v", and a lone "/" matches nothing.
    return a.size() > 1 && (a[0] == '/' || a[0] == '-') && ::strcasecmp(a.c_str() + 1, name) == 0;
}

// Parses the arguments; prints the error and returns false when they are bad.
bool parse(const Args& args, Options& o) {
    if (args.empty()) {
        rs::tool::usage_error(kName, "missing operation (query, add or delete)");
        return false;
    }
    o.op = args[0];
    // Lower-cased so "QUERY" works too; the error below still quotes the operation as typed.
    for (char& c : o.op) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (o.op != "query" && o.op != "add" && o.op != "delete") {
        rs::tool::usage_error(kName, "unknown operation '" + args[0] + "'");
        return false;
    }
    if (args.size() < 2) {
        rs::tool::usage_error(kName, "missing key");
        return false;
    }
    o.key_text = args[1];
    auto key = rs::tool::parse_key_path(args[1]);
    if (!key) {
        rs::tool::usage_error(kName, "invalid key '" + args[1] + "': it must begin with HKLM\\ or HKEY_LOCAL_MACHINE\\");
        return false;
    }
    o.key = *key;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // A second /v or /ve is refused in either order, such as /ve after /v NAME.
        if ((is_switch(a, "v") || is_switch(a, "ve")) && o.has_value) {
            rs::tool::usage_error(kName, "the value is named twice");
            return false;
        }
        // Each switch is taken only for its operations: /s means recurse for query and the
        // separator for add, and a switch given to another operation falls to the unexpected
        // argument error.
        if (is_switch(a, "v")) {
            if (!rs::tool::option_value(kName, args, i, v)) return false;
            o.has_value = true;
            o.value = v;
        } else if (is_switch(a, "ve")) {
            o.has_value = true;
            // An empty name stands for the default value throughout, in query, add and delete.
            o.value.clear();
        } else if (is_switch(a, "va") && o.op == "delete") {
            o.all_values = true;
        } else if (is_switch(a, "s") && o.op == "query") {
            o.recurse = true;
        } else if (is_switch(a, "s") && o.op == "add") {
            if (!rs::tool::option_value(kName, args, i, o.separator)) return false;
        } else if (is_switch(a, "t") && o.op == "add") {
            if (!rs::tool::option_value(kName, args, i, o.type)) return false;
        } else if (is_switch(a, "d") && o.op == "add") {
            if (!rs::tool::option_value(kName, args, i, o.data)) return false;
            o.has_data = true;
        } else if (is_switch(a, "f") && o.op != "query") {
            o.force = true;
        } else {
            rs::tool::usage_error(kName, "unexpected argument '" + a + "' for " + o.op);
            return false;
        }
    }
    if (o.all_values && o.has_value) {
        rs::tool::usage_error(kName, "/va cannot be combined with /v or /ve");
        return false;
    }
    // Without a value or /va, delete removes the whole tree of the key, so an empty key, HKLM
    // itself, is refused here.
    if (o.op == "delete" && o.key.empty() && !o.has_value && !o.all_values) {
        rs::tool::usage_error(kName, "the root key itself cannot be deleted");
        return false;
    }
    return true;
}

std::string error_text(LONG r) {
    switch (r) {
        case ERROR_FILE_NOT_FOUND: return "The system was unable to find the specified registry key or value.";
        case ERROR_ACCESS_DENIED: return "Access is denied.";
        case ERROR_REGISTRY_CORRUPT: return "The registry file of this machine is damaged; it was left as it is.";
        default: return "The registry operation failed (error " + std::to_string(r) + ").";
    }
}

// Always 1, the failure code the usage promises; usage errors end with 2 through run.
int fail(LONG r) {
    std::cerr << "ERROR: " << error_text(r) << "\n";
    return 1;
}

std::string full_name(const std::string& path) {
    return path.empty() ? "HKEY_LOCAL_MACHINE" : "HKEY_LOCAL_MACHINE\\" + path;
}

void print_value(const rs::sys::RegValue& v) {
    std::cout << "    " << (v.name.empty() ? "(Default)" : v.name) << "    " << rs::tool::type_name(v.type) << "    "
              << rs::tool::display_data(v.type, v.data) << "\n";
}

// Recursive: found_any becomes true when a key is listed whole or one of its values matches /v by
// name in any letter case; the first key that fails to open ends the whole query with 1.
int query_key(const std::string& path, const Options& o, bool& found_any) {
    RegKey key;
    LONG r = key.open(HKEY_LOCAL_MACHINE, path, KEY_READ);
    if (r != ERROR_SUCCESS) return fail(r);
    if (o.has_value) {
        for (const auto& v : key.values()) {
            if (::strcasecmp(v.name.c_str(), o.value.c_str()) != 0) continue;
            std::cout << "\n" << full_name(path) << "\n";
            print_value(v);
            found_any = true;
        }
    } else {
        std::cout << "\n" << full_name(path) << "\n";
        for (const auto& v : key.values()) print_value(v);
        found_any = true;
    }
    // With /s each subkey is queried in turn; without /s and /v only the direct subkeys are named,
    // and with /v alone they are skipped.
    for (const auto& sub : key.subkeys()) {
        const std::string child = path.empty() ? sub : path + "\\" + sub;
        if (o.recurse) {
            if (int code = query_key(child, o, found_any)) return code;
        } else if (!o.has_value) {
            std::cout << "\n" << full_name(child) << "\n";
        }
    }
    return 0;
}

int do_query(const Options& o) {
    bool found = false;
    if (int code = query_key(o.key, o, found)) return code;
    // Without /v any key that opens counts as found; with /v a key lacking that value in every
    // queried key ends with file not found.
    if (!found) return fail(ERROR_FILE_NOT_FOUND);
    return 0;
}

bool confirm(const std::string& question) {
    // Off a terminal nothing is asked and the answer is no, so scripts must pass /f; an answer
    // beginning with y or Y is yes.
    if (!::isatty(0)) return false;
    std::cout << question << " (Yes/No)? " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// The machine's identity once the identity value o names is written.
rs::tool::MachineIdentity identity_after(const Options& o) {
    // Starts from the current identity and replaces the host name when the value is Hostname,
    // otherwise the address; without /d the new text is empty.
    rs::tool::MachineIdentity after = rs::tool::current_identity();
    (::strcasecmp(o.value.c_str(), "Hostname") == 0 ? after.host : after.address) = o.has_data ? o.data : "";
    return after;
}

// Why a value written to the machine's identity (its host name or address) cannot be taken, as
// machine init would refuse it: the machine's services could not serve or register under it.
std::optional<std::string> identity_fault(const Options& o, DWORD type) {
    // Three checks in order: the type must be REG_SZ, the text must pass the same rule as init's
    // option, and the change must be one identity_change_fault allows.
    const bool host = ::strcasecmp(o.value.c_str(), "Hostname") == 0;
    const char* what = host ? "host name" : "address";
    if (type != REG_SZ) {
        return std::string("the machine's ") + what + " is a REG_SZ value, not " + rs::tool::type_name(type);
    }
    const std::string text = o.has_data ? o.data : "";
    if (const auto fault = host ? rs::tool::host_name_fault(text) : rs::tool::address_text_fault(text)) return fault;
    return rs::tool::identity_change_fault(rs::tool::current_identity(), identity_after(o));
}

bool is_identity_value(const Options& o) {
    // The key is compared in any letter case with the Tcpip parameters key; /ve and other value
    // names are no identity values.
    return o.has_value && ::strcasecmp(o.key.c_str(), rs::sys::kTcpipParametersKey) == 0 &&
           (::strcasecmp(o.value.c_str(), "Hostname") == 0 || ::strcasecmp(o.value.c_str(), "IPAddress") == 0);
}

int do_add(const Options& o) {
    auto type = rs::tool::parse_type(o.type);
    if (!type) return rs::tool::usage_error(kName, "unknown type '" + o.type + "'");
    std::optional<std::vector<BYTE>> data;
    // Data is encoded only when a value or /d is given, so "reg add KEY" alone just makes the key;
    // a named value without /d gets "0" for REG_DWORD, such as /v N /t REG_DWORD giving 0, and
    // empty text otherwise.
    if (o.has_value || o.has_data) {
        data = rs::tool::encode_data(*type, o.has_data ? o.data : (*type == REG_DWORD ? "0" : ""), o.separator);
        if (!data) return rs::tool::usage_error(kName, "invalid data '" + o.data + "' for " + rs::tool::type_name(*type));
    }
    const bool identity = is_identity_value(o);
    // Checked before the key is created, so a refused identity writes nothing.
    if (const auto fault = identity ? identity_fault(o, *type) : std::nullopt) {
        std::cerr << "ERROR: " << *fault << ". Nothing was written: raidsuite machine init " << rs::sys::machine_root()
                  << " --host NAME --address A.B.C.D sets the machine's host name and address.\n";
        return 1;
    }
    // A new identity moves the machine's own hosts line and rollkeep.dat along, as machine init does.
    const rs::tool::MachineIdentity before = rs::tool::current_identity();
    RegKey key;
    LONG r = key.create(HKEY_LOCAL_MACHINE, o.key, KEY_ALL_ACCESS);
    if (r != ERROR_SUCCESS) return fail(r);
    if (data) {
        const std::string name = o.has_value ? o.value : "";
        // An existing value is overwritten only with /f or a yes on a terminal; off a terminal the
        // add is refused.
        if (!o.force && key.get_value(name) &&
            !confirm("Value " + (name.empty() ? std::string("(Default)") : name) + " exists, overwrite")) {
            std::cerr << "ERROR: The value exists; use /f to overwrite it.\n";
            return 1;
        }
        r = RegSetValueEx(key.get(), name.c_str(), 0, *type, data->data(), static_cast<DWORD>(data->size()));
        if (r != ERROR_SUCCESS) return fail(r);
    }
    std::string fault;
    // The identity files move only when the written value changed the identity, so writing the
    // same address again moves nothing.
    if (identity && rs::tool::current_identity() != before &&
        !rs::tool::change_identity_files(before, rs::tool::current_identity(), &fault)) {
        std::cerr << "ERROR: " << fault << "\n";
        return 1;
    }
    std::cout << "The operation completed successfully.\n";
    return 0;
}

int do_delete(const Options& o) {
    // Asked before the key is opened, so a missing key is reported only after a yes.
    if (!o.force) {
        std::string what = o.has_value ? "the registry value " + (o.value.empty() ? std::string("(Default)") : o.value)
                           : o.all_values ? "all values under the registry key " + o.key_text
                                          : "the registry key " + o.key_text;
        if (!confirm("Permanently delete " + what)) {
            std::cerr << "ERROR: Not deleted; use /f to delete without asking.\n";
            return 1;
        }
    }
    RegKey key;
    LONG r;
    // A value, or all values with /va, are deleted within the opened key; /va stops at the first
    // value that cannot be deleted.
    if (o.has_value || o.all_values) {
        r = key.open(HKEY_LOCAL_MACHINE, o.key, KEY_ALL_ACCESS);
        if (r != ERROR_SUCCESS) return fail(r);
        if (o.has_value) {
            r = RegDeleteValue(key.get(), o.value.c_str());
        } else {
            for (const auto& v : key.values()) {
                r = RegDeleteValue(key.get(), v.name.c_str());
                if (r != ERROR_SUCCESS) break;
            }
        }
    } else {
        // Without /v or /va the key is removed together with all its subkeys.
        r = RegDeleteTree(HKEY_LOCAL_MACHINE, o.key.c_str());
    }
    if (r != ERROR_SUCCESS) return fail(r);
    std::cout << "The operation completed successfully.\n";
    return 0;
}

int run(const Args& args) {
    Options o;
    // After a successful parse the operation is query, add or delete, so anything else here is
    // delete.
    if (!parse(args, o)) return 2;
    if (o.op == "query") return do_query(o);
    if (o.op == "add") return do_add(o);
    return do_delete(o);
}

const rs::tool::Registrar registrar({kName, "query, add and delete registry values of the machine", kUsage, run});

}  // namespace
