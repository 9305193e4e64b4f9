/*
 * Provides TestEngine, a self-contained script host for the interpreter tests. It keeps
 * lower-cased globals, a Mersenne Twister generator, a log, the items and self facts the test
 * supplies, and it records every hook call as text. Eval assembles text into a module bound to an
 * engine and runs it from offset 0. CheckCase runs each case on a fresh engine and compares four
 * things: the result's type, its item-aware text, every global in the order Variables() yields
 * them, and the whole log. SetPage replaces any earlier page, so a test that needs one must set it
 * before running scripts that read PageCode.
 */
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "script/interpreter.h"
#include "support/script_assembler.h"

namespace script_test {
namespace {

// Builds the recorded form of one hook call as letter, number, then the arguments in plain ToText
// joined by ", "; for example 'g', 12 and {1, 2} give "g12(1, 2)". Plain ToText means an item
// argument is not looked up by name.
std::string Describe(char letter, int32_t number, std::span<const bk::Value> args) {
  std::string out = std::string(1, letter) + std::to_string(number) + "(";
  for (size_t i = 0; i < args.size(); ++i)
    out += (i ? ", " : "") + bk::ToText(args[i]);
  return out + ")";
}

}  // namespace

TestEngine::TestEngine() {
  std::random_device device("default");
  // Each engine draws differently unless a test calls Seed after construction, which any test that
  // expects fixed draws has to do.
  random_.seed(device());
}

bool TestEngine::VariableExists(std::string_view name) const {
  // Lower-cases the name the same way Variable does, so a lookup ignores case; unlike Variable it
  // never creates the global.
  return variables_.Contains(port::AsciiLower(name));
}

int32_t TestEngine::RandomBetween(int32_t a, int32_t b) {
  if (a == b) return a;
  // The bounds are ordered first, so RandomBetween(5, 1) draws from 1 to 5 inclusive, the same as
  // RandomBetween(1, 5).
  std::uniform_int_distribution<int32_t> range(std::min(a, b), std::max(a, b));
  return range(random_);
}

std::shared_ptr<bk::BKXObject> TestEngine::CreateExtension(int32_t type) {
  // No extension type is known here: every call logs the type and returns null, so the attempt
  // shows up in a case's expected log.
  Log("bkxcreate(" + std::to_string(type) + "): unknown BKX type");
  return nullptr;
}

std::vector<size_t> TestEngine::SetPage(std::span<const std::string_view> parts) {
  // emplace discards any previous page and starts an empty module; the engine pointer lets the
  // page's code reach this host.
  page.emplace();
  page->engine = this;
  std::vector<size_t> offsets;
  for (std::string_view part : parts) {
    // Each part's offset is the code size before that part is assembled, so the first offset is 0;
    // parts of 5 and 3 bytes give {0, 5}.
    offsets.push_back(page->code.size());
    Assemble(*page, part);
  }
  return offsets;
}

std::optional<bk::ItemFacts> TestEngine::FindItem(const bk::Value& v) const {
  for (const bk::ItemFacts& item : items) {
    // The first item in vector order that matches wins. An integer matches only a positive id, so
    // 0 or a negative number finds nothing. A handle matches exactly, and a non-empty string
    // matches the name without regard to case.
    if ((v.type == bk::ValueType::Integer && v.integer > 0 && v.integer == item.id) ||
        (v.type == bk::ValueType::Item && v.item == item.handle) ||
        (v.type == bk::ValueType::String && !v.text.empty() &&
         port::EqualsNoCase(v.text, item.name))) {
      return item;
    }
  }
  return std::nullopt;
}

std::optional<bk::ItemFacts> TestEngine::SelfFacts(const bk::Item* item) const {
  // The pointer's value is never examined: every non-null item, FakeSelf() included, gets the same
  // supplied facts, and null gets none.
  return item ? self : std::nullopt;
}

bk::HookResult TestEngine::GeneralCommand(int32_t number, bk::Item*,
                                          std::span<const bk::Value> args, bk::Value& result) {
  // The call is recorded before the handleHooks check, so calls appear in hookCalls even when they
  // are left unhandled.
  hookCalls.push_back(Describe('g', number, args));
  if (!handleHooks) return bk::HookResult::NotHandled;
  // The answer is the same 42 whatever the number and arguments are.
  result = bk::Value::FromInt(42);
  return bk::HookResult::Produced;
}

bk::HookResult TestEngine::ItemCommand(int32_t number, bk::Item*, std::span<const bk::Value> args,
                                       bk::Value& result) {
  hookCalls.push_back(Describe('i', number, args));
  if (!handleHooks) return bk::HookResult::NotHandled;
  result = bk::Value::FromInt(42);
  return bk::HookResult::Produced;
}

void TestEngine::NotifyCommand(int32_t number, bk::Item*, std::span<const bk::Value> args) {
  // Notify hooks give no result, so recording the call is all they do.
  hookCalls.push_back(Describe('n', number, args));
}

bk::Item* FakeSelf() {
  // Never dereferenced: the script library treats items as opaque.
  static int token = 0;
  // The address of a function-local static is non-null and the same on every call, which is all a
  // script needs for an item identity.
  return reinterpret_cast<bk::Item*>(&token);
}

bk::Value Eval(TestEngine& engine, std::string_view text, bk::Item* self) {
  // The module lives only for this call, so nothing it assembles stays on the engine; any page
  // comes from SetPage instead.
  bk::CodeModule module;
  module.engine = &engine;
  Assemble(module, text);
  return bk::Run(module, self, 0);
}

void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.text;
}

void CheckCase(const ScriptCase& c) {
  // A fresh engine per case means no globals, log lines or hook state carry over between cases.
  TestEngine engine;
  bk::Value result = Eval(engine, c.text);
  EXPECT_EQ(result.type, c.type);
  EXPECT_EQ(engine.ValueToText(result), c.result);
  std::vector<Global> globals;
  for (const auto& [name, value] : engine.Variables())
    globals.push_back({name, value.type, engine.ValueToText(value)});
  // The size is asserted first so that the loop below indexes within both vectors; an extra or
  // missing global stops the comparison here.
  ASSERT_EQ(globals.size(), c.globals.size()) << "globals differ";
  for (size_t i = 0; i < globals.size(); ++i) {
    EXPECT_EQ(globals[i].name, c.globals[i].name);
    EXPECT_EQ(globals[i].type, c.globals[i].type) << globals[i].name;
    EXPECT_EQ(globals[i].text, c.globals[i].text) << globals[i].name;
  }
  // The log is compared as a whole, so any extra line fails the case.
  EXPECT_EQ(engine.log, c.log);
}

}  // namespace script_test
