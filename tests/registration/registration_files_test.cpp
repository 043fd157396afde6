#include "registration/core/registration_files.h"

#include <gtest/gtest.h>

#include <sstream>

namespace registration {
namespace {

std::optional<std::string> parse(const std::string& text) {
  std::istringstream in(text);
  return parse_rollkeep(in);
}

TEST(RollKeepFile, FirstHostLineWins) {
  struct Case {
    const char* text;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"# registrar\n   \t \nregistrar.example:1048", "registrar.example"},
      {"keeper\n", "keeper"},
      {"keeper", "keeper"},  // last line without a line end, read whole
      {"keeper\r\nother\r\n", "keeper"},
      {"\t  @skip\n;skip\n#skip\n  host two  :x:y\n", "host two  "},  // trailing blanks kept
      {":1048\n", ""},
      {"", std::nullopt},
      {"# only comments\n\n  \n;x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), c.host);
  }
}

TEST(RollKeepFile, LongLinesAreReadInPiecesOf1023) {
  // A comment longer than one read: its tail is read as a line of its own.
  const std::string text = "#" + std::string(1022, 'c') + "tail:1\nnext\n";
  EXPECT_EQ(parse(text), "tail");
  EXPECT_EQ(parse(std::string(1023, 'h') + "\n"), std::string(1023, 'h'));
}

}  // namespace
}  // namespace registration
