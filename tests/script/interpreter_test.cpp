/*
 * Tests the script interpreter as it runs compiled code against a TestEngine. The tests cover
 * values, operators and variables, the error lines it logs, its lexer and code printout, nested
 * runs started by exec and eval, and its limits on steps, nesting and text length. Most cases are
 * rows checked by CheckCase; the rest build CodeModule objects by hand from raw token bytes, or
 * run on a small thread stack. An error is logged as one line giving the position, the token and a
 * printout of the code, and statements finished before it keep their effects.
 */
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/compile.h"
#include "script/tokens.h"
#include "script_test_support.h"
#include "support/small_stack.h"

namespace {

using bk::ValueType;
using script_test::CheckCase;
using script_test::Eval;
using script_test::ScriptCase;
using script_test::TestEngine;

// Runs each kExpressions row through CheckCase.
class ExpressionTest : public testing::TestWithParam<ScriptCase> {};
TEST_P(ExpressionTest, ResultGlobalsAndLog) {
  CheckCase(GetParam());
}

constexpr ValueType S = ValueType::String;
constexpr ValueType I = ValueType::Integer;
constexpr ValueType N = ValueType::Number;
constexpr ValueType P = ValueType::Point;
constexpr ValueType L = ValueType::List;

// Each row gives a name, the script, the result's type and text, then the expected globals and log
// lines. Worked rows: 7 / 2 truncates to 3 and -7 / 2 to -3. 32768 × 32768 × 2 = 2^31 wraps to
// -2147483648, and dividing that by -1 wraps back to itself. "2.5" + 1 truncates to 3, while 7 -
// 0.5 stays the Number 6.5.
const ScriptCase kExpressions[] = {
    {"EmptyTextIsZero", "", I, "0"},
    {"LastStatementWins", "a = 1; b = a + 2", I, "3", {{"a", I, "1"}, {"b", I, "3"}}},
    {"TrailingSemicolon", "4;", I, "4"},
    {"DivisionByZeroIsOne", "7 / 0", I, "1"},
    {"IntegerDivisionTruncates", "7 / 2", I, "3"},
    {"NumberDivision", "7.0 / 2", N, "3.5"},
    {"NegativeDivisionTruncatesTowardZero", "-7 / 2", I, "-3"},
    {"TextZeroPointFiveDivisorIsOne", "5 / \"0.5\"", I, "1"},
    {"NumberDivisorZeroPointFive", "5 / 0.5", N, "10"},
    {"IntegerDivideToken", "-7 #b32 2", I, "-3"},
    {"RemainderToken", "-7 #b34 2", I, "-1"},
    {"IntegerDivideByZeroIsOne", "7 #b32 0", I, "1"},
    {"RemainderByZeroIsOne", "7 #b34 0", I, "1"},
    {"MinIntDividedByMinusOneWraps",
     "x = 32768 * 32768 * 2; x #b32 -1",
     I,
     "-2147483648",
     {{"x", I, "-2147483648"}}},
    {"NumericTextPlusInteger", "\"5\" + 2", I, "7"},
    {"DecimalTextSumIsTruncated", "\"2.5\" + 1", I, "3"},
    {"NumberOperandGivesNumber", "7 - 0.5", N, "6.5"},
    {"ProductOfNumberAndInteger", "2 * 3.5", N, "7"},
    {"ConcatenationOfIntegers", "1 & 2", S, "12"},
    {"AdditionBindsTighterThanConcatenation", "1 + 2 & 3", S, "33"},
    {"ConcatenationBindsTighterThanComparison", "\"a\" & 1 == \"A1\"", I, "1"},
    {"ComparisonIsNumeric", "2 < 10", I, "1"},
    {"TextComparisonIsNumeric", "\"2\" < \"10\"", I, "1"},
    {"GreaterOrEqual", "3 >= 3", I, "1"},
    {"NotEqual", "3 != \"3\"", I, "0"},
    {"EqualityOfTextsIgnoresCase", "\"Door\" == \"dOOR\"", I, "1"},
    {"NotAppliesToWholeComparison", "!1 == 2", I, "1"},
    {"NotOfZeroComparison", "!0 == 0", I, "0"},
    {"NotOfEmptyText", "!\"\"", I, "1"},
    {"PrecedenceOfProduct", "1 + 2 * 3", I, "7"},
    {"Parentheses", "(1 + 2) * 3", I, "9"},
    {"SubtractionIsLeftAssociative", "10 - 2 - 3", I, "5"},
    {"AndOfTruths", "1 == 1 && 2 == 2", I, "1"},
    {"AndIsFalse", "1 && 0", I, "0"},
    {"OrIsTrue", "0 || \"x\"", I, "1"},
    {"NoShortCut", "x = 0 && (y = 5)", I, "0", {{"x", I, "0"}, {"y", I, "5"}}},
    {"NoShortCutForOr", "1 || (y = 5)", I, "1", {{"y", I, "5"}}},
    {"TrueAndFalse", "true & false", S, "10"},
    {"PointPlusInteger", "makept(1, 2) + 3", P, "4, 5"},
    {"PointMinusPoint", "makept(1, 2) - makept(3, 5)", P, "-2, -3"},
    {"IntegerMinusPoint", "10 - makept(1, 2)", P, "9, 8"},
    {"NegatedPoint", "-makept(1, -2)", P, "-1, 2"},
    {"NegatedNumber", "-2.5", N, "-2.5"},
    {"NegatedTextIsInteger", "-\"3\"", I, "-3"},
    {"PlusSignHasNoEffect", "+\"3\"", S, "3"},
    {"HexAndOctalLiterals", "0x1F + 017", I, "46"},
    {"LiteralKeepsLowSixteenBits", "70000", I, "4464"},
    {"DecimalLiteral", "3.25", N, "3.25"},
    {"AddAssign", "x = 5; x += 2", I, "7", {{"x", I, "7"}}},
    {"SubtractAssignNumber", "x = 5; x -= 0.5", N, "4.5", {{"x", N, "4.5"}}},
    {"DivideAssignTruncates", "x = 7; x /= 2", I, "3", {{"x", I, "3"}}},
    {"DivideAssignByZeroIsOne", "x = 7; x /= 0", I, "1", {{"x", I, "1"}}},
    {"DivideAssignByZeroKeepsNumber",
     "x = 7.5; x /= 0; y = x / 2",
     N,
     "0.5",
     {{"x", N, "1"}, {"y", N, "0.5"}}},
    {"MultiplyAssignNumber", "x = 3; x *= 1.5", N, "4.5", {{"x", N, "4.5"}}},
    {"ConcatAssign", "s = \"ab\"; s &= 3", S, "ab3", {{"s", S, "ab3"}}},
    {"CompoundOnMissingVariable", "n += 2", I, "2", {{"n", I, "2"}}},
    {"PostIncrementPushesOldValue", "x = 1; y = x++", I, "1", {{"x", I, "2"}, {"y", I, "1"}}},
    {"PostIncrementOfTextKeepsOldText", "x = \"5\"; x++", S, "5", {{"x", I, "6"}}},
    {"PreIncrement", "x = 1; ++x", I, "2", {{"x", I, "2"}}},
    {"PreDecrementOfMissingVariable", "--x", I, "-1", {{"x", I, "-1"}}},
    {"PostDecrementAfterAssignment", "x = 5--", I, "5", {{"x", I, "4"}}},
    {"ReadingMissingVariableCreatesIt", "y", I, "0", {{"y", I, "0"}}},
    {"IndexIntoIntegerReadsEmptyText", "y = 0; y[2]", S, "", {{"y", I, "0"}}},
    {"NamesIgnoreCase", "MyVar = 3; myvar", I, "3", {{"myvar", I, "3"}}},
    {"SelfWithoutItemIsZero", "self", I, "0"},
    {"ListLiteral", "x = [1, \"a\", [2]]; x[3][1]", I, "2", {{"x", L, ""}}},
    {"EmptyListLiteral", "[]", L, ""},
    {"IndexedWriteExtendsList", "x = [1]; x[3] = 9; x[1] & x[2] & x[3]", S, "109", {{"x", L, ""}}},
    {"IndexedWriteBeyondLimitIsIgnored", "x = [1]; x[5000] = 1; x[2]", S, "", {{"x", L, ""}}},
    {"IndexedWriteBelowOneIsIgnored", "x = 4; x[0] = 1; x", I, "4", {{"x", I, "4"}}},
    {"IndexedWriteWithTextIndexIsIgnored", "x = 4; x[\"a\"] = 1; x", I, "4", {{"x", I, "4"}}},
    {"NumericTextIndex", "x = [1, 2]; x[\"2\"] = 7; x[2.9]", I, "7", {{"x", L, ""}}},
    {"IndexedWriteMakesNestedLists", "z[2][3] = 1; z[2][3] & z[1]", S, "10", {{"z", L, ""}}},
    {"AssignmentPushesValueEvenWhenIgnored", "x = 1; x[0] = 5", I, "5", {{"x", I, "1"}}},
    {"CopiesShareTheirList",
     "x = [1]; y = x; y[1] = 5; x[1]",
     I,
     "5",
     {{"x", L, ""}, {"y", L, ""}}},
    {"ListThatWouldContainItselfIsNotStored", "x = [1]; x[2] = x; x[2]", S, "", {{"x", L, ""}}},
    {"IndexedCompoundAssign", "x = [1]; x[1] += 4; x[1]", I, "5", {{"x", L, ""}}},
    {"IndexedPostIncrement", "x = [1]; x[1]++; x[1]", I, "2", {{"x", L, ""}}},
    {"NameExpressionSinglePrimary", "#b4b \"Ab\" = 3; ab", I, "3", {{"ab", I, "3"}}},
    {"NameExpressionInParentheses", "#b4b (\"a\" & 1) = 3; a1", I, "3", {{"a1", I, "3"}}},
    {"ZeroToken", "#b04", I, "0"},
    {"CommandWithoutValueKeepsResult", "5; #g24()", I, "5"},
};

// Names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(Scripts, ExpressionTest, testing::ValuesIn(kExpressions),
                         [](const auto& param) { return std::string(param.param.name); });

// Each failure logs its exact line with the code printout; what ran before the error stays.
const ScriptCase kFailures[] = {
    {"MissingParenthesisOfCall",
     "x = 1; y = random(1, 6; z = 3",
     I,
     "1",
     {{"x", I, "1"}},
     {"script error at 27 (token 07): expected ) in {x 22 1 07 y 22 g2 0f 1 2c 6 07 z 22 3}"}},
    {"MissingParenthesisOfItemCommand",
     "x = 1; #b4e #b07 #b01 #b0f 1; x = 2",
     I,
     "1",
     {{"x", I, "1"}},
     {"script error at 18 (token 07): expected ) in {x 22 1 07 i7 0f 1 07 x 22 2}"}},
    {"MissingParenthesis",
     "(1",
     I,
     "0",
     {},
     {"script error at 6 (token 08): expected ) in { 0f 1}"}},
    {"UnknownToken",
     "x = 1; y = )",
     I,
     "1",
     {{"x", I, "1"}},
     {"script error at 14 (token 10): unknown token in {x 22 1 07 y 22  10 }"}},
    {"InvalidCode", "#b60", I, "0", {}, {"script error at 1 (token 60): unknown token in { 60 }"}},
    {"EmptyStatementIsUnknownToken",
     "1;;2",
     I,
     "1",
     {},
     {"script error at 6 (token 07): unknown token in {1 07  07 2}"}},
    {"StackEmpty",
     "x = 2; y = #g24() + 1",
     I,
     "2",
     {{"x", I, "2"}},
     {"script error at 24 (token 08): stack empty in {x 22 2 07 y 22 g24 0f  10  14 1}"}},
    {"MissingEndOfStatement",
     "1 2",
     I,
     "1",
     {},
     {"script error at 8 (token 05): missing end of statement in {12}"}},
    {"SecondComparisonEndsExpression",
     "1 < 2 < 3",
     I,
     "1",
     {},
     {"script error at 10 (token 1d): missing end of statement in {1 1d 2 1d 3}"}},
    {"ExpectedBracket",
     "x[1",
     I,
     "0",
     {},
     {"script error at 9 (token 08): expected ] in {x 1a 1}"}},
    {"ExpectedIdentifierAfterIncrement",
     "++5",
     I,
     "0",
     {},
     {"script error at 5 (token 05): expected identifier after ++/-- in { 15 5}"}},
    {"BadListLiteral",
     "[1 2]",
     I,
     "0",
     {},
     {"script error at 9 (token 05): bad list literal in { 1a 12 1b }"}},
    {"ExpectedParenthesisBeforeParameters",
     "#b4d #b02 #b02 1",
     I,
     "0",
     {},
     {"script error at 7 (token 05): expected ( before parameters in {g21}"}},
    {"EmptyParameter",
     "#g2(#g24(), 1)",
     I,
     "0",
     {},
     {"script error at 10 (token 2c): empty parameter in {g2 0f g24 0f  10  2c 1 10 }"}},
    {"ReturnOnEmptyStack",
     "x = 1; #g60(0, 5)",
     I,
     "1",
     {{"x", I, "1"}},
     {"script error at 23 (token 10): return on empty stack in {x 22 1 07 g60 0f 0 2c 5 10 }"}},
};

class FailureTest : public testing::TestWithParam<ScriptCase> {};
TEST_P(FailureTest, LogsErrorAndKeepsEarlierEffects) {
  CheckCase(GetParam());
}

// Shares the Scripts prefix with the expression suite; the fixture name keeps the generated test
// names apart.
INSTANTIATE_TEST_SUITE_P(Scripts, FailureTest, testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// Operands that pass the end of the code (no end token after them).
TEST(LexerTest, OperandsPastTheEndFail) {
  // Raw code that stops inside a token's operands, with the one log line Run must write for it.
  struct Case {
    std::vector<uint8_t> code;
    const char* line;
  };
  const Case cases[] = {
      {{0x01, 0xF0}, "script error at 1 (token 01): ran off the end in { 01 }"},
      {{0x06}, "script error at 1 (token 06): ran off the end in { 06 }"},
      {{0x31, 0x01}, "script error at 1 (token 31): ran off the end in { 31 }"},
      {{0x5F}, "script error at 1 (token 5f): ran off the end in { 5f }"},
      {{0x05}, "script error at 1 (token 05): literal in { 05 }"},
      {{0x05, 0x02, 0x00, 0x00, 0x00}, "script error at 2 (token 05): literal in { 05 }"},
      {{0x05, 0x01, 0x00}, "script error at 2 (token 05): literal in { 05 }"},
      {{0x4D}, "script error at 1 (token 4d): command in { 4d }"},
      {{0x4E, 0x02}, "script error at 2 (token 4e): command in { 4e }"},
  };
  for (const Case& c : cases) {
    TestEngine engine;
    bk::CodeModule module;
    module.engine = &engine;
    module.code = c.code;
    // Runs from offset 0 with no item; the code has no end token, so the lexer must notice the cut
    // operands itself.
    bk::Run(module, nullptr, 0);
    EXPECT_EQ(engine.log, std::vector<std::string>{c.line});
  }
}

// Both byte orders of the same two operand bytes must read as 4660, which is 0x1234. The
// ten-thousandths form of the bytes read below as -50000 gives the Number -5.
TEST(LexerTest, OperandsOfEveryLiteralKind) {
  TestEngine engine;
  EXPECT_EQ(engine.ValueToText(Eval(engine, "#b05 #b11 #b34 #b12")), "4660");
  EXPECT_EQ(engine.ValueToText(Eval(engine, "#b05 #b07 #b12 #b34")), "4660");
  bk::Value tenths = Eval(engine, "#b05 #b02 #bff #bff #b3c #bb0");
  EXPECT_EQ(tenths.type, ValueType::Number);
  EXPECT_EQ(engine.ValueToText(tenths), "-5");
  // Each of the four constant tokens reads its two operand bytes as one Integer: bytes 01 00 give
  // 256, which is 0x0100.
  for (const char* code : {"#b31", "#b42", "#b5e", "#b5f"}) {
    bk::Value v = Eval(engine, std::string(code) + " #b01 #b00");
    EXPECT_EQ(v.type, ValueType::Integer) << code;
    EXPECT_EQ(v.integer, 256) << code;
  }
  EXPECT_TRUE(engine.log.empty());
}

// The tools, the printout and the page packer read tokens with ReadToken, the interpreter's
// lexer with DecodeToken and the argument count on its own: both must step over the same
// operand bytes, and both must refuse the same cut.
TEST(LexerTest, ReadTokenStepsOverWhatTheInterpreterReads) {
  namespace t = bk::token;
  // One token per row, with the operand ReadToken must report for it.
  struct Case {
    std::vector<uint8_t> token;
    int32_t operand;
  };
  const Case cases[] = {
      {{t::kIdentifier, 0xF0, 0x00}, 0xF000},
      {{t::kString, 0x00, 0x05}, 5},
      {{t::kNumber, t::kNumberInteger, 0x12, 0x34}, 0x1234},
      {{t::kNumber, t::kNumberLittleEndian, 0x34, 0x12}, 0x1234},
      {{t::kNumber, 0x07, 0x12, 0x34}, 0x1234},
      {{t::kNumber, t::kNumberTenThousandths, 0xFF, 0xFF, 0x3C, 0xB0}, -50000},
      {{t::kConstant31, 0x01, 0x00}, 256},
      {{t::kConstant42, 0x01, 0x00}, 256},
      {{t::kConstant5E, 0x01, 0x00}, 256},
      {{t::kConstant5F, 0x01, 0x00}, 256},
      {{t::kGeneral, 12, 0}, 12},
      {{t::kItemCommand, 17, 0}, 17},
      {{t::kNotify, 3, 0}, 3},
      {{t::kTrue}, 0},
  };
  // After each token come an end of statement, the integer 7 and the end token, so a full run
  // yields 7 whatever the token itself did.
  const std::vector<uint8_t> after = {t::kEndStatement, t::kNumber, t::kNumberInteger, 0, 7,
                                      t::kEnd};
  for (const Case& c : cases) {
    std::vector<uint8_t> code = c.token;
    code.insert(code.end(), after.begin(), after.end());
    // ReadToken must step over exactly the row's bytes and report the row's operand.
    const std::optional<bk::Token> read = bk::ReadToken(code, 0);
    ASSERT_TRUE(read) << int{c.token[0]};
    EXPECT_EQ(read->length, c.token.size()) << int{c.token[0]};
    EXPECT_EQ(read->operand, c.operand) << int{c.token[0]};

    TestEngine engine;
    bk::CodeModule module;
    module.engine = &engine;
    module.code = code;
    // Runs from offset 0 with no item; the run's value is that of its last statement.
    bk::Value result = bk::Run(module, nullptr, 0);
    EXPECT_EQ(engine.ValueToText(result), "7") << int{c.token[0]};

    // Every shorter prefix of the token must be refused by ReadToken and must make Run log exactly
    // one script error.
    for (size_t cut = 1; cut < c.token.size(); ++cut) {
      const std::vector<uint8_t> shorter(c.token.begin(), c.token.begin() + cut);
      EXPECT_FALSE(bk::ReadToken(shorter, 0)) << int{c.token[0]} << " cut at " << cut;
      module.code = shorter;
      engine.log.clear();
      bk::Run(module, nullptr, 0);
      ASSERT_EQ(engine.log.size(), 1u) << int{c.token[0]} << " cut at " << cut;
      EXPECT_TRUE(engine.log[0].starts_with("script error at")) << engine.log[0];
    }
  }
}

// A string token whose key is missing from the module's table reads as empty text; in the printout
// of a later error it shows as "?".
TEST(LexerTest, MissingStringTableEntryReadsAsEmpty) {
  TestEngine engine;
  bk::Value v = Eval(engine, "#b06 #b00 #b05");
  EXPECT_EQ(v.type, ValueType::String);
  EXPECT_EQ(v.text, "");
  Eval(engine, "#b06 #b00 #b05 #b10");
  ASSERT_EQ(engine.log.size(), 1u);
  EXPECT_EQ(engine.log[0], "script error at 4 (token 10): missing end of statement in {\"?\" 10 }");
}

TEST(LexerTest, PageCodeNamesAreFoldedToLowerCase) {
  TestEngine engine;
  bk::CodeModule module;
  module.engine = &engine;
  // Load takes the code together with its string table keyed by code offset; the stored name MyVar
  // must reach the variable myvar.
  module.Load(std::vector<uint8_t>{0x01, 0x00, 0x00, 0x22, 0x05, 0x01, 0x00, 0x07, 0x08},
              {{0, "MyVar"}});
  bk::Run(module, nullptr, 0);
  ASSERT_TRUE(engine.VariableExists("myvar"));
  EXPECT_EQ(engine.Variable("myvar").integer, 7);
}

// Identifiers reach their variables through slots resolved once per module: every spelling of
// a name must still reach one variable, an erased variable must come back as 0 when read, names
// made at run time must meet the resolved ones, and a module must follow changes of its string
// table and of the engine it runs against.
TEST(LexerTest, ResolvedNamesBehaveAsLookupsByName) {
  TestEngine engine;
  bk::CodeModule module;
  module.engine = &engine;
  // MyVar = 7; MYVAR += 1; unset("myvar"); myvar + 1 (each name its own table entry)
  const std::vector<uint8_t> code = {0x01, 0x00, 0x00, 0x22, 0x05, 0x01, 0x00, 0x07, 0x07,
                                     0x01, 0x00, 0x06, 0x13, 0x05, 0x01, 0x00, 0x01, 0x07,
                                     0x4D, 0x20, 0x01, 0x0F, 0x06, 0x00, 0x0C, 0x10, 0x07,
                                     0x01, 0x00, 0x12, 0x14, 0x05, 0x01, 0x00, 0x01, 0x08};
  module.Load(code, {{0, "MyVar"}, {6, "MYVAR"}, {12, "myvar"}, {18, "myvar"}});
  // Both runs give 1: after the unset, reading myvar creates it again as 0 and adds 1, which
  // leaves a single variable, myvar, holding 0.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(bk::Run(module, nullptr, 0).integer, 1) << run;
    EXPECT_EQ(engine.Variable("myvar").integer, 0) << run;
    EXPECT_EQ(engine.Variables().size(), 1u) << run;
  }
  engine.Variable("myvar") = bk::Value::FromInt(40);
  // The first statement's nine bytes are kept, and a copy of the second statement that ends the
  // code is appended. A run from offset 9 then computes MYVAR += 1 on the stored 40, giving 41.
  module.code.resize(9);
  module.code.push_back(0x01);
  module.code.insert(module.code.end(), {0x00, 0x06, 0x13, 0x05, 0x01, 0x00, 0x01, 0x08});
  EXPECT_EQ(bk::Run(module, nullptr, 9).integer, 41);

  // A changed table entry names another variable from then on.
  module.strings[6] = "Other";
  EXPECT_EQ(bk::Run(module, nullptr, 9).integer, 1);
  // Other was missing, so Other += 1 gives 1.
  EXPECT_EQ(engine.Variable("other").integer, 1);
  EXPECT_EQ(engine.Variable("myvar").integer, 41);

  // The same module against another engine reaches that engine's variables; this time the
  // names are met in falling order of their offsets.
  TestEngine second;
  module.engine = &second;
  EXPECT_EQ(bk::Run(module, nullptr, 9).integer, 1);
  // From offset 0, the first statement sets myvar to 7 in this engine, and other goes from 1 to 2.
  EXPECT_EQ(bk::Run(module, nullptr, 0).integer, 2);
  EXPECT_EQ(second.Variable("myvar").integer, 7);
  EXPECT_EQ(second.Variable("other").integer, 2);
  EXPECT_EQ(engine.Variable("myvar").integer, 41);

  // Names made by eval and by name expressions meet the names the module resolved.
  EXPECT_EQ(Eval(engine, "eval(\"Fresh = 3\"); fresh + 1").integer, 4);
  EXPECT_EQ(Eval(engine, "#b4b (\"FR\" & \"esh\") *= 5; FRESH").integer, 15);
  // After the unset, the name expression reads fresh as 0 and, like any read of a missing
  // variable, creates it again.
  EXPECT_EQ(Eval(engine, "#g32(\"FRESH\"); #b4b \"fresh\"").integer, 0);
  EXPECT_TRUE(engine.VariableExists("fresh"));
  EXPECT_TRUE(engine.log.empty()) << engine.log[0];
  EXPECT_TRUE(second.log.empty()) << second.log[0];
}

// Starting at the code's size, just past its last byte, Run returns Integer 0 without creating a
// variable or logging.
TEST(RunTest, OffsetOutsideCodeDoesNothing) {
  TestEngine engine;
  bk::CodeModule module;
  module.engine = &engine;
  bk::Compile(module, "x = 1");
  bk::Value v = bk::Run(module, nullptr, module.code.size());
  EXPECT_EQ(v.type, ValueType::Integer);
  EXPECT_EQ(v.integer, 0);
  EXPECT_TRUE(engine.Variables().empty());
  EXPECT_TRUE(engine.log.empty());
}

// A module whose engine pointer was never set gives 0 from Run.
TEST(RunTest, ModuleWithoutEngineRunsNothing) {
  bk::CodeModule module;
  bk::Compile(module, "x = 1");
  EXPECT_EQ(bk::Run(module, nullptr, 0).integer, 0);
}

TEST(RunTest, RunTextAndRunCondition) {
  TestEngine engine;
  // RunText compiles and runs text against the engine; RunCondition does the same and turns the
  // value into a truth.
  EXPECT_EQ(bk::RunText(engine, nullptr, "x = 2; x * 3").integer, 6);
  EXPECT_TRUE(bk::RunCondition(engine, nullptr, "x == 2"));
  // An assignment's value is the value assigned, so assigning 0 is false; empty text is false and
  // non-empty text is true.
  EXPECT_FALSE(bk::RunCondition(engine, nullptr, "x = 0"));
  EXPECT_FALSE(bk::RunCondition(engine, nullptr, ""));
  EXPECT_TRUE(bk::RunCondition(engine, nullptr, "\"abc\""));
  // A failing condition counts as the value it had reached.
  EXPECT_TRUE(bk::RunCondition(engine, nullptr, "1; )"));
  EXPECT_EQ(engine.log.size(), 1u);
}

TEST(RunTest, ErrorInsideStatementLeavesEarlierStatementsDone) {
  TestEngine engine;
  // c = (2 fails, so c and d are never made, and the result is "x", the value of the last finished
  // statement.
  bk::Value v = bk::RunText(engine, nullptr, "a = 1; b = \"x\"; c = (2; d = 4");
  EXPECT_EQ(engine.ValueToText(v), "x");
  EXPECT_TRUE(engine.VariableExists("a"));
  EXPECT_TRUE(engine.VariableExists("b"));
  EXPECT_FALSE(engine.VariableExists("c"));
  EXPECT_FALSE(engine.VariableExists("d"));
}

TEST(RunTest, ExceptionFromHostIsLoggedWithItsText) {
  struct ThrowingEngine : TestEngine {
    // The hook throws; the run logs the exception's text, then " in " and the code printout, and
    // keeps x = 1 as its result.
    bk::HookResult GeneralCommand(int32_t, bk::Item*, std::span<const bk::Value>,
                                  bk::Value&) override {
      throw std::runtime_error("boom");
    }
  } engine;
  bk::Value v = Eval(engine, "x = 1; #g12()");
  EXPECT_EQ(v.integer, 1);
  ASSERT_EQ(engine.log.size(), 1u);
  EXPECT_EQ(engine.log[0], "boom in {x 22 1 07 g12 0f  10 }");
}

TEST(PrintoutTest, EveryTokenKind) {
  bk::CodeModule module;
  module.strings = {{0, "name"}, {3, "text"}};
  module.code = {0x01, 0x00, 0x00, 0x06, 0x00, 0x03, 0x01, 0x00, 0x09, 0x06, 0x00,
                 0x09, 0x05, 0x01, 0x00, 0x07, 0x05, 0x11, 0x07, 0x00, 0x05, 0x02,
                 0x00, 0x00, 0x3A, 0x98, 0x31, 0x00, 0x05, 0x4D, 0x3B, 0x01, 0x4E,
                 0x07, 0x00, 0x4F, 0x03, 0x02, 0x0E, 0x99, 0x08, 0x01, 0x00, 0x00};
  // String keys missing from the table print as "?"; TokenCount must agree with the 13 tokens the
  // printout walks.
  EXPECT_EQ(bk::CodePrintout(module, 0), "name\"text\"?\"?\"771.5#5g59i7n3 0e  99 ");
  EXPECT_EQ(bk::TokenCount(module, 0), 13u);
  // A token whose operands pass the end prints as its code and ends the printout.
  module.code = {0x05, 0x01, 0x00, 0x01, 0x05, 0x02, 0x00};
  EXPECT_EQ(bk::CodePrintout(module, 0), "1 05 ");
}

// One hundred statements compile, but the printout stops after twenty of them: 20 × 10 characters
// of "a 22 1 07 " make 200.
TEST(PrintoutTest, StopsOnceItHoldsTwoHundredCharacters) {
  bk::CodeModule module;
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += "a=1;";
  bk::Compile(module, text);
  std::string printout = bk::CodePrintout(module, 0);
  std::string expected;
  for (int i = 0; i < 20; ++i)
    expected += "a 22 1 07 ";
  EXPECT_EQ(printout, expected);
}

TEST(ExecTest, SixtyFourNestedRunsAreAllowed) {
  // Part i of the page calls part i + 1; the last one sets "done".
  auto chain = [](int calls) {
    std::vector<std::string> parts;
    for (int i = 0; i < calls; ++i)
      parts.push_back("#g59(" + std::to_string((i + 1) * 10) + ")");
    parts.push_back("done = 1");
    return parts;
  };
  // With 64, every exec nests inside the outer run and done is set. With 65, the last exec fails
  // with exec too deep, so done is never assigned and reads 0.
  for (int calls : {64, 65}) {
    TestEngine engine;
    std::vector<std::string> parts = chain(calls);
    std::vector<std::string_view> views(parts.begin(), parts.end());
    std::vector<size_t> offsets = engine.SetPage(views);
    ASSERT_EQ(offsets[1], 10u) << "each call is ten bytes";
    bk::Run(*engine.page, nullptr, 0);
    if (calls == 64) {
      EXPECT_TRUE(engine.log.empty());
      EXPECT_EQ(engine.Variable("done").integer, 1);
    } else {
      ASSERT_EQ(engine.log.size(), 1u);
      EXPECT_NE(engine.log[0].find("): exec too deep in {g59 0f 10 10 }"), std::string::npos)
          << engine.log[0];
      EXPECT_EQ(engine.Variable("done").integer, 0);
    }
  }
}

// The part decrements k and then execs itself. k starts at 0 as a missing variable, and 64 nested
// runs take it to -64 before the 65th exec fails.
TEST(ExecTest, RecursionStopsAtTheDepthLimit) {
  TestEngine engine;
  std::string_view part = "k = k - 1; #g59(0)";
  engine.SetPage(std::span(&part, 1));
  bk::Value v = Eval(engine, "#g59(0)");
  EXPECT_EQ(engine.Variable("k").integer, -64);
  EXPECT_EQ(v.integer, 0);
  ASSERT_EQ(engine.log.size(), 1u);
  // The error ends the outermost run, whose printout is logged.
  EXPECT_EQ(engine.log[0].substr(engine.log[0].find("): ")), "): exec too deep in {g59 0f 0 10 }");
}

TEST(ExecTest, ResultIsPushedTwiceAndReturnUsesIt) {
  TestEngine engine;
  std::string_view part = "7";
  engine.SetPage(std::span(&part, 1));
  // exec leaves a second copy of 7 on the stack; return compares its key with it.
  bk::Value hit = Eval(engine, "#g59(0); #g60(7, \"seven\"); x = 1");
  EXPECT_EQ(engine.ValueToText(hit), "seven");
  EXPECT_FALSE(engine.VariableExists("x"));
  // With key 8 the return does not match the 7 that exec left, so the run goes on and sets x.
  bk::Value miss = Eval(engine, "#g59(0); #g60(8, \"eight\"); x = 1");
  EXPECT_EQ(miss.integer, 1);
  EXPECT_EQ(engine.Variable("x").integer, 1);
  EXPECT_TRUE(engine.log.empty());
}

// A call's arguments are a view of the run's own argument stack: the runs a built-in starts
// (exec, eval, a hook that runs script) collect theirs elsewhere, and their calls and values
// must not disturb the arguments still in use.
TEST(ExecTest, ArgumentsOfACallSurviveRunsStartedWhileItRuns) {
  struct RunningHook : TestEngine {
    bk::HookResult GeneralCommand(int32_t number, bk::Item* item, std::span<const bk::Value> args,
                                  bk::Value& result) override {
      bk::RunText(*this, nullptr, "inner = substring(\"abcdef\", 2, 4) & max(1, 9) & [1, 2]");
      return TestEngine::GeneralCommand(number, item, args, result);
    }
  } engine;
  engine.handleHooks = true;  // the hook answers, so no "not implemented" line
  std::string_view part = "q = substring(\"abcdefgh\", 2, 5) & max(3, 4); max(5, 1)";
  engine.SetPage(std::span(&part, 1));
  // exec runs while two arguments wait, and leaves its extra copy on the value stack.
  bk::Value v = Eval(engine, "substring(\"uvwxyz\", eval(\"min(9, 4) - max(2, 1)\"), #g59(0))");
  // The start is min(9, 4) − max(2, 1) = 2, and the end is the exec result max(5, 1) = 5, so
  // substring gives "vwxy"; q gets "bcde" & 4.
  EXPECT_EQ(engine.ValueToText(v), "vwxy");
  EXPECT_EQ(engine.ValueToText(engine.Variable("q")), "bcde4");
  v = Eval(engine, "#g12(\"first\", 2 * 3, \"third\" & eval(\"max(5, 6)\"))");
  ASSERT_EQ(engine.hookCalls.size(), 1u);
  // The hook's inner run leaves the three arguments intact: 2 * 3 = 6 and "third" & max(5, 6).
  EXPECT_EQ(engine.hookCalls[0], "g12(first, 6, third6)");
  // inner is "bcd" & 9 & a list, and a list reads as empty text.
  EXPECT_EQ(engine.ValueToText(engine.Variable("inner")), "bcd9");
  EXPECT_TRUE(engine.log.empty());
}

TEST(ExecTest, WithoutPageResultIsZero) {
  TestEngine engine;
  // With no page set, exec yields 0 and leaves a second 0 as well, so the list literal gets two
  // items.
  bk::Value v = Eval(engine, "x = [#g59(3)]; x[1] & x[2]");
  EXPECT_EQ(engine.ValueToText(v), "00");
  EXPECT_TRUE(engine.log.empty());
}

TEST(LimitsTest, StepBudgetEndsALongRun) {
  TestEngine engine;
  // A budget of 100 steps cannot cover 100 assignments, so the run stops partway with one log
  // line, leaving x above 10 and below 99.
  engine.SetScriptStepBudget(100);
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += "x = " + std::to_string(i) + ";";
  Eval(engine, text);
  ASSERT_EQ(engine.log.size(), 1u);
  EXPECT_NE(engine.log[0].find("step budget exhausted"), std::string::npos);
  EXPECT_GT(engine.Variable("x").integer, 10);
  EXPECT_LT(engine.Variable("x").integer, 99);
  // Each outermost run starts with the whole budget again.
  engine.log.clear();
  Eval(engine, "y = 1");
  EXPECT_TRUE(engine.log.empty());
}

// Each nesting form, on a thread with the 1 MiB stack of the Windows edition's main thread: a
// shallow one runs, a deep one fails with "nesting too deep", and none in between crashes.
TEST(LimitsTest, DeepNestingFailsInsteadOfOverflowingASmallStack) {
  struct Form {
    const char* open;
    const char* close;
    const char* shallowResult;  // of 100 levels around "1"
  };
  // The three nesting forms are parentheses, repeated ! and list brackets; 100 brackets around 1
  // make a list, which reads as empty text.
  for (const Form& form : {Form{"(", ")", "1"}, Form{"!", "", "1"}, Form{"[", "]", ""}}) {
    for (int depth : {100, 420, 505, 600, 5000}) {
      SCOPED_TRACE(std::string(form.open) + " x " + std::to_string(depth));
      std::string text;
      for (int i = 0; i < depth; ++i)
        text += form.open;
      text += "1";
      for (int i = 0; i < depth; ++i)
        text += form.close;
      // Runs on a thread with a kSmallStack stack. Depth 100 must succeed and depth 5000 must fail
      // with nesting too deep; the depths in between may do either, as long as any failure is that
      // one line.
      testing_support::RunOnStack(testing_support::kSmallStack, [&] {
        TestEngine engine;
        bk::Value v = Eval(engine, text);
        if (depth == 100) {
          EXPECT_EQ(engine.ValueToText(v), form.shallowResult);
          EXPECT_TRUE(engine.log.empty());
        } else if (depth == 5000 || !engine.log.empty()) {
          ASSERT_EQ(engine.log.size(), 1u);
          EXPECT_NE(engine.log[0].find("nesting too deep"), std::string::npos);
        }
      });
    }
  }
}

TEST(LimitsTest, SelfEvaluatingTextStopsAtTheNestingLimit) {
  testing_support::RunOnStack(testing_support::kSmallStack, [] {
    TestEngine engine;
    // x holds text that evals x again, so each eval starts one more nested run until the nesting
    // limit is reached.
    bk::Value v = bk::RunText(engine, nullptr, "x = \"eval(x)\"; eval(x); y = 2");
    // Only the innermost run fails; every run around it goes on.
    ASSERT_EQ(engine.log.size(), 1u);
    EXPECT_NE(engine.log[0].find("nesting too deep"), std::string::npos);
    EXPECT_EQ(v.integer, 2);
  });
}

TEST(LimitsTest, ConcatenationStopsAtTheTextLimit) {
  TestEngine engine;
  // Doubling 16 characters twenty times would give 16 × 2^20 characters. The concatenation must
  // stop with one text too long line, leaving s at exactly kMaxTextLength characters.
  std::string text = "s = \"0123456789abcdef\";";
  for (int i = 0; i < 20; ++i)
    text += " s &= s;";
  Eval(engine, text);
  ASSERT_EQ(engine.log.size(), 1u);
  EXPECT_NE(engine.log[0].find("text too long"), std::string::npos);
  EXPECT_EQ(engine.Variable("s").text.size(), bk::kMaxTextLength);
}

}  // namespace
