// Build-time tool of the console's resources:
//   resource_tool strings <strings.txt> <out.cpp>
//       the numbered strings as the C++ source of language.dll's exported table;
//   resource_tool screen <raidscrn.src> <bitmaps.txt> <raidscrn.dat> <program directory> [<png directory>]
//       the screen file packed with its bitmaps (and each as a PNG to look at); the program's
//       own bitmaps ("#103", "#configwiz") go to the program directory as 103.png, configwiz.png;
//   resource_tool sound <sound.wav>
//       the short chime the console plays when its speaker is turned on.
// Authoring faults (a duplicate number or name, a bitmap that does not exist) stop the build.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/kit/screen_format.h"
#include "platform/kit/screen_pack.h"
#include "platform/kit/screen_source.h"
#include "resources/tools/bitmap_source.h"
#include "resources/tools/png_writer.h"

namespace {

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// Writes only when the content changed, so that an unchanged table does not relink the library.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (ReadFile(path, old) && old == text) return true;
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string CEscape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char octal[8];
          std::snprintf(octal, sizeof octal, "\\%03o", c);
          out += octal;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

int Strings(const std::string& input, const std::string& output) {
  std::string text;
  if (!ReadFile(input, text)) {
    std::cerr << "resource_tool: cannot read " << input << '\n';
    return 1;
  }
  std::map<unsigned long, std::string> strings;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    auto fail = [&](const std::string& reason) {
      std::cerr << input << ':' << number << ": " << reason << '\n';
      return 1;
    };
    std::size_t at = start;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    if (at == start || at >= line.size() || line[at] != ' ' || at + 1 >= line.size() || line[at + 1] != '"') {
      return fail("expected: <number> \"text\"");
    }
    const unsigned long id = std::stoul(line.substr(start, at - start));
    std::string value;
    bool closed = false;
    for (at += 2; at < line.size(); ++at) {
      const char c = line[at];
      if (c == '"') {
        closed = true;
        ++at;
        break;
      }
      if (c == '\\' && at + 1 < line.size()) {
        const char e = line[++at];
        value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        value += c;
      }
    }
    if (!closed || line.find_first_not_of(" \t\r", at) != std::string::npos) return fail("bad text");
    if (!strings.emplace(id, value).second) return fail("string " + std::to_string(id) + " defined twice");
  }
  std::ostringstream out;
  out << "// Generated from resources/language/strings.txt by resource_tool; do not edit.\n"
      << "#include <cstdint>\n\n#include \"platform/kit/language_abi.h\"\n\nnamespace {\n\n"
      << "constexpr kit::LanguageStringEntry kStrings[] = {\n";
  for (const auto& [id, value] : strings) out << "    {" << id << ", \"" << CEscape(value) << "\"},\n";
  out << "};\n\n}  // namespace\n\n"
      << "extern \"C\" __attribute__((visibility(\"default\"))) const kit::LanguageStringEntry* "
      << "raidsuite_language_table(std::uint32_t* count) {\n"
      << "  if (count != nullptr) *count = sizeof kStrings / sizeof kStrings[0];\n"
      << "  return kStrings;\n}\n";
  if (!WriteIfChanged(output, out.str())) {
    std::cerr << "resource_tool: cannot write " << output << '\n';
    return 1;
  }
  return 0;
}

// Every bitmap an object names must exist; names are unique within a window.
bool CheckWindow(const kit::ObjectDefinition& object, const std::set<std::string>& bitmaps,
                 std::set<std::string>& names, const std::string& window, std::string& error) {
  if (!object.bitmap.empty() && bitmaps.count(object.bitmap) == 0) {
    error = window + ": " + object.name + " names the missing bitmap " + object.bitmap;
    return false;
  }
  if (!object.name.empty() && !names.insert(object.name).second) {
    error = window + ": the name " + object.name + " is used twice";
    return false;
  }
  for (const kit::ObjectDefinition& child : object.children) {
    if (!CheckWindow(child, bitmaps, names, window, error)) return false;
  }
  return true;
}

int Screen(const std::string& source, const std::string& bitmapSource, const std::string& output,
           const std::string& programDirectory, const std::string& pngDirectory) {
  std::string text, error;
  kit::ScreenFileContents contents;
  if (!ReadFile(source, text) || !kit::ParseScreenSource(text, contents.windows, error)) {
    std::cerr << source << ": " << (error.empty() ? "cannot read" : error) << '\n';
    return 1;
  }
  if (!ReadFile(bitmapSource, text) || !resources::ParseBitmapSource(text, contents.bitmaps, error)) {
    std::cerr << bitmapSource << ": " << (error.empty() ? "cannot read" : error) << '\n';
    return 1;
  }
  std::vector<kit::NamedBitmap> programBitmaps;
  for (auto it = contents.bitmaps.begin(); it != contents.bitmaps.end();) {
    if (it->name.starts_with('#')) {
      programBitmaps.push_back({it->name.substr(1), std::move(it->bitmap)});
      it = contents.bitmaps.erase(it);
    } else {
      ++it;
    }
  }
  std::set<std::string> bitmaps;
  for (const kit::NamedBitmap& bitmap : contents.bitmaps) bitmaps.insert(bitmap.name);
  for (const kit::ObjectDefinition& window : contents.windows) {
    std::set<std::string> names;
    if (!CheckWindow(window, bitmaps, names, window.name, error)) {
      std::cerr << source << ": " << error << '\n';
      return 1;
    }
  }
  const std::vector<std::uint8_t> packed = kit::PackScreenFile(contents);
  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  if (!out) {
    std::cerr << "resource_tool: cannot write " << output << '\n';
    return 1;
  }
  std::filesystem::create_directories(programDirectory);
  for (const kit::NamedBitmap& bitmap : programBitmaps) {
    if (!resources::WritePng(bitmap.bitmap, programDirectory + "/" + bitmap.name + ".png")) {
      std::cerr << "resource_tool: cannot write the PNG of " << bitmap.name << '\n';
      return 1;
    }
  }
  if (!pngDirectory.empty()) {
    std::filesystem::create_directories(pngDirectory);
    for (const kit::NamedBitmap& bitmap : contents.bitmaps) {
      if (!resources::WritePng(bitmap.bitmap, pngDirectory + "/" + bitmap.name + ".png")) {
        std::cerr << "resource_tool: cannot write the PNG of " << bitmap.name << '\n';
        return 1;
      }
    }
  }
  return 0;
}

// Two short tones, 8 kHz, 8-bit mono PCM, with soft edges so that they do not click.
int Sound(const std::string& output) {
  constexpr int kRate = 8000;
  std::vector<std::uint8_t> samples;
  for (double frequency : {880.0, 1320.0}) {
    const int count = kRate * 12 / 100;
    for (int i = 0; i < count; ++i) {
      const double edge = std::min(1.0, std::min(i, count - i) / 200.0);
      const double value = std::sin(2 * M_PI * frequency * i / kRate) * 0.4 * edge;
      samples.push_back(static_cast<std::uint8_t>(128 + std::lround(value * 127)));
    }
  }
  auto u32 = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [](std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  std::string wav = "RIFF";
  u32(wav, static_cast<std::uint32_t>(36 + samples.size()));
  wav += "WAVEfmt ";
  u32(wav, 16);
  u16(wav, 1);      // PCM
  u16(wav, 1);      // mono
  u32(wav, kRate);
  u32(wav, kRate);  // bytes a second
  u16(wav, 1);      // block size
  u16(wav, 8);      // bits a sample
  wav += "data";
  u32(wav, static_cast<std::uint32_t>(samples.size()));
  wav.append(samples.begin(), samples.end());
  if (!WriteIfChanged(output, wav)) {
    std::cerr << "resource_tool: cannot write " << output << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "strings" && argc == 4) return Strings(argv[2], argv[3]);
  if (command == "sound" && argc == 3) return Sound(argv[2]);
  if (command == "screen" && (argc == 6 || argc == 7)) {
    return Screen(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : "");
  }
  std::cerr << "usage: resource_tool strings <strings.txt> <out.cpp>\n"
               "       resource_tool screen <raidscrn.src> <bitmaps.txt> <raidscrn.dat> <program directory>"
               " [<png directory>]\n"
               "       resource_tool sound <sound.wav>\n";
  return 2;
}
