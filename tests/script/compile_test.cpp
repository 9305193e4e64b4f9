/*
 * Checks the compiler's output byte for byte. Each CompileCase row compiles one text into a fresh
 * CodeModule and compares the hex dump of its code and its string table, where each new name or
 * text takes the next key from 0xF000 up. Further tests show that compiling into a used module
 * appends after its code, and that the vrk tool's compile command prints the same bytes and then
 * the new table entries.
 */
#include "script/compile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

// Formats the bytes from index from onward as two lowercase hex digits each, separated by single
// spaces; an empty range gives an empty string.
std::string Hex(const std::vector<uint8_t>& bytes, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < bytes.size(); ++i) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
    out += (out.empty() ? "" : " ") + std::string(buffer);
  }
  return out;
}

// One row: test name, source text, the expected dump in Hex's format, and the string-table entries
// the compile must add, none by default.
struct CompileCase {
  const char* name;
  const char* text;
  const char* bytes;
  std::map<uint16_t, std::string> strings = {};
};

// gtest uses this PrintTo to show a failing row as its source text.
void PrintTo(const CompileCase& c, std::ostream* os) {
  *os << c.text;
}

class CompileTest : public testing::TestWithParam<CompileCase> {};

TEST_P(CompileTest, TokenBytesAndStrings) {
  const CompileCase& c = GetParam();
  bk::CodeModule module;
  // Compile returns the offset where the new code starts, which is 0 in an empty module.
  EXPECT_EQ(bk::Compile(module, c.text), 0u);
  EXPECT_EQ(Hex(module.code), c.bytes);
  EXPECT_EQ(module.strings, c.strings);
}

// NumberKeepsLowSixteenBits expects only the low sixteen bits of 70000, that is 70000 − 65536 =
// 4464. SameNameTwiceMakesTwoEntries shows that a repeated name takes a second key rather than
// reusing the first.
const CompileCase kCases[] = {
    {"AssignmentOfDecimalAndComment",
     "x = 3.25; // comment",
     "01 f0 00 22 05 02 00 00 7e f4 07 08",
     {{0xF000, "x"}}},
    {"CallWithTwoArguments", "random(1, 6)", "4d 02 02 0f 05 01 00 01 2c 05 01 00 06 10 08"},
    {"CallWithEmptyParentheses", "mousepos()", "4d 0c 00 0f 10 08"},
    {"CallWithBlankInParentheses", "mousepos( \t)", "4d 0c 00 0f 10 08"},
    {"NumberKeepsLowSixteenBits", "70000", "05 01 11 70 08"},
    {"HexadecimalNumber", "0x1F", "05 01 00 1f 08"},
    {"OctalNumber", "017", "05 01 00 0f 08"},
    {"NumberBeyondLongSaturates", "99999999999", "05 01 ff ff 08"},
    {"NegativeDecimal", "-1.5", "11 05 02 00 00 3a 98 08"},
    {"DecimalIsRoundedNotTruncated", "0.00125", "05 02 00 00 00 0d 08"},
    {"PointWithoutDigitIsNotDecimal", "1.x", "05 01 00 01 01 f0 00 08", {{0xF000, "x"}}},
    {"ExponentAfterDecimal", "1.5e2", "05 02 00 16 e3 60 08"},
    {"EveryOperator", "+ ++ += - -- -= * *= / /= = == < <= > >= ! != & && &= || ;",
     "14 15 13 11 12 17 0e 18 21 19 22 16 1d 23 1e 24 35 25 0b 2a 1f 37 07 08"},
    {"LongestMatchWithoutBlanks",
     "a+++b",
     "01 f0 00 15 14 01 f0 01 08",
     {{0xF000, "a"}, {0xF001, "b"}}},
    {"SingleBarMeansNothing", "|", "08"},
    {"TruthWords", "true FALSE True", "39 3a 39 08"},
    {"NamesAreLowerCase", "MyVar_2", "01 f0 00 08", {{0xF000, "myvar_2"}}},
    {"SameNameTwiceMakesTwoEntries", "a a", "01 f0 00 01 f0 01 08", {{0xF000, "a"}, {0xF001, "a"}}},
    {"DoubleQuotedString", "\"it's\"", "06 f0 00 08", {{0xF000, "it's"}}},
    {"SingleQuotedString", "'say \"hi\"'", "06 f0 00 08", {{0xF000, "say \"hi\""}}},
    {"UnclosedStringRunsToTheEnd", "'abc", "06 f0 00 08", {{0xF000, "abc"}}},
    {"CommentMarkInsideString", "'a//b'", "06 f0 00 08", {{0xF000, "a//b"}}},
    {"NestedCallsCountTheirOwnCommas", "min(max(1,2),3)",
     "4d 06 02 0f 4d 05 02 0f 05 01 00 01 2c 05 01 00 02 10 2c 05 01 00 03 10 08"},
    {"ParenthesesInsideCallAreNotCalls", "random((1),2)",
     "4d 02 02 0f 0f 05 01 00 01 10 2c 05 01 00 02 10 08"},
    {"CommaOutsideCallCountsNothing", "(1,2)", "0f 05 01 00 01 2c 05 01 00 02 10 08"},
    {"ListBrackets", "[1]", "1a 05 01 00 01 1b 08"},
    {"OtherCharactersAreSkipped",
     "a # $ % b",
     "01 f0 00 01 f0 01 08",
     {{0xF000, "a"}, {0xF001, "b"}}},
    {"CommentEndsCompilation", "a // b = 1", "01 f0 00 08", {{0xF000, "a"}}},
    {"EmptyText", "", "08"},
};

INSTANTIATE_TEST_SUITE_P(Texts, CompileTest, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CompileAppendTest, AppendsAndReturnsStartOffset) {
  bk::CodeModule module;
  bk::Compile(module, "a");
  // The second "a" starts right after the first compile's four bytes and takes the next string
  // key, which leaves two table entries.
  size_t start = bk::Compile(module, "a");
  EXPECT_EQ(start, 4u);
  EXPECT_EQ(Hex(module.code, start), "01 f0 01 08");
  EXPECT_EQ(module.strings.size(), 2u);
}

// The vrk tool prints the same bytes, then the new string-table entries.
TEST(VrkCompileTest, PrintsBytesAndStrings) {
  struct Case {
    const char* text;
    const char* out;
  };
  const Case cases[] = {
      {"x = 3.25; // comment", "01 f0 00 22 05 02 00 00 7e f4 07 08\nf000: x\n"},
      {"random(1, 6)", "4d 02 02 0f 05 01 00 01 2c 05 01 00 06 10 08\n"},
      {"mousepos()", "4d 0c 00 0f 10 08\n"},
      {"70000", "05 01 11 70 08\n"},
      {"a = 'b'", "01 f0 00 22 06 f0 01 08\nf000: a\nf001: b\n"},
  };
  for (const Case& c : cases) {
    // Runs the built vrk executable with the compile command and the text; each run must exit with
    // 0 and print exactly the expected lines.
    testing_support::ProcessResult r = testing_support::RunProcess({VRK_EXE, "compile", c.text});
    EXPECT_EQ(r.exitCode, 0) << c.text;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
  // With no text after compile, the tool must exit with code 2.
  EXPECT_EQ(testing_support::RunProcess({VRK_EXE, "compile"}).exitCode, 2);
}

}  // namespace
