/*
 * Checks the ASCII-only text helpers: case folding leaves non-ASCII bytes as they are, the two
 * trim rules differ on vertical tab, and leading-integer parsing stops at the first non-digit and
 * refuses values beyond int32.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace port {
namespace {

TEST(Text, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(AsciiLower("PROGRAM/Outline\xC3\x84"), "program/outline\xC3\x84");
  EXPECT_TRUE(EqualsNoCase("TibWarn", "tibwarn"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
}

TEST(Text, TrimRules) {
  EXPECT_EQ(TrimSpace("\t\v\f x y \r\n"), "x y");
  EXPECT_EQ(TrimBlanks("\v x \t"), "\v x");  // the settings rule keeps VT
  EXPECT_EQ(TrimSpace("   "), "");
}

TEST(Text, ParseLeadingInt32) {
  struct Case {
    const char* text;
    std::optional<int32_t> want;
  } cases[] = {
      {" 7", 7},
      {"7abc", 7},
      {"-3", -3},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"+12;", 12},
  };
  // 2147483648 is one past INT32_MAX, so it yields nullopt rather than wrapping; a leading space
  // or sign is accepted and trailing text ignored.
  for (const Case& c : cases)
    EXPECT_EQ(ParseLeadingInt32(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace port
