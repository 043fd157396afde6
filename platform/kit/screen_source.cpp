/*
 * Parses the readable screen source, one object per line, into window definitions. Each line is
 * split into tokens, and blank and comment lines are skipped; ParseObject turns a class word, a
 * name, an optional box, optional quoted text and key=value settings into one definition.
 * ParseScreenSource keeps a stack of open objects: a top-level window line opens a window that
 * "end" closes, and a line ending in "{" opens a container that "}" closes. The first error stops
 * parsing and is reported with its line number.
 */
#include "platform/kit/screen_source.h"

#include <charconv>
#include <map>
#include <optional>

#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/menu_objects.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"

namespace kit {

namespace {

struct Token {
  std::string text;
  // Set for text in double quotes, so a quoted end, } or { is never taken as a keyword.
  bool quoted = false;
};

struct ClassWord {
  std::uint32_t classId;
  // Flags preset by the class word; a cflags= setting replaces them instead of adding to them.
  std::uint32_t classFlags;
};

const std::map<std::string, ClassWord, std::less<>>& ClassWords() {
  // Several words share one class and differ only in class flags, as button, radio and check do.
  static const std::map<std::string, ClassWord, std::less<>> words = {
      {"button", {ID_BUTTON, 0}},
      {"radio", {ID_BUTTON, BTF_RADIO_STYLE}},
      {"check", {ID_BUTTON, BTF_CHECK_STYLE}},
      {"prompt", {ID_PROMPT, 0}},
      {"string", {ID_STRING, 0}},
      {"text", {ID_TEXT, 0}},
      {"integer", {ID_INTEGER, 0}},
      {"combo", {ID_COMBO_BOX, 0}},
      {"vtlist", {ID_VT_LIST, 0}},
      {"scrollbar", {ID_SCROLL_BAR, 0}},
      {"group", {ID_GROUP, 0}},
      {"menubar", {ID_PULL_DOWN_MENU, 0}},
      {"menu", {ID_PULL_DOWN_ITEM, 0}},
      {"item", {ID_POP_UP_ITEM, 0}},
      {"separator", {ID_POP_UP_ITEM, MNIF_SEPARATOR}},
      {"popupmenu", {ID_POP_UP_MENU, 0}},
      {"border", {ID_BORDER, 0}},
      {"title", {ID_TITLE, 0}},
      {"maxbutton", {ID_MAXIMIZE_BUTTON, 0}},
      {"minbutton", {ID_MINIMIZE_BUTTON, 0}},
      {"sysbutton", {ID_SYSTEM_BUTTON, 0}},
      {"icon", {ID_ICON, 0}},
      {"date", {ID_DATE, 0}},
      {"window", {ID_WINDOW, 0}},
  };
  return words;
}

// Names that flag values may use instead of numbers, joined with '|'.
const std::map<std::string, std::uint32_t, std::less<>>& FlagWords() {
  static const std::map<std::string, std::uint32_t, std::less<>> words = {
      {"nonselectable", WOF_NON_SELECTABLE}, {"nodestroy", WOAF_NO_DESTROY},
      {"current", WOS_CURRENT},             {"selected", WOS_SELECTED},
      {"ownerdraw", WOS_OWNERDRAW},         {"mdichild", WOS_MDI_CHILD},
      {"multiple", WOS_MULTIPLE_SELECTION}, {"sendvalue", BTF_SEND_VALUE},
      {"sticky", BTF_STICKY},               {"checkbox", BTF_CHECK_BOX},
      {"radiobutton", BTF_RADIO_BUTTON},    {"bitmaponly", BTF_BITMAP_ONLY},
      {"default", BTF_DEFAULT},             {"escape", BTF_ESCAPE},
      {"password", STF_PASSWORD},           {"readonly", STF_READ_ONLY},
      {"vertical", SBF_VERTICAL},           {"unsorted", CBF_UNSORTED},
      {"placement", WNF_PLACEMENT},         {"mdihost", WNF_MDI_HOST},
  };
  return words;
}

std::optional<std::int64_t> Number(std::string_view text) {
  bool negative = false;
  // The sign is taken before the base prefix, so "-0x10" gives -16.
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  int base = 10;
  // A digit must follow "0x": "0x" alone stays decimal and fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be digits of the base: "12a", "-" and an empty string all fail.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<std::uint32_t> Flags(std::string_view text) {
  std::uint32_t flags = 0;
  while (!text.empty()) {
    const std::size_t bar = text.find('|');
    const std::string_view part = text.substr(0, bar);
    // Each part between bars is a number or a flag word, ORed in, with the number tried first:
    // "default|0x100" gives BTF_DEFAULT with 0x100 set as well.
    if (auto number = Number(part)) {
      flags |= static_cast<std::uint32_t>(*number);
    } else if (auto word = FlagWords().find(part); word != FlagWords().end()) {
      flags |= word->second;
    } else {
      // One unknown part fails the whole value.
      return std::nullopt;
    }
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return flags;
}

bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  std::size_t at = 0;
  while (at < line.size()) {
    // Spaces, tabs and the carriage return of a CRLF line separate tokens.
    if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
      ++at;
      continue;
    }
    Token token;
    if (line[at] == '"') {
      token.quoted = true;
      ++at;
      bool closed = false;
      while (at < line.size()) {
        const char c = line[at++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && at < line.size()) {
          const char escaped = line[at++];
          token.text += escaped == 'n' ? '\n' : escaped;
        } else {
          token.text += c;
        }
      }
      // The closing quote must be on the same line.
      if (!closed) {
        error = "unterminated text";
        return false;
      }
    } else {
      const std::size_t start = at;
      while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
      // An unquoted token runs to the next blank, so a quote inside it is kept as text.
      token.text.assign(line.substr(start, at - start));
    }
    tokens.push_back(std::move(token));
  }
  return true;
}

// Parses "<class> <name> [x y w h] ["text"] [key=value...] [{]" into `object`; sets `opens`.
bool ParseObject(const std::vector<Token>& tokens, ObjectDefinition& object, bool& opens, std::string& error) {
  auto word = ClassWords().find(tokens[0].text);
  // A quoted first token never names a class.
  if (tokens[0].quoted || word == ClassWords().end()) {
    error = "unknown class \"" + tokens[0].text + "\"";
    return false;
  }
  if (tokens.size() < 2 || tokens[1].quoted) {
    error = "object without a name (use - for none)";
    return false;
  }
  object.classId = word->second.classId;
  object.classFlags = word->second.classFlags;
  // "-" stands for an empty name.
  object.name = tokens[1].text == "-" ? std::string() : tokens[1].text;
  std::size_t at = 2;
  // A box is present only when the token after the name is a number; once begun, all four numbers
  // must follow.
  if (at < tokens.size() && !tokens[at].quoted && Number(tokens[at].text)) {
    std::int64_t box[4];
    for (std::int64_t& value : box) {
      auto number = at < tokens.size() && !tokens[at].quoted ? Number(tokens[at].text) : std::nullopt;
      if (!number) {
        error = "expected four numbers: x y width height";
        return false;
      }
      value = *number;
      ++at;
    }
    // Width and height become inclusive right and bottom edges: "10 20 100 50" gives left 10, top
    // 20, right 109, bottom 69.
    object.region = Region{static_cast<int>(box[0]), static_cast<int>(box[1]), static_cast<int>(box[0] + box[2] - 1),
                           static_cast<int>(box[1] + box[3] - 1)};
  }
  // At most one quoted text, and only right after the name or the box.
  if (at < tokens.size() && tokens[at].quoted) object.text = tokens[at++].text;
  opens = false;
  for (; at < tokens.size(); ++at) {
    const Token& token = tokens[at];
    // "{" counts only as the last token; anywhere else it fails as a setting without '='.
    if (!token.quoted && token.text == "{" && at + 1 == tokens.size()) {
      opens = true;
      break;
    }
    const std::size_t equals = token.text.find('=');
    if (token.quoted || equals == std::string::npos) {
      error = "expected key=value, found \"" + token.text + "\"";
      return false;
    }
    const std::string key = token.text.substr(0, equals);
    // Split at the first '=', so a value may itself hold '='.
    const std::string value = token.text.substr(equals + 1);
    if (key == "bitmap") {
      object.bitmap = value;
      continue;
    }
    if (key == "user") {
      object.userFunction = value;
      continue;
    }
    // Each of the four flag keys replaces its field, so cflags= overrides the class word's preset.
    if (key == "flags" || key == "adv" || key == "cflags" || key == "status") {
      auto flags = Flags(value);
      if (!flags) {
        error = "bad flags \"" + value + "\"";
        return false;
      }
      (key == "flags" ? object.objectFlags
       : key == "adv" ? object.advancedFlags
       : key == "cflags" ? object.classFlags
                         : object.status) = *flags;
      continue;
    }
    // The other keys take 32-bit numbers; the parsed 64-bit value is narrowed by the cast below.
    std::int32_t* field = key == "value"    ? &object.value
                          : key == "number" ? &object.numberId
                          : key == "max"    ? &object.maxLength
                          : key == "help"   ? &object.helpContext
                                            : nullptr;
    if (field == nullptr) {
      error = "unknown key \"" + key + "\"";
      return false;
    }
    auto number = Number(value);
    if (!number) {
      error = "bad number \"" + value + "\" for " + key;
      return false;
    }
    *field = static_cast<std::int32_t>(*number);
  }
  return true;
}

}  // namespace

bool ParseScreenSource(std::string_view text, std::vector<ObjectDefinition>& windows, std::string& error) {
  // Cleared first; after an error it holds what was parsed up to that line.
  windows.clear();
  // The open objects: the window at the bottom, then nested containers.
  std::vector<ObjectDefinition*> open;
  int lineNumber = 0;
  auto fail = [&](const std::string& reason) {
    error = "line " + std::to_string(lineNumber) + ": " + reason;
    return false;
  };
  while (!text.empty()) {
    ++lineNumber;
    // The last line may lack a newline, and a final newline adds no empty line.
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

    std::vector<Token> tokens;
    std::string reason;
    if (!Tokenize(line, tokens, reason)) return fail(reason);
    // Blank lines and lines starting with an unquoted '#' are skipped, though they still count for
    // line numbers.
    if (tokens.empty() || (!tokens[0].quoted && tokens[0].text.starts_with('#'))) continue;

    const std::string& first = tokens[0].text;
    if (!tokens[0].quoted && first == "end") {
      // "end" is accepted only when every "{" has been closed, leaving just the window open.
      if (open.size() != 1) return fail(open.empty() ? "\"end\" outside a window" : "\"end\" before \"}\"");
      open.clear();
      continue;
    }
    if (!tokens[0].quoted && first == "}") {
      // The window at the bottom of the stack is closed by "end", never by "}".
      if (open.size() < 2) return fail("\"}\" without an open object");
      open.pop_back();
      continue;
    }
    ObjectDefinition object;
    bool opens = false;
    if (!ParseObject(tokens, object, opens, reason)) return fail(reason);
    // A window line at top level starts a new window; a window line inside one is added as an
    // ordinary child.
    if (object.classId == ID_WINDOW && open.empty()) {
      if (opens) return fail("a window block needs no \"{\"");
      for (const ObjectDefinition& window : windows) {
        if (window.name == object.name) return fail("window " + object.name + " defined twice");
      }
      windows.push_back(std::move(object));
      // Pushing onto windows cannot move a pointer held in open, because open is empty at this
      // point.
      open.push_back(&windows.back());
      continue;
    }
    if (open.empty()) return fail("object outside a window");
    ObjectDefinition& parent = *open.back();
    // Pushing may move the parent's earlier children, but none of them is open: an open child
    // would be on top of the stack instead of this parent.
    parent.children.push_back(std::move(object));
    // Example: the line group g 0 0 100 50 "Box" { adds the group to its parent and makes it the
    // target of the following lines until "}".
    if (opens) open.push_back(&parent.children.back());
  }
  if (!open.empty()) {
    // Input that ends while a window is open fails with that window's name.
    error = "window " + open.front()->name + " has no \"end\"";
    return false;
  }
  return true;
}

}  // namespace kit
