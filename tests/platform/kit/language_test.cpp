// Strings by number, and the kit's checked sprintf.
#include <gtest/gtest.h>

#include "platform/kit/format.h"
#include "platform/kit/language.h"

using namespace kit;

// A string is cut to a byte limit, never in the middle of a UTF-8 character.
TEST(LanguageModuleTest, StringsAreCutOnACharacterBoundary) {
  struct Case {
    const char* text;
    std::size_t maxBytes;
    std::size_t length;
  };
  const Case cases[] = {
      {"RAID Console", 64, 12},
      {"RAID Console", 4, 4},
      {"RAID Console", 0, 0},
      {"Größe", 3, 2},  // "Gr", then a two-byte character
      {"Größe", 4, 4},
      {"", 8, 0},
  };
  // Trace for "Größe": 'G' and 'r' take one byte each and 'ö' takes two. A limit of 3 would split
  // 'ö', so the prefix stops at 2. A limit of 4 holds all of 'ö', giving 4. A zero limit or empty
  // text gives 0.
  for (const Case& c : cases) EXPECT_EQ(Utf8Prefix(c.text, c.maxBytes), c.length) << c.text << '/' << c.maxBytes;
}

TEST(LanguageModuleTest, AMissingLibraryIsReportedNotFatal) {
  std::string error;
  // Loading fails by returning null and filling the error text, so the caller decides what to do
  // instead.
  EXPECT_EQ(LanguageModule::Load("/nonexistent/language.dll", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(FormatTest, FormatsPlainAndPositionalConversions) {
  EXPECT_EQ(Sprintf("Channel %d, Target %d", {1, 5}), "Channel 1, Target 5");
  EXPECT_EQ(Sprintf("%s %c.%02x.%02d", {"Console", 'B', 2, 2}), "Console B.02.02");
  // A positional conversion can name the same argument more than once, so one argument fills both
  // places.
  EXPECT_EQ(Sprintf("Connect to %1$s (%1$s)", {"alpha"}), "Connect to alpha (alpha)");
  EXPECT_EQ(Sprintf("%2$d of %1$d", {8, 3}), "3 of 8");
  EXPECT_EQ(Sprintf("%5d|%-4s|%%", {42, "ab"}), "   42|ab  |%");
  // -1 read as a 32-bit unsigned value is 2^32 - 1.
  EXPECT_EQ(Sprintf("%u", {-1}), "4294967295");
}

TEST(FormatTest, AConversionWithoutItsArgumentIsWrittenOutInsteadOfRead) {
  EXPECT_EQ(Sprintf("Logical Drive %d", {}), "Logical Drive %d");
  EXPECT_EQ(Sprintf("%s failed", {7}), "%s failed");      // a number where a text is asked
  // Arguments are taken left to right; the second %d finds none left and stays as written.
  EXPECT_EQ(Sprintf("%d and %d", {1}), "1 and %d");
  EXPECT_EQ(Sprintf("100%", {}), "100%");
  EXPECT_EQ(Sprintf("%q", {1}), "%q");
}

TEST(FormatTest, APositionTooLargeForAnIntIsWrittenOutNotThrown) {
  // A position that does not fit in an int is copied out as text, while the valid %1$d still takes
  // argument 8.
  EXPECT_EQ(Sprintf("%99999999999$d of %1$d", {8}), "%99999999999$d of 8");
  EXPECT_EQ(ConversionsForTests("%99999999999$s"), "s");
}

TEST(FormatTest, ConversionsListsWhatAFormatExpects) {
  EXPECT_EQ(ConversionsForTests("Channel %d, Target %d"), "dd");
  EXPECT_EQ(ConversionsForTests("%s - %s, %s"), "sss");
  // The expected kinds are listed by argument position, not by place in the text: %1$s comes
  // first, so "sd".
  EXPECT_EQ(ConversionsForTests("%2$d %1$s"), "sd");
  EXPECT_EQ(ConversionsForTests("100%% done"), "");
  // %x is reported as the same integer kind as %d, so "%c.%02x" expects "cd".
  EXPECT_EQ(ConversionsForTests("%c.%02x"), "cd");
}
