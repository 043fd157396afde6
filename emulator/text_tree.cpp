/*
 * Parses and renders the nested text tree, and gives the quoted string and hex encodings that
 * state values use. parse_tree keeps a stack of open blocks, and render_tree indents two spaces
 * per level.
 */
#include "emulator/text_tree.h"

#include <sstream>

namespace rs::emu {
namespace {

// Carriage returns are stripped too, so CRLF text parses like LF text.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

void render(const TextNode& node, int depth, std::string& out) {
  std::string pad(static_cast<size_t>(depth) * 2, ' ');
  // Values come before child blocks, so any interleaving of keys and blocks is not kept. A key
  // with an empty value is written bare, and parse_tree reads it back with an empty value.
  for (const auto& [k, v] : node.values) out += pad + k + (v.empty() ? "" : " " + v) + "\n";
  for (const auto& [name, child] : node.children) {
    out += pad + name + " {\n";
    render(child, depth + 1, out);
    out += pad + "}\n";
  }
}

}  // namespace

const std::string* TextNode::find(const std::string& key) const {
  for (const auto& [k, v] : values)
    if (k == key) return &v;
  return nullptr;
}

std::vector<const TextNode*> TextNode::children_named(const std::string& name) const {
  std::vector<const TextNode*> out;
  for (const auto& [n, c] : children)
    if (n == name) out.push_back(&c);
  return out;
}

std::string render_tree(const TextNode& node) {
  std::string out;
  render(node, 0, out);
  return out;
}

std::optional<TextNode> parse_tree(const std::string& text, std::string* error) {
  TextNode root;
  // Only the top of the stack receives children, so the pointers beneath it, which point into
  // their parents' child vectors, stay valid.
  std::vector<TextNode*> stack{&root};
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    std::string line = trim(raw);
    // Only a line whose first non-blank character is # is a comment; a # later in a line belongs
    // to the value.
    if (line.empty() || line[0] == '#') continue;
    if (line == "}") {
      if (stack.size() == 1) {
        if (error) *error = "line " + std::to_string(line_no) + ": unmatched }";
        return std::nullopt;
      }
      stack.pop_back();
      continue;
    }
    if (line.back() == '{') {
      std::string name = trim(line.substr(0, line.size() - 1));
      if (name.empty() || name.find_first_of(" \t") != std::string::npos) {
        if (error) *error = "line " + std::to_string(line_no) + ": bad block name";
        return std::nullopt;
      }
      stack.back()->children.emplace_back(name, TextNode{});
      stack.push_back(&stack.back()->children.back().second);
      continue;
    }
    // The key is the first word, and the value is the trimmed rest of the line, inner spaces
    // included.
    size_t sp = line.find_first_of(" \t");
    if (sp == std::string::npos)
      stack.back()->values.emplace_back(line, "");
    else
      stack.back()->values.emplace_back(line.substr(0, sp), trim(line.substr(sp)));
  }
  if (stack.size() != 1) {
    if (error) *error = "unterminated block";
    return std::nullopt;
  }
  return root;
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Reading stops at the first unescaped quote, and a backslash takes the next character literally,
// except n, which becomes a newline. As a result, quote output reads back unchanged.
std::string unquote(const std::string& in) {
  if (in.empty() || in[0] != '"') return in;
  std::string out;
  for (size_t i = 1; i < in.size(); ++i) {
    char c = in[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < in.size()) {
      c = in[++i];
      if (c == 'n') c = '\n';
    }
    out += c;
  }
  return out;
}

std::string to_hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High nibble first: 0xA5 becomes "a5".
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

}  // namespace rs::emu
