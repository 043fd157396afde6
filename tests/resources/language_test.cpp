// language.dll: a real shared library whose strings are read by number into a caller's
// buffer; every string the console loads is there, with the conversions its code passes.
#include <gtest/gtest.h>

#include <map>

#include "platform/kit/format.h"
#include "platform/kit/language.h"

using namespace kit;

namespace {

// Loads language.dll once for the whole suite from the build's binary directory and shares the
// module among all its tests; the module is deleted when the suite ends.
class LanguageDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // release() hands ownership to the static raw pointer, which TearDownTestSuite deletes; on a
    // failed load the error text filled in by Load is printed with the assertion.
    module = LanguageModule::Load(std::string(RAIDSUITE_BIN_DIR) + "/language.dll", &error).release();
    ASSERT_NE(module, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete module;
    module = nullptr;
  }
  // An ASSERT in SetUpTestSuite ends only that function, so each test checks the pointer again
  // here and stops before dereferencing a module that failed to load.
  void SetUp() override { ASSERT_NE(module, nullptr); }
  static LanguageModule* module;
};

LanguageModule* LanguageDllTest::module = nullptr;

// The conversions each formatted string must have, in argument order ('d' numbers, 's' texts).
const std::map<std::uint32_t, const char*> kFormats = {
    {98, "d"},    {99, "d"},    {100, "d"},   {102, "dd"},  {110, "d"},   {170, "d"},   {171, "d"},
    {175, "s"},   {195, "dd"},  {199, "d"},   {200, "d"},   {211, "dd"},  {217, "d"},   {220, "d"},
    {221, "dd"},  {222, "dd"},  {229, "dd"},  {239, "d"},   {250, "ss"},  {287, "d"},   {291, "d"},
    {295, "s"},   {301, "dd"},  {310, "d"},   {320, "dd"},  {321, "dd"},  {322, "dd"},  {323, "dd"},
    {324, "dd"},  {325, "d"},   {326, "d"},   {330, "ddd"}, {331, "d"},   {332, "d"},   {334, "sd"},
    {335, "d"},   {352, "d"},   {353, "d"},   {354, "d"},   {358, "d"},   {359, "d"},   {360, "d"},
    {361, "sd"},  {362, "d"},   {363, "d"},   {365, "sd"},  {367, "dd"},  {368, "dd"},  {370, "d"},
    {371, "dd"},  {372, "d"},   {373, "dd"},  {374, ""},    {375, "dd"},  {378, "d"},   {379, ""},
    {380, ""},    {381, "sd"},  {396, ""},    {397, "d"},   {400, "ss"},  {402, "s"},   {407, "d"},
    {414, "d"},   {415, ""},    {427, "d"},   {431, "d"},   {432, "d"},   {433, ""},    {434, ""},
    {435, ""},    {436, ""},    {437, ""},    {441, "d"},   {449, "dd"},  {450, "sdd"}, {451, "dd"},
    {452, "sdd"}, {459, "ddds"}, {477, "s"},  {479, "sdd"}, {490, "sd"},  {491, "sd"},  {492, ""},
    {493, "d"},   {494, "dd"},  {496, "d"},   {498, "dd"},  {505, "d"},   {506, "d"},   {513, "d"},
    {525, "dds"}, {536, "dd"},  {573, ""},    {608, "s"},   {637, "dd"},  {638, "d"},   {647, "s"},
    {676, "d"},   {696, "ssd"}, {743, "s"},   {825, ""},    {828, "d"},   {829, "d"},   {830, ""},
    {832, "d"},   {841, "sd"},  {842, "d"},   {844, "ddd"}, {845, "ddd"}, {846, "dd"},  {847, "ddds"},
    {848, "dddd"}, {849, "d"},  {850, "ss"},  {851, "ss"},  {852, "dddd"}, {855, "d"},  {856, "s"},
    {857, "s"},   {858, "s"},   {860, "dd"},  {862, "dd"},  {863, "ddd"}, {867, "s"},
};

// Strings the console loads as plain texts (messages, captions, labels, menu texts, names).
const std::uint32_t kPlain[] = {
    2,   4,   5,   9,   10,  12,  13,  15,  16,  17,  19,  25,  26,  28,  29,  31,  32,  33,  34,  35,  36,  37,
    38,  41,  42,  44,  45,  46,  47,  49,  52,  54,  55,  63,  64,  69,  71,  72,  74,  78,  80,  81,  82,  84,
    85,  86,  87,  91,  92,  93,  94,  95,  96,  97,  101, 108, 109, 111, 112, 115, 118, 119, 120, 121, 122, 123,
    124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 143, 144, 145, 146,
    147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168,
    172, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 196, 197,
    198, 201, 202, 205, 206, 207, 208, 209, 210, 219, 223, 225, 226, 228, 230, 231, 232, 233, 234, 235, 236, 237,
    238, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262,
    263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284,
    285, 286, 288, 289, 290, 292, 293, 294, 296, 297, 298, 299, 300, 302, 303, 304, 305, 306, 307, 308, 309, 311,
    312, 315, 317, 319, 329, 333, 336, 337, 344, 357, 364, 366, 377, 386, 387, 389, 390, 391, 392, 393, 394, 395,
    401, 403, 404, 405, 406, 408, 409, 410, 411, 412, 413, 428, 429, 438, 439, 440, 442, 443, 444, 445, 446, 447,
    463, 464, 465, 466, 467, 468, 469, 470, 471, 472, 473, 474, 475, 476, 478, 480, 481, 482, 483, 484, 485, 486,
    487, 488, 489, 495, 497, 499, 500, 501, 502, 503, 504, 507, 509, 510, 511, 515, 516, 517, 518, 519, 520, 521,
    522, 523, 524, 527, 528, 529, 530, 532, 533, 534, 535, 537, 538, 539, 541, 542, 543, 544, 546, 547, 549, 551,
    552, 553, 554, 555, 556, 557, 558, 560, 561, 562, 563, 566, 609, 610, 611, 612, 613, 614, 615, 616, 660, 666,
    694, 695, 707, 720, 721, 724, 725, 726, 727, 729, 730, 731, 732, 733, 734, 735, 736, 737, 738, 739, 740,
    741, 742, 752, 753, 754, 800, 801, 802, 803, 804, 805, 820, 822, 823, 824, 826, 834, 835, 838, 839, 840, 843,
    853, 859, 871, 872, 873, 874, 886, 887, 888, 890,
};

}  // namespace

// In each case String(number, maxBytes) must yield at most maxBytes bytes and a prefix of the full
// text. For 200 with 7 that is a prefix of "Logical Drive %d" no longer than "Logical", and a
// limit of 0 leaves only the empty string.
TEST_F(LanguageDllTest, StringsAreReadByNumberAndCutToTheLength) {
  EXPECT_EQ(module->String(200, 127), "Logical Drive %d");
  struct Case {
    std::uint32_t number;
    int maxBytes;
  };
  for (const Case& c : {Case{200, 7}, Case{12, 127}, Case{720, 15}, Case{160, 0}}) {
    const std::string cut = module->String(c.number, c.maxBytes);
    EXPECT_LE(cut.size(), static_cast<std::size_t>(c.maxBytes)) << c.number;
    EXPECT_EQ(cut, module->String(c.number, 1024).substr(0, cut.size())) << c.number;
  }
  EXPECT_EQ(module->String(1, 127), "");  // no such string
}

// Each number in kPlain must name a non-empty string with no conversions. Each number in kFormats
// must name a string whose conversions, as ConversionsForTests lists them in argument order, match
// exactly. The ASSERT on emptiness stops the test at the first missing number, so no further
// misleading mismatches are reported.
TEST_F(LanguageDllTest, EveryStringTheConsoleLoadsExistsWithTheConversionsItsCodePasses) {
  for (std::uint32_t number : kPlain) {
    ASSERT_FALSE(module->String(number, 1024).empty()) << number;
    EXPECT_EQ(ConversionsForTests(module->String(number, 1024)), "") << number << ": " << module->String(number, 1024);
  }
  for (const auto& [number, conversions] : kFormats) {
    ASSERT_FALSE(module->String(number, 1024).empty()) << number;
    EXPECT_EQ(ConversionsForTests(module->String(number, 1024)), conversions) << number << ": " << module->String(number, 1024);
  }
}

// Checks only the parts of texts that other code takes apart or sizes, not their wording.
TEST_F(LanguageDllTest, TextsThatCodeParsesHaveTheirShape) {
  auto text = [&](std::uint32_t number) { return module->String(number, 1024); };
  // The RAID level is the number after the last blank.
  EXPECT_TRUE(text(283).ends_with(" 0"));
  EXPECT_TRUE(text(284).ends_with(" 1"));
  EXPECT_TRUE(text(285).ends_with(" 3"));
  EXPECT_TRUE(text(286).ends_with(" 5"));
  // Formatting 287 with 5 must leave 5 as the last blank-separated word, so code that reads the
  // level after the last blank gets back the number passed in.
  EXPECT_EQ(Sprintf(text(287), {5}).substr(Sprintf(text(287), {5}).rfind(' ') + 1), "5");
  EXPECT_NE(text(288).find("new"), std::string::npos);
  EXPECT_TRUE(text(722).starts_with("(%d)"));
  EXPECT_EQ(text(720), "english");
  EXPECT_NE(text(440), text(439));
  EXPECT_NE(text(440), text(464));
  EXPECT_LE(Sprintf(text(441), {39}).size(), 3u);
  // Each of 442 to 447 must fit in four characters, just as 441 formatted with 39 must fit in
  // three.
  for (std::uint32_t n = 442; n <= 447; ++n) EXPECT_LE(text(n).size(), 4u) << n;
  // Table slots: RAID.LOG state names 15 characters, LanguageName 15, device names 31.
  for (std::uint32_t n : {191u, 515u, 516u, 517u, 518u, 519u, 520u, 521u, 522u, 523u, 524u, 720u}) {
    EXPECT_LE(text(n).size(), 15u) << n;
  }
  // Filter lists are description|pattern pairs.
  for (std::uint32_t n : {611u, 612u}) {
    const std::string filter = text(n);
    // Pairs joined by '|' give one bar fewer than twice their count, so the count is odd: two
    // pairs, "Text|*.txt|All|*.*", have three bars.
    EXPECT_EQ(std::count(filter.begin(), filter.end(), '|') % 2, 1) << n;
  }
}

// A running line is an ended text, then a marker, then the changing part. Cutting at the marker's
// first occurrence must give back the ended text. Formatting again with that prefix and a new
// number must start with the ended text unchanged, so each update replaces only the tail.
TEST_F(LanguageDllTest, RunningLineFormatsKeepTheMarkerSoTheNextUpdateCanCutAtIt) {
  auto text = [&](std::uint32_t number) { return module->String(number, 1024); };
  const std::pair<std::uint32_t, std::uint32_t> pairs[] = {{333, 334}, {333, 361}, {333, 841}, {364, 365}, {840, 841}};
  const std::string ended = Sprintf(text(330), {2, 5, 8000});
  // The ended text must not contain the marker itself, or the cut would stop inside it and drop
  // the rest of the ended text.
  EXPECT_EQ(ended.find(text(333)), std::string::npos);
  EXPECT_EQ(Sprintf(text(378), {2}).find(text(333)), std::string::npos);
  for (const auto& [marker, format] : pairs) {
    // Every format in pairs has the conversions "sd" in kFormats, so each one takes the ended text
    // and then 10.
    const std::string first = Sprintf(text(format), {ended, 10});
    const std::string cut = first.substr(0, first.find(text(marker)));
    EXPECT_EQ(cut, ended) << format;
    EXPECT_EQ(Sprintf(text(format), {cut, 20}).substr(0, ended.size()), ended) << format;
  }
  // An aborted rebuild's label is cut at its second '-': labels made from 848 have none.
  EXPECT_EQ(Sprintf(text(848), {3, 0, 1, 2}).find('-'), std::string::npos);
}
