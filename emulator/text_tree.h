// A small readable tree format for the emulator's state file:
//
//   key value ...
//   name {
//     key value
//   }
//
// Lines starting with '#' are comments. Values are the rest of the line; strings are quoted
// with \" and \\ escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rs::emu {

struct TextChild;

struct TextNode {
  std::vector<std::pair<std::string, std::string>> values;
  // A named struct rather than std::pair: a pair of the node inside the node's own vector
  // needs the node complete, which not every standard library allows.
  std::vector<TextChild> children;

  const std::string* find(const std::string& key) const;
  std::vector<const TextNode*> children_named(const std::string& name) const;
};

struct TextChild {
  TextChild(std::string name, TextNode node) : first(std::move(name)), second(std::move(node)) {}
  std::string first;
  TextNode second;
};

std::string render_tree(const TextNode& node);
// nullopt with `error` set when the text is malformed.
std::optional<TextNode> parse_tree(const std::string& text, std::string* error);

std::string quote(const std::string& s);
// Reads a quoted string (or a bare word) from the front of `in`.
std::string unquote(const std::string& in);

// Bytes as lower-case hex digits, two per byte (state file values and journal lines).
std::string to_hex(const std::uint8_t* p, std::size_t n);

}  // namespace rs::emu
