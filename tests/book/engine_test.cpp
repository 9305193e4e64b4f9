#include "book/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/interpreter.h"

namespace {

bk::BookHost LogInto(std::vector<std::string>& lines) {
  bk::BookHost host;
  host.log = [&lines](const std::string& line) { lines.push_back(line); };
  return host;
}

TEST(EngineVariablesTest, ReadingCreatesIntegerZeroUnderLowerCaseName) {
  bk::Engine engine({});
  EXPECT_FALSE(engine.VariableExists("xnCurPuzzle"));
  bk::Value& v = engine.Variable("xnCurPuzzle");
  EXPECT_EQ(v.type, bk::ValueType::Integer);
  EXPECT_EQ(v.integer, 0);
  v = bk::Value::FromInt(3);
  EXPECT_TRUE(engine.VariableExists("XNCURPUZZLE"));
  EXPECT_EQ(engine.Variable("xncurpuzzle").integer, 3);
  ASSERT_EQ(engine.Variables().size(), 1u);
  EXPECT_EQ(engine.Variables().begin()->first, "xncurpuzzle");
}

TEST(EngineVariablesTest, EraseIgnoresCaseAndMissingNames) {
  bk::Engine engine({});
  engine.Variable("a") = bk::Value::FromText("x");
  engine.Variable("b");
  engine.EraseVariable("A");
  engine.EraseVariable("nothing");
  EXPECT_FALSE(engine.VariableExists("a"));
  EXPECT_TRUE(engine.VariableExists("b"));
}

TEST(EngineVariablesTest, ReferencesStayValidWhileOthersAreAdded) {
  bk::Engine engine({});
  bk::Value& first = engine.Variable("first");
  for (int i = 0; i < 1000; ++i)
    engine.Variable("v" + std::to_string(i));
  first = bk::Value::FromInt(9);
  EXPECT_EQ(engine.Variable("first").integer, 9);
}

TEST(EngineRandomTest, SeedGivesRepeatableDrawsWithinBounds) {
  bk::Engine a({});
  bk::Engine b({});
  a.Seed(42);
  b.Seed(42);
  for (int i = 0; i < 100; ++i) {
    int32_t x = a.RandomBetween(6, 1);
    EXPECT_EQ(x, b.RandomBetween(1, 6));
    EXPECT_GE(x, 1);
    EXPECT_LE(x, 6);
  }
  EXPECT_EQ(a.RandomBetween(-5, -5), -5);
  EXPECT_EQ(a.RandomBetween(INT32_MIN, INT32_MIN), INT32_MIN);
}

TEST(EngineLogTest, LinesGoToTheLogCallback) {
  std::vector<std::string> lines;
  bk::Engine engine(LogInto(lines));
  engine.Log("one");
  bk::RunText(engine, nullptr, "1 +");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1].rfind("script error at ", 0), 0u);
}

TEST(EngineLogTest, EmptyCallbackDropsLines) {
  bk::Engine engine({});
  engine.Log("nobody listens");
  EXPECT_EQ(bk::RunText(engine, nullptr, "x = 1; )").integer, 1);
}

TEST(EngineEventStackTest, InnermostEventIsLast) {
  bk::Engine engine({});
  engine.PushEvent(nullptr, 26);
  engine.PushEvent(nullptr, 179);
  ASSERT_EQ(engine.EventStack().size(), 2u);
  EXPECT_EQ(engine.EventStack().back().event, 179);
  engine.PopEvent();
  EXPECT_EQ(engine.EventStack().back().event, 26);
}

TEST(EngineItemsTest, WithoutItemsNothingIsFound) {
  std::vector<std::string> lines;
  bk::Engine engine(LogInto(lines));
  EXPECT_EQ(engine.ValueToText(bk::Value::FromItem(5)), "");
  EXPECT_EQ(engine.RectOf(bk::Value::FromText("1,2,3,4")).bottom, 4);
  EXPECT_EQ(engine.PageCode(), nullptr);
  EXPECT_EQ(engine.CreateExtension(1002), nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{"bkxcreate(1002): unknown BKX type"});
}

}  // namespace
