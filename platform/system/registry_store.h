// The registry's tree and its text file (internal to the registry).
//
// File format, one key per block, every key listed (parents before children):
//   [SYSTEM\CurrentControlSet\Services\Sentrel]
//   @class="longbyte"   (the key's class, when it has one)
//   @time=1765700000    (last write, seconds since the epoch)
//   "Start"=dword:00000002
//   "ImagePath"=expand_sz:"%SystemRoot%\\system32\\raidwatch.exe"
//   "Names"=multi_sz:"a","b"
//   "Blob"=binary:01,02,ff
//   "Odd"=hex(0):..      (any type, or strings that are not well formed, as bytes)
// Strings escape \\ \" and control bytes (\n \r \t \xHH).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/registry.h"

namespace rs::sys::reg {

struct Node {
    std::string name;  // as created
    std::string class_name;
    std::vector<RegValue> values;                        // in the order first set
    std::map<std::string, std::unique_ptr<Node>> children;  // by lower-case name
    std::uint64_t last_write = 0;                        // seconds since the epoch

    RegValue* find_value(const std::string& name);
    Node* child(const std::string& name) const;
    Node& add_child(const std::string& name);
};

std::string lower(const std::string& s);
// Splits "A\B\\C" into its non-empty components.
std::vector<std::string> split_path(const std::string& path);

// Text form of the whole tree.
std::string serialize(const Node& root);
// Parses the text form; nullopt when the text is not well formed.
std::optional<std::unique_ptr<Node>> parse(const std::string& text);

// Escaped, quoted string for the file and for display.
std::string quote(const std::string& s);

}  // namespace rs::sys::reg
