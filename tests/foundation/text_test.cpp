#include "foundation/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace ovn {
namespace {

TEST(Text, RoundHalfUpGoesUpForBothSigns) {
  EXPECT_EQ(RoundHalfUp(2.5), 3);
  EXPECT_EQ(RoundHalfUp(-2.5), -2);
  EXPECT_EQ(RoundHalfUp(-2.6), -3);
  EXPECT_EQ(RoundHalfUp(0.49999), 0);
}

TEST(Text, RoundHalfUpIsDefinedForEveryDouble) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x;
    int64_t r;
  };
  const Case cases[] = {
      {0.002 / 1e-30, INT64_MAX},
      {0.002 / 1e-320, INT64_MAX},
      {0.01 / 1e308, 0},
      {1e308, INT64_MAX},
      {-1e308, INT64_MIN},
      {inf, INT64_MAX},
      {-inf, INT64_MIN},
      {nan, 0},
      {-nan, 0},
      {1e-320, 0},
      {-1e-30, 0},
      {9223372036854775808.0, INT64_MAX},            // 2^63
      {-9223372036854775808.0, INT64_MIN},           // -2^63 fits
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
      {-9223372036854777856.0, INT64_MIN},           // next double below -2^63
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfUp(c.x), c.r) << c.x;
}

TEST(Text, TrimAndPad) {
  struct Case {
    const char* in;
    const char* trimmed;
    const char* leading;
  };
  const Case cases[] = {
      {"", "", ""},
      {" ", "", ""},
      {"   ", "", ""},
      {" a b ", "a b", "a b "},
      {"\tx ", "\tx", "\tx "},  // tabs are not blanks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimBlanks(c.in), c.trimmed) << '[' << c.in << ']';
    EXPECT_EQ(TrimLeadingBlanks(c.in), c.leading) << '[' << c.in << ']';
  }
  EXPECT_EQ(PadLeft("abc", 5), "  abc");
  EXPECT_EQ(PadLeft("abc", 2), "abc");
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadLeft("µV", 4), "  µV");  // widths count characters, not bytes
}

TEST(Text, PositionsAreOneBased) {
  EXPECT_EQ(CharPos("a\\b\\c", '\\'), 2);
  EXPECT_EQ(CharPosLast("a\\b\\c", '\\'), 4);
  EXPECT_EQ(CharPos("abc", 'x'), 0);
  EXPECT_EQ(ExtractPathToBackslash("a\\b\\c"), "a\\b\\");
  EXPECT_EQ(ExtractNameAfterBackslash("a\\b\\c"), "c");
  EXPECT_EQ(ExtractNameAfterBackslash("abc"), "abc");
  EXPECT_EQ(ExtractPathToBackslash("abc"), "");
  EXPECT_EQ(SubstrPos("xxabab", "ab"), 3);
  EXPECT_EQ(SubstrPos("ab", "abc"), 0);
  EXPECT_EQ(SubstrPos("ab", "ab"), 1);
  EXPECT_EQ(SubstrPos("ab", ""), 1);
}

TEST(Text, ExtensionIsAfterTheLastDotWhereverItLies) {
  EXPECT_EQ(ExtractExtUpper("cell.01.abf"), "ABF");
  EXPECT_EQ(ExtractExtUpper("name"), "");
  EXPECT_EQ(ExtractExtUpper("name."), "");
  EXPECT_EQ(ExtractExtUpper("d.ir\\file"), "IR\\FILE");
}

TEST(Text, NumbersParseWholeFieldOnly) {
  struct Case {
    const char* in;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1.5", true, 1.5}, {" -2e-3 ", true, -2e-3}, {"+7", true, 7},    {"1,5", false, 0},
      {"1.5x", false, 0}, {"", false, 0},           {"nan", false, 0},  {"inf", false, 0},
      {"--1", false, 0},  {".5", true, 0.5},        {"\t3\t", true, 3}, {"+-5", false, 0},
      {"+ 5", false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseDouble(c.in, v), c.ok) << c.in;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.in;
    }
  }
  int64_t i = 0;
  EXPECT_TRUE(ParseInt(" 42", i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(ParseInt("4.2", i));
  EXPECT_FALSE(ParseInt("+-5", i));
  int32_t i32 = 0;
  EXPECT_FALSE(ParseInt32("3000000000", i32));
}

TEST(Text, NumbersIgnoreTheLocale) {
  // A decimal-comma locale must change nothing, where the machine has one.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  double v = 0;
  EXPECT_TRUE(ParseDouble("0.25", v));
  EXPECT_EQ(v, 0.25);
  EXPECT_EQ(FormatFixed(0.25, 0, 2), "0.25");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(Text, FormatFixedRoundsHalfAwayFromZero) {
  struct Case {
    double x;
    int w, d;
    const char* out;
  };
  const Case cases[] = {
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {0.125, 0, 2, "0.13"},
      {-0.125, 0, 2, "-0.13"},
      {1.005, 0, 2, "1.00"},  // 1.005 is below the tie in binary
      {3.14159, 8, 3, "   3.142"},
      {-0.0001, 0, 2, "0.00"},
      {123456.0, 3, 1, "123456.0"},
      {0.1, 6, 1, "   0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.x, c.w, c.d), c.out) << c.x;
}

// Ties at every magnitude a double holds with that many decimals: 2^k plus
// a binary fraction that ends in 5 one digit after the kept ones (0.5 with
// no decimal, 0.25 with one, 0.125 with two, 0.0625 with three) is exact up
// to 2^51, 2^50, 2^49 and 2^48. The expected text comes from integer
// arithmetic.
TEST(Text, FormatFixedTiesRoundAwayFromZeroAtEveryMagnitude) {
  EXPECT_EQ(FormatFixed(1099511627776.125, 0, 2), "1099511627776.13");
  EXPECT_EQ(FormatFixed(-1099511627776.125, 0, 2), "-1099511627776.13");
  EXPECT_EQ(FormatFixed(999.5, 0, 0), "1000");
  EXPECT_EQ(FormatFixed(-9.995, 0, 2), "-9.99");  // below the tie in binary
  struct Tie {
    double half;
    int decimals;
    const char* fraction;
    int maxExp;
  };
  const Tie ties[] = {
      {0.5, 0, "", 51}, {0.25, 1, ".3", 50}, {0.125, 2, ".13", 49}, {0.0625, 3, ".063", 48}};
  for (const Tie& t : ties) {
    for (int k = 0; k <= t.maxExp; ++k) {
      const uint64_t whole = uint64_t{1} << k;
      const double x = static_cast<double>(whole) + t.half;
      ASSERT_EQ(x - static_cast<double>(whole), t.half) << "not exact at 2^" << k;
      const std::string up = std::to_string(t.decimals == 0 ? whole + 1 : whole) + t.fraction;
      EXPECT_EQ(FormatFixed(x, 0, t.decimals), up) << "2^" << k << " + " << t.half;
      EXPECT_EQ(FormatFixed(-x, 0, t.decimals), "-" + up) << "-(2^" << k << " + " << t.half << ")";
    }
  }
}

TEST(Text, LinesEndWithCrLfOrCrOrLf) {
  auto lines = SplitLines("a\r\nb\rc\nd\r\n\r\ne");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[2], "c");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "e");
  EXPECT_EQ(SplitLines("x\n").size(), 1u);
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(Text, DecodeFallsBackToLatin1) {
  EXPECT_EQ(DecodeText("\xC2\xB5V"), "\xC2\xB5V");        // valid UTF-8 µV kept
  EXPECT_EQ(DecodeText("\xB5V"), "\xC2\xB5V");            // Latin-1 µV converted
  EXPECT_EQ(DecodeText("\xE2\x82"), "\xC3\xA2\xC2\x82");  // cut UTF-8 sequence
}

// Only well-formed UTF-8 is kept: every two- and three-byte text is tried,
// and exactly the encodings of U+0080..U+07FF and of U+0800..U+FFFF without
// the surrogates pass (overlong forms and surrogates fall back to Latin-1).
TEST(Text, DecodeKeepsExactlyWellFormedUtf8) {
  const auto kept = [](const std::string& s) { return DecodeText(s) == s; };
  int two = 0, three = 0;
  std::string s(2, '\0');
  for (int a = 0x80; a < 0x100; ++a)
    for (int b = 0; b < 0x100; ++b) {
      s[0] = static_cast<char>(a);
      s[1] = static_cast<char>(b);
      two += kept(s);
    }
  s.resize(3);
  for (int a = 0xE0; a < 0xF0; ++a)
    for (int b = 0x80; b < 0xC0; ++b)
      for (int c = 0; c < 0x100; ++c) {
        s[0] = static_cast<char>(a);
        s[1] = static_cast<char>(b);
        s[2] = static_cast<char>(c);
        three += kept(s);
      }
  EXPECT_EQ(two, 0x800 - 0x80);
  EXPECT_EQ(three, 0x10000 - 0x800 - 0x800);
  // Four bytes: the ends of the range and what lies beyond.
  EXPECT_TRUE(kept("\xF0\x90\x80\x80"));   // U+10000
  EXPECT_TRUE(kept("\xF4\x8F\xBF\xBF"));   // U+10FFFF
  EXPECT_FALSE(kept("\xF0\x8F\xBF\xBF"));  // overlong U+FFFF
  EXPECT_FALSE(kept("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(kept("\xF5\x80\x80\x80"));
  EXPECT_FALSE(kept("\xF0\x90\x80"));  // cut
  // Every fallback is itself well-formed.
  std::string all;
  for (int b = 0; b < 0x100; ++b) all.push_back(static_cast<char>(b));
  const std::string decoded = DecodeText(all);
  EXPECT_EQ(DecodeText(decoded), decoded);
  EXPECT_EQ(CharLength(decoded), 256);
}

TEST(Text, FoldersFollowXdg) {
  setenv("XDG_DATA_HOME", "/tmp/ovn-data", 1);
  setenv("XDG_CACHE_HOME", "/tmp/ovn-cache", 1);
  EXPECT_EQ(ProgramDataFolder(), "/tmp/ovn-data/Ovantrellium");
  EXPECT_EQ(AnimationTempFolder(), "/tmp/ovn-cache/Ovantrellium/OVnGIF/Temp");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(ProgramDataFolder(), "/home/u/.local/share/Ovantrellium");
}

}  // namespace
}  // namespace ovn
