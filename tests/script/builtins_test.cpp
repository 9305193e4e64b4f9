/*
 * Tests the interpreter's built-in functions through the script_test helpers, each against a
 * TestEngine. Each row of kBuiltins gives a script, the type and text of its result and, where
 * needed, the globals and log lines it must leave; the parameterized BuiltinTest checks every row
 * through CheckCase. The hand-written tests cover what a row cannot: seeded random draws, the
 * facts of the item a script runs for, host hooks that receive built-in arguments, and extension
 * objects made by #g87 and called by #g88.
 */
#include "script/builtins.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "script/bkx_object.h"
#include "script/interpreter.h"
#include "script_test_support.h"

namespace {

using bk::ValueType;
using script_test::CheckCase;
using script_test::Eval;
using script_test::FakeSelf;
using script_test::ScriptCase;
using script_test::TestEngine;

// One-letter shorthands for the result types, so the rows of kBuiltins stay short.
constexpr ValueType S = ValueType::String;
constexpr ValueType I = ValueType::Integer;
constexpr ValueType N = ValueType::Number;
constexpr ValueType P = ValueType::Point;
constexpr ValueType R = ValueType::Rect;
constexpr ValueType L = ValueType::List;
constexpr ValueType O = ValueType::Object;

// Parameterized over ScriptCase rows; by the test's name, CheckCase compares each row's result,
// the globals it leaves and the log it writes.
class BuiltinTest : public testing::TestWithParam<ScriptCase> {};
TEST_P(BuiltinTest, ResultGlobalsAndLog) {
  // Worked rows: stringlen gives 3 + 4 + 0 = 7. #g27 and #g28 of "1,2,11,22" give 11 − 1 = 10 and
  // 22 − 2 = 20. xpos plus ypos times ten is 5 + 6 × 10 = 65. #g82("a", 3) is 3 × 65536 + 97 =
  // 196705, and #g82(13, 511) keeps 255 of the 511, giving 255 × 65536 + 13 = 16711693.
  CheckCase(GetParam());
}

// "#gN(...)" calls general built-in N; only the first twenty have names in script text.
const ScriptCase kBuiltins[] = {
    {"SubstringMiddle", "substring(\"abcdef\", 2, 4)", S, "bcd"},
    {"SubstringFromZero", "substring(\"abcdef\", 0, 2)", S, "ab"},
    {"SubstringPastTheEnd", "substring(\"abcdef\", 5, 99)", S, "ef"},
    {"SubstringBackwardsIsEmpty", "substring(\"abcdef\", 4, 3)", S, ""},
    {"SubstringOfInteger", "substring(12345, 2, 3)", S, "23"},
    {"StringLength", "stringlen(\"abc\") + stringlen(1234) + stringlen(\"\")", I, "7"},
    {"MaxTieKeepsFirstArgument", "max(3, \"3\")", I, "3"},
    {"MinTieKeepsFirstArgument", "min(3, \"3\")", I, "3"},
    {"MaxKeepsTypeOfWinner", "max(\"3\", 2)", S, "3"},
    {"MaxOfNumber", "max(2, 2.5)", N, "2.5"},
    {"MinComparesPointAsZero", "min(makept(1, 1), 0)", P, "1, 1"},
    {"AbsOfNumberStaysNumber", "abs(-2.5)", N, "2.5"},
    {"AbsOfText", "abs(\"-4\")", I, "4"},
    {"GetRectWithoutArgumentsOrSelf", "getrect()", R, "0, 0, 0, 0"},
    {"GetRectOfText", "getrect(\"1, 2, 3, 4\")", R, "1, 2, 3, 4"},
    {"GetRectFromTwoPoints", "getrect(makept(1, 2), makept(3, 4))", R, "1, 2, 3, 4"},
    {"GetRectFromThreeIntegers", "getrect(1, 2, 3)", R, "1, 2, 3, 0"},
    {"GetRectFromFourIntegers", "getrect(1, 2, 3, 4)", R, "1, 2, 3, 4"},
    {"TopLeft", "topleft(\"1,2,3,4\")", P, "1, 2"},
    {"BottomRight", "bottomright(\"1,2,3,4\")", P, "3, 4"},
    {"Edges", "top(\"1,2,3,4\") & left(\"1,2,3,4\") & bottom(\"1,2,3,4\") & right(\"1,2,3,4\")", S,
     "2143"},
    {"WidthAndHeight", "#g27(\"1,2,11,22\") & \" \" & #g28(\"1,2,11,22\")", S, "10 20"},
    {"PointCoordinates", "xpos(\"5,6\") + ypos(makept(5, 6)) * 10", I, "65"},
    {"MakePointTruncates", "makept(1.9, \"2\")", P, "1, 2"},
    {"SquareRoot", "#g31(\"16\")", N, "4"},
    {"UnsetIgnoresCase", "a = 1; b = 2; #g32(\"A\")", I, "2", {{"b", I, "2"}}},
    {"AppendAndCount", "x = #g42(); #g44(x, 1); #g44(x, \"two\"); #g51(x)", I, "2", {{"x", L, ""}}},
    {"CountOfNonList", "#g51(5)", I, "0"},
    {"AppendToNonListDoesNothing", "x = 3; #g44(x, 1); x", I, "3", {{"x", I, "3"}}},
    {"GetItemBeyondCountIsZero", "x = [10, 20]; #g47(x, 3)", I, "0", {{"x", L, ""}}},
    {"GetItem", "x = [10, 20]; #g47(x, 2)", I, "20", {{"x", L, ""}}},
    {"SetItemExtendsList",
     "x = [10, 20]; #g50(x, 4, 9); #g51(x) & x[3] & x[4]",
     S,
     "409",
     {{"x", L, ""}}},
    {"SetItemFarBeyondLimitIsIgnored",
     "x = [1]; #g50(x, 5000, 9); #g51(x)",
     I,
     "1",
     {{"x", L, ""}}},
    {"InsertAtFront", "x = [1, 2]; #g46(x, 1, 0); x[1] & x[2] & x[3]", S, "012", {{"x", L, ""}}},
    {"InsertBelowOneGoesInFront", "x = [1]; #g46(x, -3, 5); x[1]", I, "5", {{"x", L, ""}}},
    {"InsertPadsEmptyList",
     "x = #g42(); #g46(x, 5, 7); #g51(x) & x[1] & x[4] & x[5]",
     S,
     "5007",
     {{"x", L, ""}}},
    {"FindIgnoresCase", "x = [\"a\", 5, \"B\"]; #g49(x, \"b\")", I, "3", {{"x", L, ""}}},
    {"FindComparesNumbers", "x = [\"a\", 5]; #g49(x, \"5.0\")", I, "2", {{"x", L, ""}}},
    {"FindMissing", "x = [1]; #g49(x, 9)", I, "0", {{"x", L, ""}}},
    {"RemoveInRange", "x = [1, 2, 3]; #g52(x, 2); #g51(x) & x[2]", S, "23", {{"x", L, ""}}},
    {"RemoveOutOfRange", "x = [1, 2, 3]; #g52(x, 9); #g51(x)", I, "3", {{"x", L, ""}}},
    {"Clear", "x = [1, 2]; #g53(x); #g51(x)", I, "0", {{"x", L, ""}}},
    {"CopyListIsShallow",
     "x = [1, [2]]; y = #g57(x); #g44(y, 3); y[2][1] = 9; #g51(x) & #g51(y) & x[2][1]",
     S,
     "239",
     {{"x", L, ""}, {"y", L, ""}}},
    {"CopyListOfNonListIsEmpty", "#g51(#g57(5))", I, "0"},
    {"AppendOfListToItselfIsIgnored", "x = #g42(); #g44(x, x); #g51(x)", I, "0", {{"x", L, ""}}},
    {"StoringOuterListIntoInnerIsIgnored",
     "x = [[1]]; y = x[1]; #g50(y, 1, x); y[1]",
     I,
     "1",
     {{"x", L, ""}, {"y", L, ""}}},
    {"RandomWithEqualBounds", "random(3, 3)", I, "3"},
    {"TimeOfNewEngine", "#g72()", I, "0"},
    {"Log", "#g73(\"hi\"); #g74(12)", I, "0", {}, {"script log: hi", "script log: 12"}},
    {"FixedResults", "#g75() & #g85()", S, "10"},
    {"CommandsThatDoNothing", "5; #g24(1); #g43(); #g83(); #g84(); #g90()", I, "5"},
    {"KeyCodeOfCharacter", "#g82(\"a\", 3)", I, "196705"},
    {"KeyCodeMasksModifiers", "#g82(13, 511)", I, "16711693"},
    {"UnknownExtensionType", "#g87(5)", O, "", {}, {"bkxcreate(5): unknown BKX type"}},
    {"BkxFuncOnNonObject", "#g88(3, 1)", I, "0", {}, {"bkxfunc on a non-BKX value"}},
    {"BkxFuncOnNullObject",
     "#g88(#g87(5), 1)",
     I,
     "0",
     {},
     {"bkxcreate(5): unknown BKX type", "bkxfunc on a non-BKX value"}},
    {"EvalRunsText", "eval(\"x = 4; x + 1\")", I, "5", {{"x", I, "4"}}},
    {"EvalErrorIsLoggedAndOuterRunGoesOn",
     "a = eval(\"(1\"); b = 2",
     I,
     "2",
     {{"a", I, "0"}, {"b", I, "2"}},
     {"script error at 6 (token 08): expected ) in { 0f 1}"}},
    {"UnknownGeneralNumbers",
     "5; #g0(); #g21(1); #g96(); #g255()",
     I,
     "5",
     {},
     {"general command 0 not implemented", "general command 21 not implemented",
      "general command 96 not implemented", "general command 255 not implemented"}},
    {"UnknownItemCommand", "#i99(1)", I, "0", {}, {"item command 99 not implemented"}},
    {"NotificationLeavesNoValue", "5; #n3(1)", I, "5"},
};

// The last argument names each generated test after its row's name field, so row names must be
// unique and usable as gtest test names.
INSTANTIATE_TEST_SUITE_P(Builtins, BuiltinTest, testing::ValuesIn(kBuiltins),
                         [](const auto& param) { return std::string(param.param.name); });

// random with its bounds given high first still draws from the whole closed range: with seed 3,
// all 300 draws of random(6, 1) must lie in 1..6 and together hit each of the six values.
TEST(RandomTest, ReversedBoundsCoverTheRange) {
  TestEngine engine;
  engine.Seed(3);
  std::set<int32_t> seen;
  for (int i = 0; i < 300; ++i) {
    bk::Value v = bk::RunText(engine, nullptr, "random(6, 1)");
    ASSERT_EQ(v.type, ValueType::Integer);
    ASSERT_GE(v.integer, 1);
    ASSERT_LE(v.integer, 6);
    seen.insert(v.integer);
  }
  EXPECT_EQ(seen.size(), 6u);
}

// The lambda builds a fresh engine on each call, so equal seeds must give the same three
// comma-joined draws, and seeds 7 and 8 must differ.
TEST(RandomTest, SameSeedSameDraws) {
  auto draws = [](uint32_t seed) {
    TestEngine engine;
    engine.Seed(seed);
    return engine.ValueToText(bk::RunText(
        engine, nullptr, "random(1, 1000) & \",\" & random(1, 1000) & \",\" & random(1, 1000)"));
  };
  EXPECT_EQ(draws(7), draws(7));
  EXPECT_NE(draws(7), draws(8));
}

TEST(SelfTest, ItemFactsReachScripts) {
  TestEngine engine;
  // The engine's self facts are what scripts see of the item they run for; the same facts are also
  // listed in items, so lookups by name can find both Door and Key.
  engine.self = bk::ItemFacts{.handle = 77, .id = 5, .name = "Door", .rect = {1, 2, 11, 32}};
  engine.items = {*engine.self, {.handle = 78, .id = 6, .name = "Key", .rect = {5, 5, 6, 6}}};
  bk::Item* self = FakeSelf();
  auto text = [&](const char* script) { return engine.ValueToText(Eval(engine, script, self)); };
  // self is an Item value that compares equal to its id and, ignoring case, to its name, and reads
  // as its name when joined into text.
  EXPECT_EQ(Eval(engine, "self", self).type, ValueType::Item);
  EXPECT_EQ(text("self == 5"), "1");
  EXPECT_EQ(text("self == \"dOOR\""), "1");
  EXPECT_EQ(text("self == 6"), "0");
  EXPECT_EQ(text("self & \"!\""), "Door!");
  EXPECT_EQ(text("#g70()"), "5");
  EXPECT_EQ(text("getrect()"), "1, 2, 11, 32");
  // Width and height come from the self rect: 11 − 1 = 10 and 32 − 2 = 30.
  EXPECT_EQ(text("#g27() & \"x\" & #g28()"), "10x30");
  // Given a name as text, topleft finds the item Key without regard to case and returns its top
  // left, 5, 5.
  EXPECT_EQ(text("topleft(\"key\")"), "5, 5");
  // Find matches the self entry of the list by its name, at position 2.
  EXPECT_EQ(text("x = [1, self]; #g49(x, \"door\")"), "2");
  EXPECT_TRUE(engine.log.empty());
  // Without an item the same scripts see nothing.
  EXPECT_EQ(engine.ValueToText(Eval(engine, "self")), "0");
  EXPECT_EQ(engine.ValueToText(Eval(engine, "#g70()")), "0");
  EXPECT_EQ(engine.ValueToText(Eval(engine, "getrect()")), "0, 0, 0, 0");
}

// With handleHooks set, the #g, #i and #n numbers the interpreter passes on reach the engine's
// hooks, which record each call as its letter and number with the argument texts joined by ", ".
// The sum 168 comes from what the TestEngine hooks answer.
TEST(HookTest, HostBuiltinsGetTheirArguments) {
  TestEngine engine;
  engine.handleHooks = true;
  bk::Value v = Eval(engine, "#g12() + #g36(\"1,1,2,2\", 3) + #i9(4) + #i2()");
  EXPECT_EQ(v.integer, 168);
  EXPECT_EQ(engine.hookCalls,
            (std::vector<std::string>{"g12()", "g36(1,1,2,2, 3)", "i9(4)", "i2()"}));
  // The record is cleared so the notification's call is checked on its own.
  engine.hookCalls.clear();
  Eval(engine, "#n7(1, \"a\")");
  EXPECT_EQ(engine.hookCalls, std::vector<std::string>{"n7(1, a)"});
  EXPECT_TRUE(engine.log.empty());
}

// Built-ins the interpreter answers itself must not reach the host hooks, even with hooks on;
// every call in this script is one of them.
TEST(HookTest, InterpreterKeepsItsOwnBuiltins) {
  TestEngine engine;
  engine.handleHooks = true;
  Eval(engine,
       "random(1, 2); substring(\"a\", 1, 1); #g42(); #g57(1); #g70(); #g72(); #g75(); #g82(1); "
       "#g85(); #g24()");
  EXPECT_TRUE(engine.hookCalls.empty());
}

// An extension object that records its calls and answers function 1 with the argument count.
class Recorder : public bk::BKXObject {
 public:
  // Records every function number first. Only function 1 is answered: its result is set to the
  // number of arguments passed. For any other function it returns false and leaves result
  // untouched.
  bool Call(int32_t function, std::vector<bk::Value>& args, bk::Value& result) override {
    calls.push_back(function);
    if (function != 1) return false;
    result = bk::Value::FromInt(static_cast<int32_t>(args.size()));
    return true;
  }
  std::vector<int32_t> calls;
};

TEST(ExtensionTest, BkxFuncCallsTheObject) {
  struct ObjectEngine : TestEngine {
    // Hands out the one shared recorder for type 1001 and nullptr for any other type, so the test
    // can read the recorded calls after the run.
    std::shared_ptr<bk::BKXObject> CreateExtension(int32_t type) override {
      return type == 1001 ? recorder : nullptr;
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  } engine;
  // #g88(o, 1, 7, 8, 9) passes three arguments after the function number, so a is 3. The
  // unanswered call to function 2 is still recorded, and it logs nothing.
  bk::Value v = Eval(engine, "o = #g87(1001); a = #g88(o, 1, 7, 8, 9); #g88(o, 2); a");
  EXPECT_EQ(v.integer, 3);
  EXPECT_EQ(engine.recorder->calls, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(engine.Variable("o").type, ValueType::Object);
  EXPECT_TRUE(engine.log.empty());
}

}  // namespace
